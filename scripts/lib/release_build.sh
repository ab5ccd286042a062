# Sourced by the benchmarks.

# release_build REPO: the program and receptor-sim as users run them (Release, no sanitizers)
# in REPO/build/bench. Sets build, program, emulator, and revision: the commit measured, and
# whether the tree had uncommitted changes (read before a run writes its own result files).
release_build() {
  local repo=$1
  build=$repo/build/bench
  export CCACHE_NOHASHDIR=true CCACHE_BASEDIR="$repo"
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_BUILD_TYPE=Release \
    -DLINTERA_TESTS=OFF >/dev/null
  cmake --build "$build" -j "${LINTERA_JOBS:-2}" --target lintera receptor-sim
  revision=$(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo unknown)
  if [ -n "$(git -C "$repo" status --porcelain 2>/dev/null)" ]; then revision="$revision with uncommitted changes"; fi
  program=$build/lintera
  emulator=$build/tools/receptor_sim/receptor-sim
}
