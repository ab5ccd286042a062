# Sourced by the namespace tests and the benchmarks.

# start_ready PIDS OUTPUT COMMAND...: starts the command in the background, its output to OUTPUT,
# and waits up to 30 s for its line "ready". Its pid goes into the array named PIDS (so that the
# caller's clean-up ends it) and into ready_pid; started through `ip netns exec` or `env`, which
# exec it, the pid is the command's own. Shows the output and exits 1 when it ends or is not
# ready in time.
start_ready() {
  local -n start_ready_pids=$1
  local out=$2
  shift 2
  "$@" >"$out" 2>&1 &
  ready_pid=$!
  start_ready_pids+=("$ready_pid")
  for _ in $(seq 300); do
    grep -q '^ready$' "$out" && return 0
    kill -0 "$ready_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$out"
  echo "FAIL: not ready: $*"
  exit 1
}
