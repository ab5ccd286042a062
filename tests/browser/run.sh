#!/usr/bin/env bash
# Runs the status page tests in headless Chromium. LINTERA_EXE names the program that serves the
# page (default build/linux/lintera); this script builds nothing, but demo.mjs runs ./scripts/run -demo,
# which builds what it starts.
set -euo pipefail
cd "$(dirname "$0")"
[ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund
# Files named on the command line run instead of the page tests (for example demo.mjs).
exec node --test --test-concurrency=1 "$@"
