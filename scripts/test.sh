#!/usr/bin/env bash
# Sets up, builds and runs every test headless.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$top/scripts/install-deps.sh"
build="${KAVO_BUILD_DIR:-$top/build}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KAVO_CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)" ${KAVO_BUILD_TARGETS:+--target $KAVO_BUILD_TARGETS}
export QT_QPA_PLATFORM=offscreen KAVO_NET_SCOPE=loopback QT_ENABLE_HIGHDPI_SCALING=0
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 300 "$@"
