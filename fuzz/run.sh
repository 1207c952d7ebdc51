#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given seconds
# (default 60), seeded with the real resources. Findings stop the run.
#   fuzz/run.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/deps.sh test
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DKIRPAL_FUZZ=ON -DKIRPAL_TESTS=OFF \
  -DKIRPAL_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_form fuzz_pictures fuzz_codecs
work=build-fuzz/corpus
mkdir -p "$work"/{form,pictures,codecs}
cp resources/Unit1.dfm "$work/form/"
cp resources/tiles.bmp resources/background.jpg resources/mainicon.ico "$work/pictures/"
cp resources/tiles.bmp resources/background.jpg resources/mainicon.ico "$work/codecs/"
for target in form pictures codecs; do
  echo "fuzz_$target: ${seconds}s"
  ASAN_OPTIONS=detect_leaks=1 build-fuzz/fuzz_$target "$work/$target" \
    -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix=build-fuzz/ 2>&1 | grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|==|SUMMARY|artifact)' || true
  test "${PIPESTATUS[0]}" -eq 0
done
echo "fuzzing found nothing"
