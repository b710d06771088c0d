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
# transport stream whose sound starts an hour after its pictures.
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
# What opening a file may cost: sound 10 s late in a transport stream (past what the container's probe
# reads), and files written byte by byte as the movie tests write them (tests/movies/crafted_movies.h):
# 7-byte Matroska blocks at one time after a small VP8 movie, Matroska frames inflated by zlib (a keyframe
# claiming 16000 x 16000, then frames of two values repeating every 2 KB, which zlib packs far better than
# the archive) or put after a stripped header (a keyframe claiming 4096 x 4096), and an MP4 of 120 samples at
# one stored block.
ffmpeg -v error -y -f lavfi -i testsrc2=size=32x24:rate=5:duration=12 -itsoffset 10 -f lavfi \
  -i sine=frequency=440:sample_rate=8000:duration=1 -c:v libx264 -pix_fmt yuv420p -g 30 -c:a mp2 -ar 32000 -b:a 32k \
  -f mpegts "$here/movie_source/late10.ts"
ffmpeg -v error -y -f lavfi -i testsrc2=size=48x32:rate=25 -frames:v 5 -c:v libvpx -g 1000 "$here/movie_source/vp8.ivf"
python3 - "$here/movie_source" <<'PY'
import random, struct, sys, zlib
d = sys.argv[1]
ivf = open(d + "/vp8.ivf", "rb").read()
frames, at = [], 32
while at + 12 <= len(ivf):
    n = struct.unpack_from("<I", ivf, at)[0]
    frames.append(ivf[at + 12:at + 12 + n])
    at += 12 + n
def claim(key, w, h):
    return key[:6] + struct.pack("<HH", w & 0x3FFF, h & 0x3FFF) + key[10:]
def two_values(size, period, seed):
    r = random.Random(seed)
    block = bytes(r.choice(b"ab") for _ in range(period))
    return (block * (size // period + 1))[:size]
def element(id_, body, unknown=False):
    head = id_.to_bytes((id_.bit_length() + 7) // 8, "big")
    return head + (b"\x01\xff\xff\xff\xff\xff\xff\xff" if unknown else b"\x01" + len(body).to_bytes(7, "big")) + body
def uint(id_, v):
    return element(id_, v.to_bytes(max(1, (v.bit_length() + 7) // 8), "big"))
def mkv(blocks, compression=None, stripped=b"", sound=False):
    ebml = element(0x1A45DFA3, uint(0x4286, 1) + uint(0x42F7, 1) + uint(0x42F2, 4) + uint(0x42F3, 8) +
                   element(0x4282, b"matroska") + uint(0x4287, 4) + uint(0x4285, 2))
    info = element(0x1549A966, uint(0x2AD7B1, 1000000))
    video = uint(0xD7, 1) + uint(0x73C5, 1) + uint(0x83, 1) + element(0x86, b"V_VP8") + \
        element(0xE0, uint(0xB0, 48) + uint(0xBA, 32))
    if compression is not None:
        comp = uint(0x4254, compression) + (element(0x4255, stripped) if compression == 3 else b"")
        video += element(0x6D80, element(0x6240, uint(0x5031, 0) + uint(0x5032, 1) + uint(0x5033, 0) + element(0x5034, comp)))
    tracks = element(0xAE, video)
    if sound:
        tracks += element(0xAE, uint(0xD7, 2) + uint(0x73C5, 2) + uint(0x83, 2) + element(0x86, b"A_PCM/INT/LIT") +
                          element(0xE1, element(0xB5, struct.pack(">d", 44100)) + uint(0x9F, 2) + uint(0x6264, 16)))
    cluster = uint(0xE7, 0) + b"".join(element(0xA3, bytes([0x80 | t]) + struct.pack(">h", ms) + b"\x80" + data)
                                      for t, ms, data in blocks)
    return ebml + element(0x18538067, info + element(0x1654AE6B, tracks) + element(0x1F43B675, cluster), True)
tiny = mkv([(1, 40 * i, f) for i, f in enumerate(frames)] + [(2, 0, bytes(1764 * 4))], sound=True)
tiny += element(0x1F43B675, uint(0xE7, 5000), True) + bytes.fromhex("a38b810000003001009d012a00") * 3000
open(d + "/tiny_blocks.mkv", "wb").write(tiny)
blocks = [(1, 0, zlib.compress(claim(frames[0], 16000, 16000), 9))]
blocks += [(1, 40 * i, zlib.compress(two_values(2 << 20, 2048, i), 9)) for i in range(1, 7)]
open(d + "/zlib.mkv", "wb").write(mkv(blocks, 0))
header = claim(frames[0], 4096, 4096) + two_values(20000, 20000, 7)
open(d + "/stripped.mkv", "wb").write(mkv([(1, 40 * i, b"\0") for i in range(60)], 3, header))
def box(kind, body):
    return struct.pack(">I", 8 + len(body)) + kind + body
def full(kind, body, flags=0):
    return box(kind, struct.pack(">I", flags) + body)
data, samples = claim(frames[0], 4096, 4096) + two_values(16000, 16000, 9), 120
matrix = struct.pack(">9I", 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000)
entry = bytes(6) + struct.pack(">H", 1) + bytes(16) + struct.pack(">HHIIIH", 48, 32, 0x480000, 0x480000, 0, 1) + \
    bytes(32) + struct.pack(">Hh", 24, -1)
def moov(offset):
    stbl = box(b"stbl", full(b"stsd", struct.pack(">I", 1) + box(b"vp08", entry)) +
               full(b"stts", struct.pack(">3I", 1, samples, 1)) + full(b"stsc", struct.pack(">4I", 1, 1, 1, 1)) +
               full(b"stsz", struct.pack(">II", 0, samples) + struct.pack(">I", len(data)) * samples) +
               full(b"stco", struct.pack(">I", samples) + struct.pack(">I", offset) * samples))
    minf = box(b"minf", full(b"vmhd", bytes(8), 1) + box(b"dinf", full(b"dref", struct.pack(">I", 1) + full(b"url ", b"", 1))) + stbl)
    mdia = box(b"mdia", full(b"mdhd", struct.pack(">5I", 0, 0, 25, samples, 0x55C40000)) +
               full(b"hdlr", bytes(4) + b"vide" + bytes(12) + b"v\0") + minf)
    tkhd = struct.pack(">8I", 0, 0, 1, 0, samples * 40, 0, 0, 0) + bytes(4) + matrix + struct.pack(">II", 48 << 16, 32 << 16)
    mvhd = struct.pack(">5I", 0, 0, 1000, samples * 40, 0x10000) + b"\1\0\0\0" + bytes(8) + matrix + struct.pack(">7I", 0, 0, 0, 0, 0, 0, 2)
    return box(b"moov", full(b"mvhd", mvhd) + box(b"trak", full(b"tkhd", tkhd, 3) + mdia))
ftyp = box(b"ftyp", b"isom" + struct.pack(">I", 512) + b"isommp41")
offset = len(ftyp) + len(moov(0)) + 8
open(d + "/shared.mp4", "wb").write(ftyp + moov(offset) + box(b"mdat", data))
PY
rm "$here/movie_source/vp8.ivf"
