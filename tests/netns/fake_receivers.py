#!/usr/bin/env python3
"""Receivers as the scan sees them, on the addresses given, until killed.

  shure=ADDR:PORT           accepts TCP connections, holds them open and answers every
                            command string with a receiver's model, which is all a scan asks
  silent=ADDR:PORT          accepts TCP connections, holds them open and never says a word
  ssc=ADDR:PORT             answers every datagram with an EW-DX's SSC identity reply
  ssc=ADDR:PORT@FROM:PORT   the same, but the reply leaves from another address and port
  mute=ADDR:PORT            answers every datagram with a text that is not an SSC reply

Prints "ready" once every socket is bound.

Not receptor-sim: these are what a scan must tell apart from receivers, which receptor-sim
(an emulator of real receivers) has no switch for: a reply from another address than the one
asked, a port 45 that answers with JSON that is no SSC reply, a port 2202 that accepts and never
answers.
"""
import selectors
import socket
import sys

SSC_REPLY = b'{"device":{"identity":{"product":"EWDX2CHD"}}}'
SHURE_MODEL = b"< REP MODEL {SLXD4D} >"
OTHER_REPLY = b'{"hello":"not a receiver"}'


def endpoint(text):
    host, port = text.rsplit(":", 1)
    return host, int(port)


def bound(kind, address):
    sock = socket.socket(socket.AF_INET, kind)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(address)
    return sock


def main(receivers):
    selector = selectors.DefaultSelector()
    held = []
    for receiver_text in receivers:
        role, where = receiver_text.split("=", 1)
        if role in ("shure", "silent"):
            listener = bound(socket.SOCK_STREAM, endpoint(where))
            listener.listen(64)
            selector.register(listener, selectors.EVENT_READ, ("accept", role == "shure"))
        elif role in ("ssc", "mute"):
            local, _, source = where.partition("@")
            receiver = bound(socket.SOCK_DGRAM, endpoint(local))
            sender = bound(socket.SOCK_DGRAM, endpoint(source)) if source else receiver
            reply = SSC_REPLY if role == "ssc" else OTHER_REPLY
            selector.register(receiver, selectors.EVENT_READ, ("answer", (sender, reply)))
        else:
            sys.exit(f"unknown receiver kind: {receiver_text}")
    print("ready", flush=True)
    while True:
        for key, _ in selector.select():
            action, detail = key.data
            if action == "accept":
                connection, _ = key.fileobj.accept()
                held.append(connection)
                if detail:
                    selector.register(connection, selectors.EVENT_READ, ("model", None))
            elif action == "model":
                try:
                    if key.fileobj.recv(4096):
                        key.fileobj.sendall(SHURE_MODEL)
                        continue
                except OSError:
                    pass
                selector.unregister(key.fileobj)
                key.fileobj.close()
                held.remove(key.fileobj)
            else:
                sender, reply = detail
                _, peer = key.fileobj.recvfrom(4096)
                sender.sendto(reply, peer)


if __name__ == "__main__":
    main(sys.argv[1:])
