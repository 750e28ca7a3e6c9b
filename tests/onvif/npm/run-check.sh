#!/usr/bin/env bash
# Checks onvifsim with the independent npm ONVIF client: device information,
# profiles, stream address, PTZ and presets on loopback, then discovery over
# the multicast group inside a network namespace of its own.
# Usage: run-check.sh ONVIFSIM_BINARY WORK_DIR. Exits 77 (skipped) when node
# or the package cannot be had.
set -euo pipefail
sim="$1"
work="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
command -v node >/dev/null && command -v npm >/dev/null || { echo "node/npm missing; skipped"; exit 77; }
mkdir -p "$work"
cp "$here/package.json" "$work/"
if [ ! -d "$work/node_modules/onvif" ]; then
  (cd "$work" && npm install --no-package-lock --no-audit --no-fund --loglevel=error) || { echo "npm package unavailable; skipped"; exit 77; }
fi
export NODE_PATH="$work/node_modules"

# Waits until the simulator (PID) has printed its address into LOG: it
# prints it once it listens, after joining the discovery group. A loaded
# machine may take seconds; a simulator that ended fails at once.
wait_for_address() {
  local pid="$1" log="$2"
  for _ in $(seq 600); do
    grep -q '^onvifsim: http' "$log" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "onvifsim printed no address (running: $(kill -0 "$pid" 2>/dev/null && echo yes || echo no)):"
  cat "$log"
  return 1
}

# One camera on a free loopback port; the simulator prints its address.
log="$work/sim.log"
"$sim" --host 127.0.0.1 --port 0 --user admin --password 'pa ss' < /dev/null > "$log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
wait_for_address "$pid" "$log" || exit 1
port="$(sed -n 's|^onvifsim: http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$log")"
[ -n "$port" ] || { cat "$log"; exit 1; }
node "$here/check.js" 127.0.0.1 "$port" admin 'pa ss'

# Discovery: the simulator joins the group inside the namespace (its own
# loopback, so the fixed ports are its own too).
status=0
export -f wait_for_address
"$here/../netns-run.sh" bash -c '
  log="$3/sim-discovery.log"
  "$1" --host 127.0.0.1 --port 18080 --user admin --password pw --wsd-port 3702 --multicast < /dev/null > "$log" 2>&1 &
  sim=$!
  wait_for_address "$sim" "$log" || { kill $sim 2>/dev/null; exit 1; }
  node "$2/check.js" 127.0.0.1 18080 admin pw discovery
  rc=$?
  kill $sim
  exit $rc' discovery "$sim" "$here" "$work" || status=$?
[ "$status" -eq 77 ] && { echo "discovery check skipped (no namespace)"; status=0; }
exit "$status"
