# Sourced by the benchmarks.

# bench_workspace: a folder of the run's own ($work) and the array `started`, whose processes
# end when the script does; the folder and, once bench_namespace made it, the namespace go too.
bench_workspace() {
  work=$(mktemp -d)
  started=()
  ns=
  trap bench_workspace_cleanup EXIT
}

bench_workspace_cleanup() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "$ns" ]; then ip netns del "$ns" 2>/dev/null || true; fi
  rm -rf "$work"
}

# bench_namespace NAME: a network namespace of the run's own ($ns), its loopback up (root).
bench_namespace() {
  ns=$1-$$
  ip netns add "$ns"
  ip netns exec "$ns" ip link set lo up
}
