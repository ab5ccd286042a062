"""The program's API on 127.0.0.1 as the control app calls it, with the pairing code: shared by
the namespace tests and the benchmarks."""
import http.client
import time


def call(port, code, path, body=b"", timeout=10):
    """(status, body as bytes) of a POST to the path."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        connection.request("POST", path, body, {"X-Lintera-Code": code, "Content-Type": "application/json"})
        reply = connection.getresponse()
        return reply.status, reply.read()
    finally:
        connection.close()


def answering(port, code):
    """The answer to /api/hello; None while the program does not answer."""
    try:
        return call(port, code, "/api/hello")
    except OSError:
        return None


def until(condition, give_up_seconds, poll_seconds):
    """The first value of condition() that is not None; None when give_up_seconds pass first."""
    deadline = time.monotonic() + give_up_seconds
    while time.monotonic() < deadline:
        result = condition()
        if result is not None:
            return result
        time.sleep(poll_seconds)
    return None
