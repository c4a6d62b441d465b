#!/bin/sh
# Encodes the clips that framesift-make-samples puts into the sample
# recordings: four seconds of a moving test picture, 352x288 at 25 frames per
# second with a key frame every second and no B-frames, as H.264 and as
# MPEG-4 Part 2 elementary streams, and a beeping tone as 8 kHz A-law and as
# 48 kHz MPEG-1 Layer II audio. Needs Debian's ffmpeg; run from anywhere:
#   sh tools/samples/make-clips.sh
# The clips are committed (and built into the sample writer), so building
# the samples needs no codec library.
set -eu
cd "$(dirname "$0")"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
picture="testsrc2=size=352x288:rate=25"
tone="sine=frequency=440:beep_factor=4"

# H.264 main profile, the parameter sets before every IDR picture.
ff -f lavfi -i "$picture" -t 4 -pix_fmt yuv420p -c:v libx264 -preset slow -profile:v main -crf 32 \
   -g 25 -keyint_min 25 -sc_threshold 0 -bf 0 -x264-params repeat-headers=1 -flags +bitexact \
   -f h264 clip-h264.h264
# MPEG-4 Part 2 (simple profile), the header group before every I-VOP; no
# encoder string in user data.
ff -f lavfi -i "$picture" -t 4 -c:v mpeg4 -q:v 24 -g 25 -bf 0 -flags +bitexact -f m4v clip-mpeg4.m4v
# G.711 A-law, 8000 samples a second, mono: the recorder formats' audio.
ff -f lavfi -i "$tone:sample_rate=8000" -t 4 -ac 1 -c:a pcm_alaw -f alaw clip-alaw.alaw
# MPEG-1 Layer II, 48 kHz mono, 64 kbit/s: frames of 192 bytes, 1152 samples.
ff -f lavfi -i "$tone:sample_rate=48000" -t 4 -ac 1 -c:a mp2 -b:a 64k -flags +bitexact -f mp2 clip-mp2.mp2
ls -l clip-*
