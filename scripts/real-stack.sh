#!/usr/bin/env bash
# The real-stack profile: Keycloak, Synapse, the LiveKit server and the Velmora backend on loopback.
#
#   scripts/real-stack.sh install   install what is missing into the cache (nothing on a second run)
#   scripts/real-stack.sh start     install, start all four, wait until each answers, print their addresses
#   scripts/real-stack.sh stop      end them
#   scripts/real-stack.sh status    say which of them answer
#   scripts/real-stack.sh build-client   build the front end (build/real-dist) and the desktop window
#                                   (build/real/velmora-desktop) for the running stack's addresses
#
# Installs are cached outside the work tree, keyed by version, in
#   ${VELMORA_REAL_STACK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora-real-stack}
# so a fresh clone reuses them. Run state (databases, generated secrets, logs) lives in
#   ${VELMORA_REAL_STACK_STATE:-build/real-stack}
# and a start begins from empty state. Secrets are generated there at each start; the demo users'
# password is VELMORA_DEMO_PASSWORD or generated and written to <state>/demo-password.
#
# VELMORA_ACCESS_TOKEN_LIFESPAN (seconds, default 300) sets the realm's access token lifespan for the run.
# Tests only: VELMORA_BACKEND_TEST_CONTROLS=1 turns on the backend's test routes (never in a demo), and
# VELMORA_BRIDGE_PAIRING_DELAY (milliseconds) sets when its simulated bridge pairing succeeds by itself.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

KEYCLOAK_VERSION=26.5.6
SYNAPSE_VERSION=1.163.2
LIVEKIT_VERSION=v1.13.5

KEYCLOAK_PORT=${VELMORA_KEYCLOAK_PORT:-8180}
SYNAPSE_PORT=${VELMORA_SYNAPSE_PORT:-8448}
LIVEKIT_PORT=${VELMORA_LIVEKIT_PORT:-7880}
BACKEND_PORT=${VELMORA_REAL_BACKEND_PORT:-8090}
SERVER_NAME=velmora.local
REALM=velmora
CLIENT_ID=velmora-web
LIVEKIT_KEY=velmora-backend
# Keycloak is built once with these options, so that a start skips the build step: one in-memory
# database per run (the realm is made through the admin API at each start).
KEYCLOAK_BUILD_OPTIONS="--db=dev-mem"

cache=${VELMORA_REAL_STACK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora-real-stack}
state=${VELMORA_REAL_STACK_STATE:-$repo/build/real-stack}
deploy=$repo/deploy/real-stack

keycloak_home=$cache/keycloak-$KEYCLOAK_VERSION
synapse_venv=$cache/synapse-$SYNAPSE_VERSION
livekit_bin=$cache/livekit-server-$LIVEKIT_VERSION/livekit-server

# Keycloak 26 runs on Java 21 or newer; Debian 12 carries 17, so take the newest JDK present.
java_home() {
  local j
  for j in /usr/lib/jvm/temurin-25-jdk-amd64 /usr/lib/jvm/java-25-openjdk-amd64 /usr/lib/jvm/temurin-21-jdk-amd64 \
           /usr/lib/jvm/java-21-openjdk-amd64; do
    [ -x "$j/bin/java" ] && { echo "$j"; return; }
  done
  echo "real-stack: Keycloak $KEYCLOAK_VERSION needs Java 21 or newer under /usr/lib/jvm" >&2
  return 1
}

log() { echo "real-stack: $*" >&2; }

# Each install goes to a temporary folder and is renamed into place only once complete, so an
# interrupted install is redone rather than half-used.
install_keycloak() {
  [ -x "$keycloak_home/bin/kc.sh" ] && [ "$(cat "$keycloak_home/.velmora-built" 2>/dev/null)" = "$KEYCLOAK_BUILD_OPTIONS" ] && return
  log "installing Keycloak $KEYCLOAK_VERSION"
  local tmp; tmp=$(mktemp -d "$cache/.keycloak.XXXXXX")
  # shellcheck disable=SC2064
  trap "rm -rf '$tmp'" RETURN
  mvn -q -B dependency:copy -Dartifact="org.keycloak:keycloak-quarkus-dist:$KEYCLOAK_VERSION:zip" \
    -DoutputDirectory="$tmp" -Dmdep.stripVersion=false >&2
  (cd "$tmp" && unzip -q "keycloak-quarkus-dist-$KEYCLOAK_VERSION.zip")
  # Build-time options: one in-memory database per run, realm made through the admin API at start.
  # shellcheck disable=SC2086
  JAVA_HOME=$(java_home) "$tmp/keycloak-$KEYCLOAK_VERSION/bin/kc.sh" build $KEYCLOAK_BUILD_OPTIONS >"$tmp/build.log" 2>&1 \
    || { cat "$tmp/build.log" >&2; return 1; }
  echo "$KEYCLOAK_BUILD_OPTIONS" >"$tmp/keycloak-$KEYCLOAK_VERSION/.velmora-built"
  rm -rf "$keycloak_home"
  mv "$tmp/keycloak-$KEYCLOAK_VERSION" "$keycloak_home"
  rm -rf "$tmp"
}

install_synapse() {
  [ -x "$synapse_venv/bin/synctl" ] && [ -f "$synapse_venv/.velmora-installed" ] && return
  log "installing Synapse $SYNAPSE_VERSION"
  local tmp; tmp=$cache/.synapse-installing
  rm -rf "$tmp" "$synapse_venv"
  # The venv is made in place (its scripts carry absolute paths), and marked complete at the end.
  python3 -m venv "$synapse_venv"
  "$synapse_venv/bin/pip" install -q --disable-pip-version-check "matrix-synapse[jwt]==$SYNAPSE_VERSION" >&2
  touch "$synapse_venv/.velmora-installed"
}

install_livekit() {
  [ -x "$livekit_bin" ] && return
  log "building the LiveKit server $LIVEKIT_VERSION"
  local tmp; tmp=$(mktemp -d "$cache/.livekit.XXXXXX")
  # shellcheck disable=SC2064
  trap "rm -rf '$tmp'" RETURN
  # The module replaces some of its dependencies, which `go install pkg@version` refuses; so build it
  # as the main module from a copy of its source in the module cache.
  export GOTOOLCHAIN=local GOFLAGS=-buildvcs=false
  local src
  src=$(cd "$tmp" && go mod download -json "github.com/livekit/livekit-server@$LIVEKIT_VERSION" \
        | sed -n 's/^\t"Dir": "\(.*\)",$/\1/p')
  cp -r "$src" "$tmp/src" && chmod -R u+w "$tmp/src"
  (cd "$tmp/src" && go build -trimpath -o "$tmp/server" ./cmd/server) >&2
  mkdir -p "$(dirname "$livekit_bin")"
  mv "$tmp/server" "$livekit_bin"
  rm -rf "$tmp"
}

install() {
  mkdir -p "$cache"
  install_keycloak
  install_synapse
  install_livekit
}


secret() { openssl rand -hex 32; }

# Fills the @NAME@ fields of a template from the variables of the same name.
render() { # template output NAME...
  local template=$1 output=$2; shift 2
  local expression=() name
  for name in "$@"; do expression+=(-e "s|@$name@|${!name}|g"); done
  sed "${expression[@]}" "$template" >"$output"
}

# Starts a command detached from this shell, its output in logs/NAME.log and its id in pids/NAME.pid.
launch() { # name command...
  local name=$1; shift
  setsid "$@" >"$state/logs/$name.log" 2>&1 </dev/null &
  echo $! >"$state/pids/$name.pid"
}

wait_for() { # name url [seconds]
  local name=$1 url=$2 deadline=$((SECONDS + ${3:-60}))
  until curl -sf -o /dev/null --max-time 2 "$url"; do
    if [ -f "$state/pids/$name.pid" ] && ! kill -0 "$(cat "$state/pids/$name.pid")" 2>/dev/null; then
      log "$name ended before answering; the end of $state/logs/$name.log:"
      tail -n 30 "$state/logs/$name.log" >&2
      return 1
    fi
    if ((SECONDS > deadline)); then
      log "$name did not answer at $url; the end of $state/logs/$name.log:"
      tail -n 30 "$state/logs/$name.log" >&2
      return 1
    fi
    sleep 0.2
  done
}

stop() {
  [ -d "$state/pids" ] || return 0
  local file name
  for file in "$state"/pids/*.pid; do
    [ -f "$file" ] || continue
    name=$(basename "$file" .pid)
    stop_service "$name" &
  done
  wait
}

start() {
  install
  stop
  local backend=${VELMORA_BACKEND_EXECUTABLE:-$repo/build/velmora-backend}
  [ -x "$backend" ] || { log "$backend is missing: run make build first"; return 1; }
  rm -rf "$state"
  mkdir -p "$state"/{secrets,logs,pids,synapse,livekit,backend}
  chmod 700 "$state/secrets"

  # The templates' @NAME@ fields, besides the ports and key name above.
  local STATE=$state LIVEKIT_UDP_PORT=$((LIVEKIT_PORT + 2))
  local MACAROON_SECRET FORM_SECRET JWT_SECRET LIVEKIT_SECRET admin_password password
  MACAROON_SECRET=$(secret) FORM_SECRET=$(secret) JWT_SECRET=$(secret) LIVEKIT_SECRET=$(secret)
  admin_password=$(secret)
  password=${VELMORA_DEMO_PASSWORD:-$(openssl rand -base64 12 | tr '+/' '-_')}
  (umask 077
   printf %s "$(secret)" >"$state/secrets/registration-shared-secret"
   printf %s "$JWT_SECRET" >"$state/secrets/matrix-jwt-secret"
   printf %s "$LIVEKIT_SECRET" >"$state/secrets/livekit-api-secret"
   printf %s "$admin_password" >"$state/secrets/keycloak-admin-password"
   printf %s "$password" >"$state/demo-password")

  render "$deploy/homeserver.yaml" "$state/synapse/homeserver.yaml" STATE SYNAPSE_PORT MACAROON_SECRET FORM_SECRET JWT_SECRET
  render "$deploy/synapse-log.yaml" "$state/synapse/log.yaml" STATE
  render "$deploy/livekit.yaml" "$state/livekit/livekit.yaml" LIVEKIT_PORT LIVEKIT_UDP_PORT LIVEKIT_KEY LIVEKIT_SECRET
  chmod 600 "$state/synapse/homeserver.yaml" "$state/livekit/livekit.yaml"

  local idp=http://127.0.0.1:$KEYCLOAK_PORT homeserver=http://127.0.0.1:$SYNAPSE_PORT
  local media=ws://127.0.0.1:$LIVEKIT_PORT backend_url=http://127.0.0.1:$BACKEND_PORT

  # On Java 24 and later the thread pool Keycloak uses asks for java.lang to be opened to it.
  KC_BOOTSTRAP_ADMIN_USERNAME=admin KC_BOOTSTRAP_ADMIN_PASSWORD=$admin_password JAVA_HOME=$(java_home) \
    JAVA_OPTS_APPEND="--add-opens java.base/java.lang=ALL-UNNAMED" \
    launch keycloak "$keycloak_home/bin/kc.sh" start --optimized --http-enabled=true --http-host=127.0.0.1 \
      --http-port="$KEYCLOAK_PORT" --hostname="$idp" --cache=local --log=console --log-console-color=false
  # The server's Ed25519 signing key in Synapse's own file format (algorithm, key id, unpadded seed).
  (umask 077; echo "ed25519 a_run $(openssl rand -base64 32 | tr -d '=\n')" >"$state/synapse/signing.key")
  start_synapse --no-wait
  start_livekit

  # The realm and the demo data are made side by side, each once its server answers.
  (wait_for keycloak "$idp/realms/master/.well-known/openid-configuration" 300
   KEYCLOAK_URL=$idp KEYCLOAK_ADMIN_PASSWORD=$admin_password DEMO_PASSWORD=$password \
     ACCESS_TOKEN_LIFESPAN=${VELMORA_ACCESS_TOKEN_LIFESPAN:-} node "$deploy/keycloak-admin.mjs" setup) &
  local realm_setup=$!
  (wait_for synapse "$homeserver/_synapse/admin/v1/server_version" 60
   HOMESERVER_URL=$homeserver JWT_SECRET_FILE=$state/secrets/matrix-jwt-secret \
     REGISTRATION_SECRET_FILE=$state/secrets/registration-shared-secret \
     node "$deploy/seed-demo.mjs" >"$state/demo-rooms.json") &
  local demo_seed=$!
  wait "$realm_setup" || { log "the realm could not be made"; return 1; }
  wait "$demo_seed" || { log "the demo data could not be made"; return 1; }

  launch backend "$backend" --port "$BACKEND_PORT" --data "$state/backend/backend.db" \
    --allow-origin "${VELMORA_APP_ORIGIN:-velmora://app}" --allow-origin http://127.0.0.1:5173 \
    --issuer "$idp/realms/$REALM" --client-id "$CLIENT_ID" \
    --homeserver-url "$homeserver" --server-name "$SERVER_NAME" \
    --matrix-jwt-secret-file "$state/secrets/matrix-jwt-secret" \
    --registration-shared-secret-file "$state/secrets/registration-shared-secret" \
    --livekit-api-key "$LIVEKIT_KEY" --livekit-api-secret-file "$state/secrets/livekit-api-secret" \
    ${VELMORA_BACKEND_TEST_CONTROLS:+--enable-test-controls} \
    ${VELMORA_BRIDGE_PAIRING_DELAY:+--bridge-pairing-delay "$VELMORA_BRIDGE_PAIRING_DELAY"}
  # Any HTTP answer will do: the backend's routes all want a signed-in user.
  wait_for_http backend "$backend_url/api/bridges" 30

  cat >"$state/addresses.env" <<ADDRESSES
VELMORA_IDP_URL=$idp
VELMORA_BACKEND_URL=$backend_url
VELMORA_HOMESERVER_URL=$homeserver
VELMORA_MEDIA_URL=$media
ADDRESSES
  cat "$state/addresses.env"
}

# The client built for this stack's addresses, beside the local build: the front end into
# build/real-dist, the desktop window into build/real/ (its own CMake folder build/cmake-real).
build_client() {
  [ -f "$state/addresses.env" ] || { log "no running stack in $state: start it first"; return 1; }
  set -a
  # shellcheck disable=SC1091
  . "$state/addresses.env"
  set +a
  npx vite build --config frontend/vite.config.ts --outDir "$repo/build/real-dist" --emptyOutDir --logLevel error
  cmake -S . -B build/cmake-real -DCMAKE_BUILD_TYPE=Release -DVELMORA_BIN_DIR="$repo/build/real" \
    -DVELMORA_DIST_DIR="$repo/build/real-dist" -DVELMORA_APP_ORIGIN="${VELMORA_APP_ORIGIN:-velmora://app}" \
    -DVELMORA_IDP_URL="$VELMORA_IDP_URL" -DVELMORA_BACKEND_URL="$VELMORA_BACKEND_URL" \
    -DVELMORA_HOMESERVER_URL="$VELMORA_HOMESERVER_URL" -DVELMORA_MEDIA_URL="$VELMORA_MEDIA_URL" >/dev/null
  cmake --build build/cmake-real --target velmora-desktop -j "$(nproc)" >"$state/logs/build-client.log" 2>&1 \
    || { tail -n 40 "$state/logs/build-client.log" >&2; return 1; }
}

# The homeserver alone, on the run's configuration and data: tests stop it to see the sync recover.
# With --no-wait it returns at once (the start waits for it with the demo data).
start_synapse() {
  stop_service synapse
  launch synapse "$synapse_venv/bin/python" -m synapse.app.homeserver -c "$state/synapse/homeserver.yaml"
  [ "${1:-}" = --no-wait ] || wait_for synapse "http://127.0.0.1:$SYNAPSE_PORT/_synapse/admin/v1/server_version" 60
}

# The media server alone, from the run's configuration: tests stop it to see a call lose its server.
start_livekit() {
  # A server still running would keep the ports, and its id would be lost with the new one's.
  stop_service livekit
  launch livekit "$livekit_bin" --config "$state/livekit/livekit.yaml"
  wait_for livekit "http://127.0.0.1:$LIVEKIT_PORT/" 30
}

stop_service() { # name
  local file=$state/pids/$1.pid pid
  [ -f "$file" ] || return 0
  pid=$(cat "$file")
  kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL -- "-$pid" 2>/dev/null || true
  rm -f "$file"
}

wait_for_http() { # name url seconds: waits for any HTTP status at all
  local name=$1 url=$2 deadline=$((SECONDS + $3))
  until [ "$(curl -s -o /dev/null --max-time 2 -w '%{http_code}' "$url")" != 000 ]; do
    if ! kill -0 "$(cat "$state/pids/$name.pid")" 2>/dev/null || ((SECONDS > deadline)); then
      log "$name did not answer at $url; the end of $state/logs/$name.log:"
      tail -n 30 "$state/logs/$name.log" >&2
      return 1
    fi
    sleep 0.2
  done
}

status() {
  local name url
  for name in keycloak:http://127.0.0.1:$KEYCLOAK_PORT/realms/$REALM synapse:http://127.0.0.1:$SYNAPSE_PORT/_synapse/admin/v1/server_version \
              livekit:http://127.0.0.1:$LIVEKIT_PORT/ backend:http://127.0.0.1:$BACKEND_PORT/api/bridges; do
    url=${name#*:}; name=${name%%:*}
    if [ "$(curl -s -o /dev/null --max-time 2 -w '%{http_code}' "$url")" != 000 ]; then echo "$name: answers at $url"
    else echo "$name: not running"; fi
  done
}

case "${1:-}" in
  # A start that fails part way ends what it had started.
  start) trap 'code=$?; [ "$code" -eq 0 ] || stop; exit "$code"' EXIT; start ;;
  stop) stop ;;
  status) status ;;
  build-client) build_client ;;
  # One service of a running stack (tests use these on the media server and the homeserver).
  stop-service) stop_service "${2:?service name}" ;;
  start-service)
    case "${2:-}" in
      livekit) start_livekit ;;
      synapse) start_synapse ;;
      *) echo "only livekit and synapse restart alone" >&2; exit 2 ;;
    esac ;;
  install) install ;;
  install-keycloak) mkdir -p "$cache"; install_keycloak ;;
  install-synapse) mkdir -p "$cache"; install_synapse ;;
  install-livekit) mkdir -p "$cache"; install_livekit ;;
  *) echo "usage: $0 install|start|stop|status|build-client|stop-service NAME|start-service livekit|synapse" >&2; exit 2 ;;
esac
