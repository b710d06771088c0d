#!/usr/bin/env bash
# Remakes the seed corpora of the movie-source and MIDI fuzz targets: tiny movies made by ffmpeg and
# MIDI files written byte by byte.
# usage: fuzz/corpus/make_media_seeds.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$here/movie_source" "$here/music_midi"

clip() {   # name, ffmpeg encoding options
  ffmpeg -v error -y -f lavfi -i testsrc2=size=32x24:rate=5:duration=0.6 \
    -f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.6 $2 "$here/movie_source/$1"
}
clip tiny.mp4 "-c:v libx264 -pix_fmt yuv420p -g 2 -c:a aac -b:a 16k"
clip tiny.mpg "-c:v mpeg1video -r 25 -c:a mp2 -ar 32000 -f mpeg"
clip tiny.webm "-c:v libvpx -g 2 -c:a libvorbis"
clip tiny.avi "-c:v mpeg4 -g 2 -c:a pcm_u8"
clip video_only.mkv "-an -c:v libx264 -pix_fmt yuv420p"

midi() {   # name, header fields (format, tracks), then each track's events as hex
  local name=$1 header=$2
  shift 2
  {
    printf 'MThd\x00\x00\x00\x06'
    printf "$header"
    for track in "$@"; do
      local bytes
      bytes=$(printf "$track" | wc -c)
      printf 'MTrk'
      printf "\\x$(printf %02x $((bytes >> 24 & 255)))\\x$(printf %02x $((bytes >> 16 & 255)))"
      printf "\\x$(printf %02x $((bytes >> 8 & 255)))\\x$(printf %02x $((bytes & 255)))"
      printf "$track"
    done
  } > "$here/music_midi/$name"
}
# One note of a piano, a second long.
midi note.mid '\x00\x00\x00\x01\x00\x60' '\x00\xc0\x00\x00\x90\x3c\x64\x81\x40\x80\x3c\x00\x00\xff\x2f\x00'
# Two tracks: tempo changes, a drum channel, running status, pitch bend, a controller and a system exclusive.
midi two.mid '\x00\x01\x00\x02\x00\x30' \
  '\x00\xff\x51\x03\x07\xa1\x20\x30\xff\x51\x03\x03\xd0\x90\x00\xf0\x05\x7e\x7f\x09\x01\xf7\x00\xff\x2f\x00' \
  '\x00\xc1\x28\x00\x91\x40\x50\x10\x43\x50\x10\x40\x00\x00\xe1\x00\x50\x00\xb1\x07\x40\x00\x99\x24\x7f\x20\x89\x24\x00\x00\xff\x2f\x00'

# Shapes that once cost a movie its length, its sound or gigabytes: Matroska written through a pipe (no
# length in it), six-channel sound, a transport stream, and two files claiming 16000 x 16000 pictures
# (an AVI header over 32-pixel frames, and a VP9 keyframe header in a file of under 2 KB).
ffmpeg -v error -y -f lavfi -i testsrc2=size=32x24:rate=5:duration=0.6 -c:v libvpx -g 2 -f webm - \
  > "$here/movie_source/piped.webm"
ffmpeg -v error -y -f lavfi -i testsrc2=size=32x24:rate=5:duration=0.4 -f lavfi \
  -i sine=frequency=440:sample_rate=8000:duration=0.4 -af 'pan=5.1|FC=c0' -c:v mpeg4 -c:a ac3 -b:a 96k \
  "$here/movie_source/surround.mkv"
clip tiny.ts "-c:v mpeg2video -r 25 -g 3 -c:a mp2 -ar 32000 -f mpegts"
# Pictures decoded before they are shown, where a seek must find its keyframe another way: H.264 with
# B-frames in a transport stream (the first keyframe is decoded before the start time) and in an AVI (no
# presentation times at all).
clip bframes.ts "-c:v libx264 -pix_fmt yuv420p -bf 2 -g 10 -c:a mp2 -ar 32000 -f mpegts"
clip bframes.avi "-c:v libx264 -pix_fmt yuv420p -bf 2 -g 3 -c:a pcm_u8"
ffmpeg -v error -y -f lavfi -i testsrc2=size=32x24:rate=5:duration=0.4 -an -c:v mjpeg "$here/movie_source/claims.avi"
# A VP8 keyframe of noise repeated as every video packet, its header claiming 14000 x 14000: data that
# repeats counts once, as the archive stores it (the files that showed it held over 4 MB of packets; this
# one keeps the shape within the fuzz targets' input).
ffmpeg -v error -y -f lavfi -i 'nullsrc=s=48x32:r=5:d=0.2,geq=lum=random(1)*255:cb=128:cr=128' -frames:v 1 \
  -c:v libvpx -b:v 50M -qmin 0 -qmax 4 "$here/movie_source/key.ivf"
ffmpeg -v error -y -f lavfi -i testsrc2=size=32x24:rate=5:duration=0.2 -an -c:v libvpx-vp9 "$here/movie_source/claims.webm"
python3 - "$here/movie_source" <<'PY'
import struct, sys
d = sys.argv[1]
avi = bytearray(open(d + "/claims.avi", "rb").read())
h, f = avi.find(b"avih"), avi.find(b"strf")
struct.pack_into("<II", avi, h + 8 + 32, 16000, 16000)
struct.pack_into("<ii", avi, f + 8 + 4, 16000, 16000)
open(d + "/claims.avi", "wb").write(avi)
webm = bytearray(open(d + "/claims.webm", "rb").read())
s, v = webm.find(bytes([0x49, 0x83, 0x42])) + 3, 15999   # a keyframe's size follows its sync code
webm[s] = (webm[s] & 0xF0) | v >> 12
webm[s + 1], webm[s + 2], webm[s + 3] = v >> 4 & 0xFF, (v & 0xF) << 4 | v >> 12, v >> 4 & 0xFF
webm[s + 4] = (v & 0xF) << 4 | (webm[s + 4] & 0xF)
open(d + "/claims.webm", "wb").write(webm)
key = open(d + "/key.ivf", "rb").read()
frame = bytearray(key[44:])
struct.pack_into("<HH", frame, 6, 14000, 14000)   # after the frame tag and start code, unscaled
ivf = bytearray(key[:32])
struct.pack_into("<I", ivf, 24, 16)
for i in range(16):
    ivf += struct.pack("<IQ", len(frame), i) + frame
open(d + "/repeated_key.ivf", "wb").write(ivf)
PY
ffmpeg -v error -y -i "$here/movie_source/repeated_key.ivf" -c copy "$here/movie_source/repeated_key.avi"
rm "$here/movie_source/key.ivf" "$here/movie_source/repeated_key.ivf"
# Sound placed by its time stamps: sound that starts 4 s after its pictures (Matroska, PCM), and a
# transport stream whose sound starts an hour after its pictures (a stamp far past the movie's length).
ffmpeg -v error -y -f lavfi -i testsrc2=size=32x24:rate=5:duration=6 -itsoffset 4 -f lavfi \
  -i sine=frequency=440:sample_rate=8000:duration=1 -c:v mpeg4 -g 10 -c:a pcm_s16le "$here/movie_source/late.mkv"
ffmpeg -v error -y -f lavfi -i testsrc2=size=32x24:rate=5:duration=2 -itsoffset 3600 -f lavfi \
  -i sine=frequency=440:sample_rate=8000:duration=0.5 -c:v mpeg2video -r 25 -g 10 -c:a mp2 -ar 32000 \
  -f mpegts "$here/movie_source/jump.ts"
# The movie's length with sound after its last picture: a still over 2 s of sound (MP4), 0.4 s of pictures
# over 2 s of sound (AVI, which states the pictures' length alone), and sound whose stamps jump an hour
# ahead from 1 s on, stored after the last picture (Matroska).
ffmpeg -v error -y -f lavfi -i testsrc2=size=32x24:rate=5:duration=0.2 -f lavfi \
  -i sine=frequency=440:sample_rate=8000:duration=2 -c:v libx264 -pix_fmt yuv420p -c:a aac -b:a 16k \
  "$here/movie_source/still.mp4"
ffmpeg -v error -y -f lavfi -i testsrc2=size=32x24:rate=5:duration=0.4 -f lavfi \
  -i sine=frequency=440:sample_rate=8000:duration=2 -c:v mpeg4 -g 2 -c:a pcm_u8 "$here/movie_source/runs_on.avi"
ffmpeg -v error -y -f lavfi -i testsrc2=size=32x24:rate=5:duration=2 -f lavfi \
  -i sine=frequency=440:sample_rate=8000:duration=2 -c:v mpeg4 -g 10 -c:a pcm_u8 \
  -bsf:a "setts=pts=if(gte(PTS\,1000)\,PTS+3600000\,PTS):dts=if(gte(DTS\,1000)\,DTS+3600000\,DTS)" \
  "$here/movie_source/jumped.mkv"
