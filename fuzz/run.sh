#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, starting from its seeds under
# fuzz/corpus/<target>/ and from what earlier runs in the same build folder
# found. A crash, hang, leak, sanitizer report or timeout fails the run;
# the input that caused it is left under <build>/fuzz-artifacts/.
#   bash fuzz/run.sh <build folder> [seconds per target]
set -uo pipefail
build=${1:?usage: fuzz/run.sh <build folder> [seconds]}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

failed=0
for seeds in "$here"/corpus/*/; do
  name=$(basename "$seeds")
  work="$build/fuzz-corpus/$name"
  log="$build/fuzz-$name.log"
  mkdir -p "$work"
  if "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$artifacts/$name-" -print_final_stats=1 "$work" "$seeds" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz_$name: ${runs:-?} inputs in ${seconds} s, nothing found"
  else
    echo "fuzz_$name: FOUND A FAULT (log: $log)"
    grep -E 'ERROR|runtime error|broken promise|SUMMARY|Test unit written' "$log" | head -20
    failed=1
  fi
done
exit $failed
