#!/usr/bin/env bash
# Opens the desktop window on a stack with the demo data. Works headless as `xvfb-run make demo`.
#   scripts/demo.sh          the local stack (build/velmora-devstack)
#   scripts/demo.sh real     the real servers: Keycloak, Synapse, the LiveKit server and the backend,
#                            started by scripts/real-stack.sh; the window is built for their addresses
#                            into build/real/ (the local build stays as it is)
set -euo pipefail
cd "$(dirname "$0")/.."

demo_local() {
  local port=${VELMORA_DEMO_PORT:-8008}
  # Development-only password for the seeded demo users (alice, bob, carol).
  local password=${VELMORA_DEMO_PASSWORD:-velmora-demo}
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
}

demo_real() {
  trap 'scripts/real-stack.sh stop' EXIT
  local addresses
  addresses=$(scripts/real-stack.sh start)
  set -a
  # shellcheck disable=SC1090
  . <(echo "$addresses")
  set +a
  scripts/real-stack.sh build-client
  echo "Real stack: Keycloak $VELMORA_IDP_URL, Synapse $VELMORA_HOMESERVER_URL, LiveKit $VELMORA_MEDIA_URL," \
       "backend $VELMORA_BACKEND_URL — sign in as alice, bob or carol with password: $(cat "${VELMORA_REAL_STACK_STATE:-build/real-stack}/demo-password")"
  build/real/velmora-desktop
}

case "${1:-local}" in
  local) demo_local ;;
  real) demo_real ;;
  *) echo "usage: $0 [local|real]" >&2; exit 2 ;;
esac
