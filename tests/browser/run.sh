#!/usr/bin/env bash
# Runs the status page tests in headless Chromium. LINTERA_EXE names the program that serves the
# page (default build/linux/lintera); this script builds nothing.
set -euo pipefail
cd "$(dirname "$0")"
[ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund
exec node --test --test-concurrency=1
