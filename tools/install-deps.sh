#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, benchmark and run.
# Idempotent: packages already present are skipped; nothing else is installed by hand.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  clang libclang-rt-14-dev
  libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  # the start-up yes/no box is drawn with the X server's core fonts; without them it cannot open
  xfonts-base
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic
  zlib1g-dev libpng-dev libjpeg-dev
  libmpg123-dev libmp3lame-dev libogg-dev libvorbis-dev libtheora-dev
  libfluidsynth-dev timgm6mb-soundfont libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev liblz4-dev libdeflate-dev
  xvfb xauth x11-utils x11-apps xdotool imagemagick netpbm
  sox lame vorbis-tools mpg123 ffmpeg
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
