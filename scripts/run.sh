#!/usr/bin/env bash
# Sets up, builds and starts Kavo.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$top/scripts/install-deps.sh"
build="${KAVO_BUILD_DIR:-$top/build}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"
export KAVO_NET_SCOPE="${KAVO_NET_SCOPE:-loopback}"
if [ -x "$build/bin/kavo" ]; then
  exec "$build/bin/kavo" "$@"
fi
# Until the main window is built, the diagnostic tool is what there is to run.
exec "$build/bin/kavoctl" "$@"
