#!/usr/bin/env bash
# Remakes the seed corpora of the file layer's fuzz targets with the dzarc tool.
# usage: fuzz/corpus/make_seeds.sh <path to dzarc>
set -euo pipefail
dzarc=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/tree/Block/deep" "$work/tree/表"
printf 'top\n' > "$work/tree/top.txt"
for i in $(seq 1 40); do printf '%d,%d,%d\n' $i $((i * 3)) $((i % 7)); done > "$work/tree/Block/anime.csv"
printf 'abcabcabcabcabcabcabcabcabcabc' > "$work/tree/Block/deep/rep.bin"
printf '1,2\n' > "$work/tree/表/ツ.csv"

mkdir -p "$here/archive_read" "$here/block_decode"
for v in 0 1 2 3 4; do "$dzarc" pack "$work/tree" "$here/archive_read/v$v.vrk" --version "$v"; done
"$dzarc" pack "$work/tree" "$here/archive_read/stored.vrk" --store
"$dzarc" pack "$work/tree" "$here/archive_read/compressed.vrk" --compress-always
"$dzarc" pack "$work/tree" "$here/archive_read/fallback.vrk" --fallback-key

: > "$work/empty"
head -c 600 /dev/zero > "$work/zeros"
"$dzarc" compress "$work/tree/Block/anime.csv" "$here/block_decode/csv.blk"
"$dzarc" compress "$work/tree/Block/deep/rep.bin" "$here/block_decode/rep.blk"
"$dzarc" compress "$work/empty" "$here/block_decode/empty.blk"
"$dzarc" compress "$work/zeros" "$here/block_decode/zeros.blk"
"$dzarc" compress "$here/archive_read/v4.vrk" "$here/block_decode/binary.blk"
