#!/usr/bin/env bash
# Sets up and builds (KAVO_BUILD_TARGETS, else everything) in KAVO_BUILD_DIR
# (else build/), with KAVO_CMAKE_ARGS added to the configuration.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$top/scripts/install-deps.sh"
build="${KAVO_BUILD_DIR:-$top/build}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KAVO_CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)" ${KAVO_BUILD_TARGETS:+--target $KAVO_BUILD_TARGETS}
