#!/usr/bin/env bash
# Starts the local stack with the demo data and opens the desktop window on it.
# Works headless as `xvfb-run make demo`.
set -euo pipefail
cd "$(dirname "$0")/.."
port=${VELMORA_DEMO_PORT:-8008}
# Development-only password for the seeded demo users (alice, bob, carol).
password=${VELMORA_DEMO_PASSWORD:-velmora-demo}
mkdir -p build/demo
build/velmora-devstack --port "$port" --data build/demo/devstack.db --seed demo \
  --seed-password "$password" --allow-origin "${VELMORA_APP_ORIGIN:-velmora://app}" \
  --allow-origin http://127.0.0.1:5173 &
stack=$!
trap 'kill $stack 2>/dev/null; wait $stack 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  curl -sf "http://127.0.0.1:$port/_matrix/client/versions" >/dev/null && break
  sleep 0.1
done
echo "Local stack on http://127.0.0.1:$port — sign in as alice, bob or carol with password: $password"
build/velmora-desktop
