#!/usr/bin/env bash
# Measures quorjet against the cost of copying the same bytes.
#   bench/run.sh          the full sizes (about 2 GiB of disk in a temporary folder)
#   bench/run.sh --tiny   small sizes, to check that the benchmark works
# Needs hyperfine and GNU time (Debian packages hyperfine and time).
set -euo pipefail
cd "$(dirname "$0")/.."

big_mib=512 big_small_mib=64 lf_mib=256 many=10001 items=9000 runs=5
if [[ "${1:-}" == "--tiny" ]]; then
  big_mib=4 big_small_mib=2 lf_mib=2 many=100 items=90 runs=2
fi

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
quorjet="$PWD/build/release/quorjet"
work=$(mktemp -d "${TMPDIR:-/tmp}/quorjet-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
c++ -O2 -std=c++17 -o "$work/generate" bench/generate.cpp

# Median wall time in seconds of a shell command run in folder $1.
wall() {
  (cd "$1" && hyperfine --style none --warmup 1 --runs "$runs" --export-csv "$work/t.csv" "$2" >/dev/null 2>&1)
  awk -F, 'NR == 2 { printf "%.4f", $4 }' "$work/t.csv"
}

# Peak resident memory in MiB of one run of a shell command in folder $1.
peak() {
  (cd "$1" && /usr/bin/time -f %M -o "$work/m.txt" sh -c "$2" >/dev/null)
  awk '{ printf "%.1f", $1 / 1024 }' "$work/m.txt"
}

row() {  # case, folder, quorjet command, floor command
  local q f
  q=$(wall "$2" "$3")
  f=$(wall "$2" "$4")
  printf '| %s | %s s | %s s | %s | %s MiB | %s MiB |\n' "$1" "$q" "$f" \
    "$(awk -v q="$q" -v f="$f" 'BEGIN { printf "%.2f", q / f }')" "$(peak "$2" "$3")" "$(peak "$2" "$4")"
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
