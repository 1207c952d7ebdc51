#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given seconds
# (default 60), seeded with the real resources. A finding (crash, leak,
# timeout, out of memory) stops the run with a non-zero exit and names the
# file that repeats it; each target's whole log stays in build-fuzz/.
#   fuzz/run.sh [seconds] [target...]    targets: form pictures codecs (the
#                                        default), selftest (crashes on purpose)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(form pictures codecs)
scripts/deps.sh test
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DKIRPAL_FUZZ=ON -DKIRPAL_TESTS=OFF \
  -DKIRPAL_BENCH=OFF -DKIRPAL_WINDOW_SYSTEMS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}"
work=build-fuzz/corpus
findings=build-fuzz/findings
mkdir -p "$work"/{form,pictures,codecs,selftest} "$findings"
cp resources/Unit1.dfm "$work/form/"
cp resources/tiles.bmp resources/background.jpg resources/mainicon.ico "$work/pictures/"
cp resources/tiles.bmp resources/background.jpg resources/mainicon.ico "$work/codecs/"
for target in "${targets[@]}"; do
  echo "fuzz_$target: ${seconds}s"
  log=build-fuzz/fuzz_$target.log
  status=0
  ASAN_OPTIONS=detect_leaks=1 build-fuzz/fuzz_$target "$work/$target" \
    -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/$target-" >"$log" 2>&1 || status=$?
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY|artifact)' "$log" || true
  if [ "$status" -ne 0 ]; then
    echo "fuzz_$target found a problem (exit $status); its log: $log"
    artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
    if [ -n "$artifact" ]; then
      echo "repeat it with: build-fuzz/fuzz_$target $artifact"
    else
      echo "no input was saved; the log says why"
      tail -n 20 "$log"
    fi
    exit 1
  fi
done
echo "fuzzing found nothing"
