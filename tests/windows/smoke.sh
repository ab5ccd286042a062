#!/usr/bin/env bash
# The packaged program under Wine as a user starts it: it serves on loopback, keeps its
# settings in the Windows application-data folder, a second copy gets the port error, and a
# copy started right after the first ended takes the port.
# Usage: smoke.sh path/to/QuorvexLintera.exe
set -uo pipefail
exe=${1:?path of the .exe}
work=$(mktemp -d)
first=""
again=""
clients=""
settings=""
cleanup() {
  [ -n "$first" ] && kill "$first" 2>/dev/null
  [ -n "$again" ] && kill "$again" 2>/dev/null
  [ -n "$clients" ] && kill "$clients" 2>/dev/null
  [ -n "$settings" ] && rm -rf "$settings"
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

source "$(dirname "$0")/wine_settings.sh"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

wine "$exe" -port "$port" </dev/null >"$work/first.out" 2>&1 &
first=$!
hello() {
  python3 - "$port" <<'PY'
import json, sys, urllib.request
with urllib.request.urlopen(f"http://127.0.0.1:{sys.argv[1]}/api/hello", timeout=2) as answer:
    print(json.load(answer)["app"])
PY
}
for _ in $(seq 1 100); do
  app=$(hello 2>/dev/null) && break
  sleep 0.2
done
[ "${app:-}" = "Quorvex Lintera" ] || fail "no greeting on port $port: $(cat "$work/first.out")"

config="$settings/config.json"
[ -f "$config" ] || fail "no config.json under the application-data folder"
python3 - "$config" "$port" <<'PY' || fail "config.json does not hold the port and a code"
import json, sys
config = json.load(open(sys.argv[1]))
assert config["port"] == int(sys.argv[2]) and len(config["code"]) == 6, config
PY
grep -q "Registro" "$work/first.out" || fail "no banner: $(cat "$work/first.out")"

# Standard input at its end: the error screen must not wait for Enter.
timeout 60 wine "$exe" </dev/null >"$work/second.out" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "second copy ended with $status: $(cat "$work/second.out")"
grep -q "Não foi possível abrir a porta $port." "$work/second.out" || fail "no port error screen: $(cat "$work/second.out")"
[ "$(hello)" = "Quorvex Lintera" ] || fail "the first copy stopped answering"

# A browser's keep-alive connections stay open while the first copy ends; a copy started at
# once must take the port (Windows keeps an exclusive port from a new listener while
# connections accepted on it linger).
python3 - "$port" "$work/clients.ready" <<'PY' &
import http.client, pathlib, sys, time
connections = []
for _ in range(4):
    connection = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]), timeout=5)
    connection.request("GET", "/estado.json")
    connection.getresponse().read()
    connections.append(connection)
pathlib.Path(sys.argv[2]).touch()
time.sleep(120)
PY
clients=$!
for _ in $(seq 1 100); do [ -f "$work/clients.ready" ] && break; sleep 0.1; done
[ -f "$work/clients.ready" ] || fail "no keep-alive connections to the first copy"
kill "$first"
wait "$first" 2>/dev/null
first=""
wine "$exe" -port "$port" </dev/null >"$work/again.out" 2>&1 &
again=$!
app=""
for _ in $(seq 1 150); do
  app=$(hello 2>/dev/null) && break
  kill -0 "$again" 2>/dev/null || break
  sleep 0.2
done
[ "${app:-}" = "Quorvex Lintera" ] || fail "the copy started after the end did not take the port: $(cat "$work/again.out")"
grep -q "Não foi possível abrir a porta" "$work/again.out" && fail "port screen after a restart: $(cat "$work/again.out")"
echo "smoke test passed on port $port"
