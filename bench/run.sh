#!/usr/bin/env bash
# Measures quorjet against the cost of copying the same bytes.
#   bench/run.sh          the full sizes (about 2 GiB of disk in a temporary folder)
#   bench/run.sh --tiny   small sizes, to check that the benchmark works
# Needs bash 5 and GNU time (Debian package time). Prints a Markdown table:
# medians of the runs (5, after a warm-up) and of the ratios of their pairs.
set -euo pipefail
cd "$(dirname "$0")/.."

big_mib=512 big_small_mib=64 lf_mib=256 many=10001 items=9000 runs=${RUNS:-5}
if [[ "${1:-}" == "--tiny" ]]; then
  big_mib=4 big_small_mib=2 lf_mib=2 many=100 items=90 runs=2
fi

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
quorjet="$PWD/build/release/quorjet"
work=$(mktemp -d "${TMPDIR:-/tmp}/quorjet-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
c++ -O2 -std=c++17 -o "$work/generate" bench/generate.cpp

# One run of a command in folder $1, its wall time in seconds on stdout.
timed() {
  local start end
  start=$EPOCHREALTIME
  (cd "$1" && eval "$2") >/dev/null 2>&1
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f\n", e - s }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Peak resident memory in MiB of one run of a command in folder $1.
peak() {
  (cd "$1" && /usr/bin/time -f %M -o "$work/m.txt" sh -c "$2" >/dev/null 2>&1)
  awk '{ printf "%.1f", $1 / 1024 }' "$work/m.txt"
}

# case, folder, quorjet command, floor command: the two run in turn after a
# warm-up of each, so that a drift of the machine's speed hits both alike;
# the ratio is the median of the pairs' ratios.
row() {
  local i q f
  timed "$2" "$3" >/dev/null
  timed "$2" "$4" >/dev/null
  : >"$work/q" && : >"$work/f" && : >"$work/r"
  for ((i = 0; i < runs; i++)); do
    q=$(timed "$2" "$3")
    f=$(timed "$2" "$4")
    echo "$q" >>"$work/q" && echo "$f" >>"$work/f"
    awk -v q="$q" -v f="$f" 'BEGIN { print q / f }' >>"$work/r"
  done
  printf '| %s | %.3f s | %.3f s | %.2f | %s MiB | %s MiB |\n' "$1" "$(median <"$work/q")" "$(median <"$work/f")" \
    "$(median <"$work/r")" "$(peak "$2" "$3")" "$(peak "$2" "$4")"
}

echo "| case | quorjet | floor | ratio | quorjet peak | floor peak |"
echo "|---|---|---|---|---|---|"

mkdir "$work/big"
"$work/generate" lines "$work/big/big.qb" "$big_mib"
row "1: ${big_mib} MiB, CR LF lines" "$work/big" "$quorjet </dev/null" "cat big.qb > copy"
rm "$work/big/"*
"$work/generate" lines "$work/big/big.qb" "$big_small_mib"
printf '| 1: %s MiB, peak only | | | | %s MiB | |\n' "$big_small_mib" "$(peak "$work/big" "$quorjet </dev/null")"
rm -r "$work/big"

mkdir "$work/many" "$work/many-copy"
"$work/generate" many "$work/many" "$many"
row "2: $many tables of 2 KiB" "$work/many" "$quorjet </dev/null" "cp ./*.qb ../many-copy/"
rm -r "$work/many" "$work/many-copy"

mkdir "$work/lf"
"$work/generate" lf "$work/lf/lf.qb" "$lf_mib"
row "3: ${lf_mib} MiB, one line" "$work/lf" "$quorjet </dev/null" "cat lf.qb > copy"
rm -r "$work/lf"

mkdir "$work/header"
"$work/generate" header "$work/header/header.qb" "$items"
row "4: header, $items items a list" "$work/header" "$quorjet </dev/null" "cat header.qb > copy"
"$work/generate" header "$work/header/header.qb" "$((items * 2))"
row "4: header, $((items * 2)) items a list" "$work/header" "$quorjet </dev/null" "cat header.qb > copy"
