#!/bin/sh
# Makes the small clips the tests read. Needs ffmpeg; run from anywhere:
#   sh tests/data/make-clips.sh
# The clips are committed, so the tests never need ffmpeg.
set -eu
cd "$(dirname "$0")"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

# MPEG-2 video with MP2 audio in a DVD-style program stream, 176x120.
ff -f lavfi -i testsrc=size=176x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 \
   -t 1 -c:v mpeg2video -b:v 200k -g 12 -c:a mp2 -b:a 64k -f vob ps-mpeg2-176x120.vob
# H.264 (high profile) in a program stream, 200x136 (not a multiple of 16).
ff -f lavfi -i testsrc=size=200x136:rate=25 -t 1 -pix_fmt yuv420p -c:v libx264 -profile:v high -g 10 -bf 0 \
   -an -f vob ps-h264-200x136.vob
# The muxer gives H.264 the stream id 0xE2; recorders use 0xE0. No H.264
# NAL unit header is 0xE2 (its forbidden bit is set), so every 00 00 01 E2
# is a PES start code.
python3 -c 'import sys; p=sys.argv[1]; b=open(p,"rb").read(); open(p,"wb").write(b.replace(b"\x00\x00\x01\xe2", b"\x00\x00\x01\xe0"))' ps-h264-200x136.vob
# H.264 main profile with A-law audio in AVI, 208x120.
ff -f lavfi -i testsrc=size=208x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=8000 \
   -t 1 -pix_fmt yuv420p -c:v libx264 -profile:v main -g 10 -c:a pcm_alaw -ac 1 avi-h264-main-alaw.avi
# H.264 high profile with mu-law audio in AVI, 180x100 (cropped).
ff -f lavfi -i testsrc=size=180x100:rate=25 -f lavfi -i sine=frequency=440:sample_rate=8000 \
   -t 1 -pix_fmt yuv420p -c:v libx264 -profile:v high -g 10 -c:a pcm_mulaw -ac 1 avi-h264-high-mulaw.avi
# MPEG-4 Part 2 with MP2 audio in AVI, 176x144.
ff -f lavfi -i testsrc=size=176x144:rate=25 -f lavfi -i sine=frequency=440:sample_rate=16000 \
   -t 1 -c:v mpeg4 -b:v 150k -g 12 -c:a mp2 -b:a 32k -ac 1 avi-mpeg4-mp2.avi
# MJPEG with A-law audio in AVI, 120x90.
ff -f lavfi -i testsrc=size=120x90:rate=10 -f lavfi -i sine=frequency=440:sample_rate=8000 \
   -t 1 -c:v mjpeg -q:v 10 -c:a pcm_alaw -ac 1 avi-mjpeg-alaw.avi
ls -l
