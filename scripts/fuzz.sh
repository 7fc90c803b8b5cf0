#!/usr/bin/env bash
# Fuzzes, with libFuzzer (Debian's clang) and AddressSanitizer + UBSan, for a bounded time:
#   http    raw HTTP bytes through the local stack in memory (parser, body limits, router,
#           authentication, JSON bodies, query parsing, every role's handlers)
#   assets  request paths through the desktop shell's asset resolver
# Not part of `make test`.
#
#   scripts/fuzz.sh [seconds] [http|assets]     default: 300 seconds, split over both targets
#
# A crash stops its target and leaves the input in build/fuzz/crashes/<target>/. Once the fault
# is fixed, copy that file into fuzz/corpus/<target>/: the replay test (ctest -R FuzzReplay, part
# of `make test`) then runs it on every test run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
targets=${2:-http assets}

# The fuzzing toolchain is needed here only, so it is installed here rather than by bootstrap.sh.
missing=()
command -v clang++ >/dev/null 2>&1 || missing+=(clang)
dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || missing+=(libclang-rt-14-dev)
if ((${#missing[@]})); then
  sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S fuzz -B build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target $(printf 'fuzz-%s ' $targets)

count=$(wc -w <<<"$targets")
each=$((seconds / count))
status=0
for target in $targets; do
  mkdir -p "build/fuzz/corpus/$target" "build/fuzz/crashes/$target"
  echo "== fuzz-$target for ${each}s"
  # New inputs go to build/fuzz/corpus (first directory); the saved seeds are read only.
  if ! "build/fuzz/fuzz-$target" -max_total_time="$each" -timeout=10 -rss_limit_mb=4096 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="build/fuzz/crashes/$target/" \
      "build/fuzz/corpus/$target" "fuzz/corpus/$target"; then
    echo "== fuzz-$target found a crash: see build/fuzz/crashes/$target/"
    status=1
  fi
done
exit $status
