#!/usr/bin/env bash
# Builds every fuzz target with clang (AddressSanitizer, UndefinedBehavior-
# Sanitizer) in build-fuzz/ and runs each for SECONDS (60 by default), from a
# copy of its seed corpus in fuzz/corpus/<target>/. Fails on any finding;
# crashing inputs are kept in build-fuzz/findings/<target>/.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SECONDS_EACH="${1:-60}"
BUILD="$ROOT/build-fuzz"
JOBS="${HV_JOBS:-$(nproc 2>/dev/null || echo 2)}"

if [[ ! -f "$BUILD/build.ninja" ]]; then
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHV_BUILD_FUZZ=ON -DENABLE_ASAN=ON -DENABLE_UBSAN=ON -DHV_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" --target fuzz_all -j "$JOBS"

failed=0
summary=()
for bin in "$BUILD"/bin/fuzz_*; do
  [[ -x "$bin" ]] || continue
  name="$(basename "$bin")"
  work="$BUILD/corpus/$name"
  findings="$BUILD/findings/$name"
  mkdir -p "$work" "$findings"
  if [[ -d "$ROOT/fuzz/corpus/$name" ]]; then
    cp -n "$ROOT/fuzz/corpus/$name"/* "$work"/ 2>/dev/null || true
  fi
  seeds=$(find "$ROOT/fuzz/corpus/$name" -type f 2>/dev/null | wc -l)
  log="$BUILD/$name.log"
  # Targets that write files do so inside their own scratch directory.
  scratch="$(mktemp -d)"
  # A target may add libFuzzer options in a "// fuzz-options:" line.
  src="$ROOT/fuzz/targets/$name.cpp"
  read -r -a extra <<<"$(sed -n 's|^// fuzz-options:||p' "$src" 2>/dev/null | head -1)"
  set +e
  (cd "$scratch" && QT_QPA_PLATFORM=offscreen LSAN_OPTIONS="suppressions=$ROOT/tools/lsan.supp" "$bin" "$work" -max_total_time="$SECONDS_EACH" \
      -artifact_prefix="$findings/" -print_final_stats=1 "${extra[@]}" >"$log" 2>&1)
  rc=$?
  set -e
  rm -rf "$scratch"
  execs=$(grep -ao 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  rate=$(( execs / (SECONDS_EACH > 0 ? SECONDS_EACH : 1) ))
  if [[ $rc -ne 0 ]]; then
    failed=1
    summary+=("$name: FINDING (see $log and $findings/)")
  else
    summary+=("$name: clean, $seeds seeds, $execs runs, about $rate per second")
  fi
done
printf '%s\n' "${summary[@]}"
exit $failed
