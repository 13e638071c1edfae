#!/usr/bin/env bash
# Measures quorjet against the cost of copying the same bytes.
#   bench/run.sh          the full sizes (about 1 GiB of disk in a temporary folder)
#   bench/run.sh --tiny   small sizes, to check that the benchmark works
# Needs bash 5, GNU time (Debian package time) and, for the instructions per
# table byte, valgrind. Prints the machine and a Markdown table: medians of
# the runs (5, after a warm-up) and of the ratios of their pairs' wall
# times, user and system time of each side, peak memory; then a table of the
# tables made to make the search of the variables' names slow, with their
# speed and the growth of their time for twice the size; then the
# instructions per table byte of each version of the data block's line loop.
set -euo pipefail
cd "$(dirname "$0")/.."

big_mib=256 big_small_mib=64 lf_mib=128 many=10001 items=9000 count_mib=32 runs=${RUNS:-5}
# The data lines' lengths at which the fastest version's instructions are
# counted too: each end of one, two and three steps of 32 bytes.
line_lengths="40 48 56 63 64 65 80 95 96 97 128 160 200"
# The name searches: their own sizes (a 3 MB table, 10 arguments of 1 MiB,
# one table), then these sizes in MiB.
long_name=1000000 quote_lines=10 family_tables=1 search_mib="8 16 32 64"
if [[ "${1:-}" == "--tiny" ]]; then
  big_mib=4 big_small_mib=2 lf_mib=2 many=100 items=90 count_mib=1 runs=2
  long_name=10000 quote_lines=1 search_mib="1 2" line_lengths="40 200"
fi

cmake --preset release -DQUORJET_BENCH=ON >/dev/null
cmake --build --preset release >/dev/null
quorjet="$PWD/build/release/quorjet"
data_paths="$PWD/build/release/data_paths"
work=$(mktemp -d "${TMPDIR:-/tmp}/quorjet-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
c++ -O2 -std=c++17 -o "$work/generate" bench/generate.cpp

# One run of a command in folder $1: its wall, user and system time in
# seconds on stdout.
timed() {
  local TIMEFORMAT='%3R %3U %3S'
  { time (cd "$1" && eval "$2" >/dev/null 2>&1); } 2>&1
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Peak resident memory in MiB of one run of a command in folder $1.
peak() {
  (cd "$1" && /usr/bin/time -f %M -o "$work/m.txt" sh -c "$2" >/dev/null 2>&1)
  awk '{ printf "%.1f", $1 / 1024 }' "$work/m.txt"
}

# The median of column $1 of file $2.
column() { awk -v c="$1" '{ print $c }' "$2" | median; }

# One run of a command in folder $1 as timed does, after the command $3,
# untimed, where there is one.
timed_after() {
  [[ -z "$3" ]] || (cd "$1" && eval "$3" >/dev/null 2>&1)
  timed "$1" "$2"
}

# case, folder, quorjet command, floor command and, optionally, a command
# run untimed before each of them: the two run in turn after a warm-up of
# each, so that a drift of the machine's speed hits both alike; the ratio is
# the median of the pairs' ratios of wall time.
row() {
  local i q f before="${5:-}"
  timed_after "$2" "$3" "$before" >/dev/null
  timed_after "$2" "$4" "$before" >/dev/null
  : >"$work/q" && : >"$work/f" && : >"$work/r"
  for ((i = 0; i < runs; i++)); do
    q=$(timed_after "$2" "$3" "$before")
    f=$(timed_after "$2" "$4" "$before")
    echo "$q" >>"$work/q" && echo "$f" >>"$work/f"
    awk -v q="${q%% *}" -v f="${f%% *}" 'BEGIN { print q / f }' >>"$work/r"
  done
  printf '| %s | %.3f s | %.3f / %.3f s | %.3f s | %.3f / %.3f s | %.2f | %s MiB | %s MiB |\n' "$1" \
    "$(column 1 "$work/q")" "$(column 2 "$work/q")" "$(column 3 "$work/q")" \
    "$(column 1 "$work/f")" "$(column 2 "$work/f")" "$(column 3 "$work/f")" \
    "$(median <"$work/r")" "$(peak "$2" "$3")" "$(peak "$2" "$4")"
}

echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(nproc) cores here," \
  "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), Linux $(uname -r)," \
  "$(df -T "${TMPDIR:-/tmp}" | awk 'NR == 2 { print $2 }'); AVX2: $(grep -qw avx2 /proc/cpuinfo && echo yes || echo no)"
echo
echo "| case | quorjet | user / system | floor | user / system | ratio | quorjet peak | floor peak |"
echo "|---|---|---|---|---|---|---|---|"

mkdir "$work/big"
"$work/generate" lines "$work/big/big.qb" "$big_mib"
# Each side writes a new file: the output is removed inside the timed
# command, so that neither pays for truncating a file it rewrites. The
# floors are copies of the same bytes in blocks of 1 MiB and of 64 KiB, the
# sizes of quorjet's writes and reads. The third row replaces the script
# that the first two left, against a copy that rewrites its file in place.
row "1: ${big_mib} MiB, CR LF lines, floor dd bs=1M" "$work/big" "rm -f big.qb.js && $quorjet </dev/null" \
  "rm -f copy && dd if=big.qb of=copy bs=1M"
row "1: ${big_mib} MiB, CR LF lines, floor dd bs=64K" "$work/big" "rm -f big.qb.js && $quorjet </dev/null" \
  "rm -f copy && dd if=big.qb of=copy bs=64K"
row "1: ${big_mib} MiB, over the old script, floor cat" "$work/big" "$quorjet </dev/null" "cat big.qb > copy"
rm "$work/big/"*
"$work/generate" lines "$work/big/big.qb" "$big_small_mib"
printf '| 1: %s MiB, peak only | | | | | | %s MiB | |\n' "$big_small_mib" "$(peak "$work/big" "$quorjet </dev/null")"
rm -r "$work/big"

mkdir "$work/many" "$work/many-copy"
"$work/generate" many "$work/many" "$many"
# First each side writes new files only, into a folder emptied of them
# untimed; then over the files the first row left, as a run over a folder
# converted before does and as cp overwrites its copies.
row "2: $many tables of 2 KiB, no old scripts, floor cp" "$work/many" "$quorjet </dev/null" \
  "cp ./*.qb ../many-copy/" "rm -f ./*.qb.js ../many-copy/*.qb"
row "2: $many tables of 2 KiB, over the old scripts, floor cp" "$work/many" "$quorjet </dev/null" \
  "cp ./*.qb ../many-copy/"
rm -r "$work/many" "$work/many-copy"

mkdir "$work/lf"
"$work/generate" lf "$work/lf/lf.qb" "$lf_mib"
row "3: ${lf_mib} MiB, one line" "$work/lf" "rm -f lf.qb.js && $quorjet </dev/null" "rm -f copy && cat lf.qb > copy"
rm -r "$work/lf"

mkdir "$work/header"
"$work/generate" header "$work/header/header.qb" "$items"
row "4: header, $items items a list" "$work/header" "$quorjet </dev/null" "cat header.qb > copy"
"$work/generate" header "$work/header/header.qb" "$((items * 2))"
row "4: header, $((items * 2)) items a list" "$work/header" "$quorjet </dev/null" "cat header.qb > copy"

# The search of the variables' names, on tables made to make it slow:
# "long name": one name of M+2 bytes against an argument of 2M bytes that
# holds every prefix of it but not the name; "quotes": 120 names "x" (a
# search of one name at a time reads each argument 120 times) against
# arguments of 1 MiB of double quotes; "family": names of every length from
# 1 to 1000 that end inside one another, against one argument of 100 KiB a
# table.
# Each at its own size, then at each size of $search_mib in MiB.
echo
echo "| name search | size | quorjet | user / system | speed | time for twice the size |"
echo "|---|---|---|---|---|---|"

# case, folder: the median run of quorjet in the folder, each writing its
# scripts anew, its speed, and its growth against the time in $last_wall,
# which it then sets.
search_row() {
  local i bytes wall
  timed "$2" "rm -f ./*.qb.js && $quorjet </dev/null" >/dev/null
  : >"$work/q"
  for ((i = 0; i < runs; i++)); do timed "$2" "rm -f ./*.qb.js && $quorjet </dev/null" >>"$work/q"; done
  bytes=$(cat "$2"/*.qb | wc -c)
  wall=$(column 1 "$work/q")
  awk -v c="$1" -v b="$bytes" -v w="$wall" -v u="$(column 2 "$work/q")" -v s="$(column 3 "$work/q")" \
    -v last="$last_wall" 'function at_least(t) { return t > 0.0005 ? t : 0.0005 }
    BEGIN {
      printf "| %s | %.2f MiB | %.3f s | %.3f / %.3f s | %.0f MiB/s | %s |\n", c, b / 1048576, w, u, s,
        b / 1048576 / at_least(w), last == "" ? "" : sprintf("%.2f times", w / at_least(last))
    }'
  last_wall=$wall
}

# shape, generator mode, its own count, and the count for about m MiB as an
# awk expression (a family table holds 0.58 MiB).
search_rows() {
  local mib target="$work/search/s.qb"
  [[ $2 == family ]] && target="$work/search"
  mkdir "$work/search"
  "$work/generate" "$2" "$target" "$3"
  last_wall=""
  search_row "$1" "$work/search"
  last_wall=""
  for mib in $search_mib; do
    rm -rf "$work/search" && mkdir "$work/search"
    "$work/generate" "$2" "$target" "$(awk -v m="$mib" "BEGIN { printf \"%d\", $4 }")"
    search_row "$1" "$work/search"
  done
  rm -r "$work/search"
}
search_rows "long name" long_name "$long_name" "m * 1048576 / 3"
search_rows "quotes" quotes "$quote_lines" "m"
search_rows "family" family "$family_tables" "2 * m"

# Instructions per table byte: the whole run on a CR LF table, counted by
# callgrind, for each version of the data block's line loop that this
# processor runs, the portable word at a time among them; then the fastest
# one's on tables of data lines of each length of $line_lengths.
echo
# The instructions of one whole run in $work/count with the version named.
count() {
  (cd "$work/count" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$data_paths" "$1" \
    </dev/null 2>&1 >/dev/null | awk '/Collected/ { print $NF }')
}
if command -v valgrind >/dev/null; then
  mkdir "$work/count"
  "$work/generate" lines "$work/count/count.qb" "$count_mib"
  bytes=$(stat -c %s "$work/count/count.qb")
  fastest=""
  for version in avx2 sse2 neon swar plain; do
    if ! (cd "$work/count" && "$data_paths" "$version" </dev/null >/dev/null 2>&1); then
      echo "- $version: not run by this processor"
      continue
    fi
    : "${fastest:=$version}"
    refs=$(count "$version")
    awk -v v="$version" -v r="$refs" -v b="$bytes" -v m="$count_mib" \
      'BEGIN { printf "- %s: %.2f instructions per table byte (%s MiB CR LF table, whole run)\n", v, r / b, m }'
  done
  # The fastest version on tables whose data lines all have one length.
  echo
  echo "| data line ($fastest) | instructions per table byte |"
  echo "|---|---|"
  for length in $line_lengths; do
    rm -f "$work/count/"*
    "$work/generate" lines "$work/count/count.qb" "$count_mib" "$length"
    bytes=$(stat -c %s "$work/count/count.qb")
    awk -v l="$length" -v r="$(count "$fastest")" -v b="$bytes" 'BEGIN { printf "| %d bytes | %.2f |\n", l, r / b }'
  done
else
  echo "- instructions per table byte: valgrind is missing"
fi
