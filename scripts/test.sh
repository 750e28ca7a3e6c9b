#!/usr/bin/env bash
# Sets up, builds and runs every test headless.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$top/scripts/build.sh"
build="${KAVO_BUILD_DIR:-$top/build}"
export QT_QPA_PLATFORM=offscreen KAVO_NET_SCOPE=loopback QT_ENABLE_HIGHDPI_SCALING=0
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 300 "$@"
