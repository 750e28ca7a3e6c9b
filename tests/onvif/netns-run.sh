#!/usr/bin/env bash
# Runs a command inside a fresh network namespace that has only the loopback
# interface, with multicast routed over it, so discovery can use the real
# WS-Discovery group without a datagram leaving the namespace.
# Exits 77 (skipped) where namespaces cannot be made (not root, no unshare).
set -euo pipefail
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null || ! command -v ip >/dev/null; then
  echo "netns-run: needs root, unshare and ip; skipped"
  exit 77
fi
unshare -n true 2>/dev/null || { echo "netns-run: cannot create a network namespace; skipped"; exit 77; }
exec unshare -n bash -c '
  set -e
  ip link set lo up
  ip link set lo multicast on
  ip route add 224.0.0.0/4 dev lo src 127.0.0.1
  export ONVIF_NETNS_TEST=1
  exec "$@"' netns-run "$@"
