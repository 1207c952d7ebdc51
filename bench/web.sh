#!/usr/bin/env bash
# The browser build's figures (bench/web.mjs): download size gzipped against
# its target, start to first frame in headless chromium against the bare
# page's (bench/bare_page.cpp, built here into build-web/bare/), the functions
# ASYNCIFY instruments, the exception trampolines before the first frame, the
# wasm heap; and beside them the Linux program's start (bench/startup.sh,
# ROUNDS rounds). WEB_ONLY=1 leaves the Linux program out.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/web.sh
NODE_PATH=/usr/share/nodejs cmake --build build-web --target kirpal_bare_page_checked
mkdir -p build-web/node
cp tests/web/package.json tests/web/package-lock.json build-web/node/
(cd build-web/node && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
NODE_PATH=$PWD/build-web/node/node_modules node bench/web.mjs build-web/site build-web/bare
[ "${WEB_ONLY:-}" = 1 ] || ROUNDS=${ROUNDS:-10} bench/startup.sh
