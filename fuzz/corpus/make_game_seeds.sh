#!/usr/bin/env bash
# Remakes the seed corpora of the game's fuzz targets: CSV tables of the demo content, each behind the
# selector byte of fuzz/game_csv.cpp, and save records of the game at its save points.
# usage: fuzz/corpus/make_game_seeds.sh <build>/demo/loose
set -euo pipefail
demo=$1
here=$(cd "$(dirname "$0")" && pwd)
csv="$here/game_csv"
save="$here/game_save"
rm -rf "$csv" "$save"
mkdir -p "$csv" "$save"

# selector byte, then the file (cut to 6 KB: a few screens of an area are enough to start from)
seed() { { printf "\\x$(printf %02x "$1")"; head -c 6144 "$demo/$2"; } > "$csv/$3"; }
seed 0 img/chara/enemy/Enemy37Anime.csv enemy_anime
seed 1 img/chara/player/Player1Anime.csv player_anime
seed 2 img/block/BlockAnime.csv block_anime
seed 3 img/slotsetting/Slot/Slot.csv slot
for area in 0 4 6; do
  seed $((4 + area % 3)) img/block/BlockPosition0$area.csv blocks0$area
  seed $((4 + area % 3)) img/chara/enemy/EnemyPosition0$area.csv enemies0$area
  seed $((4 + area % 3)) img/item/ItemPosition0$area.csv items0$area
done
seed 7 img/block/BlockPosition13.csv blocks13

# 96 little-endian 32-bit numbers
record() {
  local out=$1
  shift
  : > "$out"
  for v in "$@"; do
    printf "\\x$(printf %02x $((v & 255)))\\x$(printf %02x $(((v >> 8) & 255)))" >> "$out"
    printf "\\x$(printf %02x $(((v >> 16) & 255)))\\x$(printf %02x $(((v >> 24) & 255)))" >> "$out"
  done
}
buttons="1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16"
zeros() { local n=$1; for ((i = 0; i < n; i++)); do printf '0 '; done; }
# settings, buttons, cleared, trophies, reserved, level, exp, character, lives, hp, attack, power, reserved,
# started, area flags, treasure flags, hits taken, items spent, parries
record "$save/first_start" 1 30 30 $buttons 0 $(zeros 7) $(zeros 25) 0 0 0 0 0 0 0 0 0 $(zeros 16) $(zeros 16) 0 0 0
record "$save/new_game" 1 30 30 $buttons 0 $(zeros 7) $(zeros 25) 1 0 1 2 2 2 0 0 1 $(zeros 16) $(zeros 16) 0 0 0
record "$save/cleared" 0 55 80 2 1 $(seq 3 16) 1 1 1 0 1 0 1 0 $(zeros 25) 7 2400 0 3 4 2 5 0 1 \
  1 1 1 1 1 1 1 $(zeros 9) 1 1 1 1 1 1 1 1 1 1 1 1 1 0 0 0 4 1 11
record "$save/limits" 1 100 100 $buttons 1 $(zeros 7) $(zeros 25) 10 2147483600 1 2147483647 2147483647 2147483647 \
  2147483647 0 1 $(zeros 16) $(zeros 16) 2147483647 1 2147483647
head -c 100 "$save/cleared" > "$save/short"
