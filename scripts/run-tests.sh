#!/usr/bin/env bash
# Runs every test suite and ends with one line "N passed, N failed" summing them all.
# Expects `make build` to have run. A suite that cannot report its own counts counts as one failure.
set -uo pipefail
cd "$(dirname "$0")/.."
mkdir -p build/test-reports
reports=build/test-reports
total_pass=0
total_fail=0

add() { # suite pass fail
  echo "== $1: $2 passed, $3 failed"
  total_pass=$((total_pass + $2)); total_fail=$((total_fail + $3))
}

# C++ unit and integration tests (GoogleTest through CTest).
run_ctest() {
  local log=$reports/ctest.log
  ctest --test-dir build/cmake --output-on-failure -j "$(nproc)" --timeout 300 2>&1 | tee "$log"
  local line total failed
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n1)
  if [[ $line =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=${BASH_REMATCH[1]}; total=${BASH_REMATCH[2]}
    add ctest $((total - failed)) "$failed"
  elif grep -q 'No tests were found' "$log"; then add ctest 0 0
  else add ctest 0 1; fi
}

# Front-end unit tests (Vitest).
run_vitest() {
  local json=$PWD/$reports/vitest.json
  rm -f "$json"
  npx vitest run --config frontend/vite.config.ts --reporter=default --reporter=json --outputFile.json="$json"
  if [ -s "$json" ]; then
    read -r p f < <(node -e 'const r=require(process.argv[1]);console.log(r.numPassedTests, r.numFailedTests + (r.success===false && r.numFailedTests===0 ? 1 : 0))' "$json")
    add vitest "$p" "$f"
  else add vitest 0 1; fi
}

# End-to-end tests: real browser, real shell under Xvfb, real SDKs against the local stack.
run_e2e() {
  local tap=$reports/e2e.tap
  rm -f "$tap"
  if ! compgen -G "e2e/**/*.test.mjs" >/dev/null && ! compgen -G "e2e/*.test.mjs" >/dev/null; then add e2e 0 0; return; fi
  xvfb-run -a -s "-screen 0 1920x1080x24" \
    flock /tmp/velmora-e2e.lock node --test --test-concurrency=1 --test-timeout=300000 \
      --test-reporter=spec --test-reporter-destination=stdout \
      --test-reporter=tap --test-reporter-destination="$tap" \
      $(find e2e -name '*.test.mjs' | sort)
  local p f
  p=$(grep -E '^# pass [0-9]+' "$tap" | awk '{print $3}')
  f=$(grep -E '^# fail [0-9]+' "$tap" | awk '{print $3}')
  if [ -n "$p" ] && [ -n "$f" ]; then add e2e "$p" "$f"; else add e2e 0 1; fi
}

# The journeys once more against the real servers (Keycloak, Synapse, the LiveKit server and the
# backend, started here by scripts/real-stack.sh): the e2e files whose first lines carry the marker
# "// e2e-real", with a front end and a desktop window built for that stack's addresses. Holds the e2e lock: both serve
# the front end on the same port.
run_e2e-real() {
  local tap=$reports/e2e-real.tap env=$reports/real-stack.env dist=$PWD/build/real-dist
  rm -f "$tap"
  local files
  mapfile -t files < <(grep -l -m1 '^// e2e-real' $(find e2e -name '*.test.mjs' | sort))
  if ((${#files[@]} == 0)); then add e2e-real 0 0; return; fi
  (
    exec 9>/tmp/velmora-e2e.lock
    flock 9
    trap 'scripts/real-stack.sh stop' EXIT
    # Bridge pairings wait for the tests to decide them, as the local stack's bridges journey has it.
    # The services must not hold the lock: they are started with its descriptor closed.
    VELMORA_BACKEND_TEST_CONTROLS=1 VELMORA_BRIDGE_PAIRING_DELAY=600000 scripts/real-stack.sh start 9>&- >"$env" || exit 1
    set -a; . "$env"; set +a
    scripts/real-stack.sh build-client || exit 1
    VELMORA_E2E_STACK=real VELMORA_E2E_DIST=$dist VELMORA_E2E_DESKTOP=$PWD/build/real/velmora-desktop \
      xvfb-run -a -s "-screen 0 1920x1080x24" node --test --test-concurrency=1 --test-timeout=300000 \
        --test-reporter=spec --test-reporter-destination=stdout \
        --test-reporter=tap --test-reporter-destination="$tap" \
        "${files[@]}"
  )
  local p f
  p=$(grep -E '^# pass [0-9]+' "$tap" 2>/dev/null | awk '{print $3}')
  f=$(grep -E '^# fail [0-9]+' "$tap" 2>/dev/null | awk '{print $3}')
  if [ -n "$p" ] && [ -n "$f" ]; then add e2e-real "$p" "$f"; else add e2e-real 0 1; fi
}

suites=("${@:-ctest vitest e2e e2e-real}")
for s in ${suites[*]}; do "run_$s"; done

echo "${total_pass} passed, ${total_fail} failed"
[ "$total_fail" -eq 0 ]
