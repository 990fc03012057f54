#!/usr/bin/env bash
# Whole runs of upgma measured side by side with two references: /bin/true
# (the cost of starting any process) and the floor program (the least any
# program doing this job must do: read the matrix with fscanf, write files
# of the same sizes). For matrices of 10, 25, 50 and 100 things in five
# notations it prints wall time (hyperfine), instructions (callgrind) and
# peak resident memory (/usr/bin/time -v), then where the instructions of
# the largest run go, then the micro-benchmarks.
#
#   bench/run.sh [BUILD_DIR]      (make bench builds the programs first)
#
# Settings from the environment: SIZES ("10 25 50 100"), NOTATIONS
# ("blanks commas lines repeats crlf"), RUNS (hyperfine runs per command,
# 300), MICRO (0 skips the micro-benchmarks).
# It installs nothing; it names the Debian packages of missing tools and
# leaves their columns empty.

set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$(cd "${1:-$source_dir/build}" && pwd)
sizes=${SIZES:-10 25 50 100}
notations=${NOTATIONS:-blanks commas lines repeats crlf}
runs=${RUNS:-300}
micro=${MICRO:-1}

upgma=$build_dir/upgma
floor=$build_dir/bench/upgma_floor
make_matrix=$build_dir/bench/upgma_make_matrix
with_stdin=$build_dir/bench/upgma_with_stdin
micro_bench=$build_dir/bench/upgma_micro_bench
true_program=/bin/true

for program in "$upgma" "$floor" "$make_matrix" "$with_stdin"; do
  if [[ ! -x $program ]]; then
    echo "bench: $program is not built; run 'make bench', or build the target upgma_bench_programs" >&2
    exit 1
  fi
done

missing=()
have() { command -v "$1" >/dev/null 2>&1; }
have hyperfine || missing+=("hyperfine (Debian package hyperfine)")
have valgrind || missing+=("valgrind (Debian package valgrind)")
have callgrind_annotate || missing+=("callgrind_annotate (Debian package valgrind)")
[[ -x /usr/bin/time ]] || missing+=("/usr/bin/time (Debian package time)")
if ((${#missing[@]} > 0)); then
  echo "bench: missing, their columns stay empty:" >&2
  printf '  %s\n' "${missing[@]}" >&2
fi

work=$(mktemp -d -t upgma-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# --- measurements -----------------------------------------------------------

# Median wall time in milliseconds of each command, one per line, from one
# hyperfine call. The median, because a shared machine's stray slow runs
# would move a mean.
wall_times() {
  have hyperfine || { for _ in "$@"; do echo -; done; return; }
  if hyperfine -N --style none --warmup 20 --runs "$runs" --export-csv "$work/hyperfine.csv" "$@" >/dev/null 2>&1; then
    awk -F, 'NR > 1 { printf "%.4f\n", $4 * 1000 }' "$work/hyperfine.csv"
  else
    echo "bench: hyperfine failed on: $*" >&2
    for _ in "$@"; do echo -; done
  fi
}

# Instructions of a whole process, start-up included.
instructions() {
  have valgrind || { echo -; return; }
  local input=$1 out=$2
  shift 2
  : >"$work/valgrind.log"
  valgrind --tool=callgrind --callgrind-out-file="$out" --log-file="$work/valgrind.log" "$@" <"$input" >/dev/null 2>&1 || true
  awk '/Collected :/ { found = $NF } END { print found == "" ? "-" : found }' "$work/valgrind.log"
}

# Peak resident set in KiB: the median of five runs, since where the
# loader puts things moves it by some pages from run to run.
peak_rss() {
  [[ -x /usr/bin/time ]] || { echo -; return; }
  local input=$1
  shift
  for _ in 1 2 3 4 5; do
    { /usr/bin/time -v "$@" <"$input" 2>&1 >/dev/null || true; } | awk -F': ' '/Maximum resident/ { print $2 }'
  done | sort -n | sed -n 3p
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b <= 0) print "-"; else printf "%.2f", a / b }'; }
difference() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-") print "-"; else print a - b }'; }
milliseconds() { awk -v a="$1" 'BEGIN { if (a == "-") print "-"; else printf "%.3f", a }'; }
millions() { awk -v a="$1" 'BEGIN { if (a == "-") print "-"; else printf "%.2f", a / 1e6 }'; }

# --- references ---------------------------------------------------------------

echo "upgma benchmark: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "build: $build_dir"
echo

: >"$work/empty"
true_ir=$(instructions "$work/empty" "$work/true.cg" "$true_program")
true_rss=$(peak_rss "$work/empty" "$true_program")
echo "/bin/true: $(millions "$true_ir") M instructions, $true_rss KiB peak RSS"
echo

# --- the table ---------------------------------------------------------------

printf '%4s  %-8s  %9s  %8s  %8s  %7s  %7s  %8s  %8s  %9s  %9s\n' \
  N notation "upgma ms" "true ms" "floor ms" "x true" "x floor" "upgma MI" "floor MI" "upgma KiB" "- true"
failures=0
for n in $sizes; do
  reference_output=
  for notation in $notations; do
    folder=$work/run-$n-$notation
    mkdir -p "$folder"
    "$make_matrix" "$n" "$notation" >"$folder/MATRIX.DAT"
    "$make_matrix" "$n" answers >"$folder/answers"
    cd "$folder"

    if ! "$upgma" <answers >console 2>errors; then
      echo "bench: upgma failed on $n things, $notation:" >&2
      cat errors >&2
      failures=$((failures + 1))
      continue
    fi
    # Every notation writes the same matrix: the reports must agree.
    if [[ -z $reference_output ]]; then
      reference_output=$folder/OUTPUT.txt
    elif ! cmp -s "$reference_output" OUTPUT.txt; then
      echo "bench: OUTPUT.txt of $n things, $notation differs from the first notation's" >&2
      failures=$((failures + 1))
    fi
    floor_command=("$floor" "$(stat -c %s OUTPUT.txt)" "$(stat -c %s CLUM.DAT)" "$(stat -c %s SORTED.DAT)"
      "$(stat -c %s console)")

    # One hyperfine call per row, so that the four commands share the
    # machine's state. /bin/true needs no input, so hyperfine starts it
    # directly; the commands that read the console go through
    # upgma_with_stdin, whose own cost (the second command less the first)
    # is taken off their times.
    read -r true_ms wrapped_true_ms upgma_ms floor_ms < <(wall_times "$true_program" \
      "$with_stdin $work/empty $true_program" "$with_stdin answers $upgma" \
      "$with_stdin answers ${floor_command[*]}" | paste -sd' ')
    wrapper_ms=$(difference "$wrapped_true_ms" "$true_ms")
    upgma_ms=$(difference "$upgma_ms" "$wrapper_ms")
    floor_ms=$(difference "$floor_ms" "$wrapper_ms")
    upgma_ir=$(instructions answers "$work/upgma-$n-$notation.cg" "$upgma")
    floor_ir=$(instructions answers "$work/floor-$n-$notation.cg" "${floor_command[@]}")
    upgma_rss=$(peak_rss answers "$upgma")

    printf '%4s  %-8s  %9s  %8s  %8s  %7s  %7s  %8s  %8s  %9s  %9s\n' "$n" "$notation" \
      "$(milliseconds "$upgma_ms")" "$(milliseconds "$true_ms")" "$(milliseconds "$floor_ms")" \
      "$(ratio "$upgma_ms" "$true_ms")" "$(ratio "$upgma_ms" "$floor_ms")" \
      "$(millions "$upgma_ir")" "$(millions "$floor_ir")" "$upgma_rss" "$(difference "$upgma_rss" "$true_rss")"
    cd "$work"
  done
done
echo
echo "ms: median wall time, upgma_with_stdin's share taken off; x true, x floor: upgma's time over"
echo "theirs; MI: million instructions of the whole process, start-up included (callgrind);"
echo "KiB: peak resident set, median of 5 runs; - true: upgma's less /bin/true's."

# --- where the instructions go ---------------------------------------------

# The largest size, in the first notation measured.
largest=
for n in $sizes; do
  for notation in $notations; do
    if [[ -f $work/upgma-$n-$notation.cg ]]; then
      largest=$work/upgma-$n-$notation.cg
      break
    fi
  done
done
# Annotations go to files first: a reader that stops early would end the
# annotator with a broken pipe.
functions() { awk '/file:function/ { on = 1; next } on && NF && !/^-/' "$1" | sed -E 's/ \[[^]]*\]$//; s/^/  /'; }
if [[ -n $largest ]] && have callgrind_annotate; then
  callgrind_annotate "$largest" >"$work/self.txt" 2>/dev/null
  callgrind_annotate --inclusive=yes "$largest" >"$work/inclusive.txt" 2>/dev/null
  echo
  echo "Where the instructions of $(basename "$largest" .cg) go (callgrind_annotate), by function:"
  functions "$work/self.txt" | sed -n 1,15p
  echo "and by stage, callees included:"
  functions "$work/inclusive.txt" |
    grep -E 'run_clustering|read_matrix_rows|run_merge_loop|order_leaves|draw_dendrogram|_dl_start ' |
    sed -n 1,8p
fi

# --- micro-benchmarks --------------------------------------------------------

if [[ $micro != 0 ]]; then
  echo
  if [[ -x $micro_bench ]]; then
    "$micro_bench" --benchmark_min_time=0.2
  else
    echo "micro-benchmarks not built (Google Benchmark missing: Debian package libbenchmark-dev)"
  fi
fi

exit $((failures > 0))
