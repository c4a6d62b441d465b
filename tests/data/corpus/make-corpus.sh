#!/bin/sh
# Makes the corpus of program streams and AVI files written by other
# people's muxers (ffmpeg, GStreamer, MEncoder), and the reference of each
# file as ffmpeg reads it. The files and the references are committed, so
# the tests need none of these tools. Run from anywhere:
#   sh tests/data/corpus/make-corpus.sh
# Needs (Debian): ffmpeg, gstreamer1.0-tools, gstreamer1.0-plugins-base,
# -good, -bad, -ugly, gstreamer1.0-libav, mencoder, python3.
#
# NAME.ref holds, for NAME:
#   stream video|audio CODEC BYTES CRC32   what `ffmpeg -c copy` writes of
#                                          the stream as a raw elementary stream
#   packet video|audio SIZE KEY CRC32      each packet as `ffprobe -show_packets
#                                          -show_data_hash CRC32` lists it
#                                          (KEY: K key, _ not)
# Files listed in not-ours.txt hold video the library does not cut (MPEG-1
# and MPEG-2 video): they have no reference.
set -eu
cd "$(dirname "$0")"
rm -f ./*.vob ./*.mpg ./*.avi ./*.ref

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
gst() { gst-launch-1.0 -q "$@" >/dev/null; }

# A moving test picture of 2 seconds at 25 frames a second, with a tone.
PIC="-f lavfi -i testsrc2=size=160x120:rate=25"
TONE="-f lavfi -i sine=frequency=440:sample_rate=8000"
TONE2="-f lavfi -i sine=frequency=660:sample_rate=8000"
H264="-c:v libx264 -pix_fmt yuv420p -g 25 -b:v 100k"
MPEG4="-c:v mpeg4 -g 25 -b:v 100k"
MJPEG="-c:v mjpeg -q:v 12 -r 10"

# ---- ffmpeg: program streams (default stream ids: H.264 on 0xE2) ----------
ff $PIC $TONE -t 2 $H264 -c:a mp2 -ar 32000 -b:a 64k -f vob ff-vob-h264-mp2.vob
ff $PIC $TONE -t 2 $MPEG4 -c:a mp2 -ar 32000 -b:a 64k -f vob ff-vob-mpeg4-mp2.vob
ff $PIC $TONE -t 2 $H264 -c:a mp2 -ar 48000 -b:a 64k -f dvd ff-dvd-h264-mp2.vob
ff $PIC $TONE -t 2 $MPEG4 -c:a mp2 -ar 48000 -b:a 64k -f dvd ff-dvd-mpeg4-mp2.vob
# Two audio streams (0xC0 and 0xC1): the first is the one cut; the last
# pack holds only a packet of the second.
ff $PIC $TONE $TONE2 -t 1 -map 0 -map 1 -map 2 $H264 -c:a mp2 -ar 32000 -b:a 64k -f vob ff-vob-two-audio-h264.vob
# MPEG-1 system streams: 12-byte pack headers, MPEG-1 packet headers.
ff $PIC $TONE -t 1 $H264 -c:a mp2 -ar 32000 -b:a 64k -f mpeg ff-mpeg1-h264-mp2.mpg
ff $PIC $TONE -t 1 $MPEG4 -c:a mp2 -ar 32000 -b:a 64k -f mpeg ff-mpeg1-mpeg4-mp2.mpg
# Video the library does not cut: it must only not crash or hang, and show
# the frames' codec as not recognised.
ff $PIC $TONE -t 0.5 -c:v mpeg2video -b:v 200k -c:a mp2 -ar 32000 -f vob ff-vob-mpeg2-mp2.vob
ff $PIC $TONE -t 0.5 -c:v mpeg1video -b:v 200k -c:a mp2 -ar 32000 -f mpeg ff-mpeg1-mp2.mpg

# ---- ffmpeg: AVI ---------------------------------------------------------
ff $PIC $TONE -t 2 $H264 -c:a pcm_s16le ff-avi-h264-pcm.avi
ff $PIC $TONE -t 2 $H264 -c:a pcm_alaw ff-avi-h264-alaw.avi
ff $PIC $TONE -t 2 $MPEG4 -c:a pcm_mulaw ff-avi-mpeg4-mulaw.avi
ff $PIC $TONE -t 2 $MPEG4 -c:a pcm_s16le ff-avi-mpeg4-pcm.avi
ff $PIC $TONE -t 2 $MJPEG -c:a pcm_alaw ff-avi-mjpeg-alaw.avi
ff $PIC $TONE -t 2 $MJPEG -c:a pcm_mulaw ff-avi-mjpeg-mulaw.avi
# The audio stream first: its chunks are "00wb", the video's "01dc".
ff $PIC $TONE -t 2 -map 1:a -map 0:v $MPEG4 -c:a pcm_alaw ff-avi-audio-first-mpeg4.avi
ff $PIC $TONE -t 2 -map 1:a -map 0:v $H264 -c:a pcm_mulaw ff-avi-audio-first-h264.avi
# Dropped frames: every third picture kept with its time, so the muxer
# writes an empty "00dc" chunk for each picture left out.
GAPS="-vf select=not(mod(n\\,3)) -fps_mode passthrough"
ff $PIC $TONE -t 2 $GAPS $H264 -c:a pcm_alaw ff-avi-gaps-h264.avi
ff $PIC $TONE -t 2 $GAPS $MPEG4 -c:a pcm_mulaw ff-avi-gaps-mpeg4.avi
# A second audio stream ("02wb" chunks) besides the first.
ff $PIC $TONE -t 2 -map 0:v -map 1:a -map 1:a $H264 -c:a:0 pcm_alaw -c:a:1 pcm_mulaw ff-avi-two-audio-h264.avi
# H.264 under the FourCC avc1: as Annex B, and as length-prefixed NAL units
# (copied from MOV: the parameter sets only in the stream format, or also
# before every key picture).
ff $PIC $TONE -t 1 $H264 -vtag avc1 -c:a pcm_alaw ff-avi-avc1-alaw.avi
ff $PIC $TONE -t 1 $H264 -c:a pcm_alaw -video_track_timescale 25 -f mov avc-source.tmp.mov
ff -i avc-source.tmp.mov -c copy -vtag avc1 ff-avi-avc1-lengths-alaw.avi
ff $PIC $TONE -t 1 $H264 -g 10 -x264-params repeat-headers=1 -c:a pcm_alaw -video_track_timescale 25 \
    -f mov avc-source.tmp.mov
ff -i avc-source.tmp.mov -c copy -vtag avc1 ff-avi-avc1-lengths-inband-alaw.avi
rm -f avc-source.tmp.mov

# ---- GStreamer: mpegpsmux (many packets to a pack) and avimux -----------
VSRC="videotestsrc num-buffers=50 pattern=ball ! video/x-raw,width=160,height=120,framerate=25/1"
ASRC="audiotestsrc num-buffers=25 samplesperbuffer=640 wave=sine"
gst $VSRC ! x264enc bitrate=100 key-int-max=25 ! h264parse ! mpegpsmux name=m ! filesink location=gst-ps-h264-mp2.mpg \
    $ASRC ! audio/x-raw,rate=32000,channels=1 ! avenc_mp2 bitrate=64000 ! mpegaudioparse ! m.
gst $VSRC ! avenc_mpeg4 bitrate=100000 gop-size=25 ! mpeg4videoparse ! mpegpsmux name=m ! filesink location=gst-ps-mpeg4-mp2.mpg \
    $ASRC ! audio/x-raw,rate=32000,channels=1 ! avenc_mp2 bitrate=64000 ! mpegaudioparse ! m.
# Two audio sources: streams 0xC0 and 0xC1, the first is the one cut.
gst $VSRC ! x264enc bitrate=100 key-int-max=25 ! h264parse ! mpegpsmux name=m ! filesink location=gst-ps-two-audio-h264.mpg \
    $ASRC ! audio/x-raw,rate=32000,channels=1 ! avenc_mp2 bitrate=64000 ! mpegaudioparse ! m. \
    $ASRC freq=660 ! audio/x-raw,rate=32000,channels=1 ! avenc_mp2 bitrate=64000 ! mpegaudioparse ! m.
gst $VSRC ! x264enc bitrate=100 key-int-max=25 ! h264parse ! avimux name=m ! filesink location=gst-avi-h264-alaw.avi \
    $ASRC ! audio/x-raw,rate=8000,channels=1 ! alawenc ! m.
gst $VSRC ! avenc_mpeg4 bitrate=100000 gop-size=25 ! mpeg4videoparse ! avimux name=m ! filesink location=gst-avi-mpeg4-mulaw.avi \
    $ASRC ! audio/x-raw,rate=8000,channels=1 ! mulawenc ! m.
gst videotestsrc num-buffers=20 pattern=ball ! video/x-raw,width=160,height=120,framerate=10/1 ! jpegenc quality=30 ! \
    avimux name=m ! filesink location=gst-avi-mjpeg-pcm.avi \
    $ASRC ! audio/x-raw,format=S16LE,rate=8000,channels=1 ! m.

# ---- MEncoder: AVI --------------------------------------------------------
ff $PIC $TONE -t 2 -c:v mjpeg -q:v 3 -c:a pcm_s16le mencoder-source.tmp.avi
mencoder -really-quiet mencoder-source.tmp.avi -ovc lavc -lavcopts vcodec=mpeg4:vbitrate=100:keyint=25 \
    -oac pcm -of avi -o mencoder-mpeg4-pcm.avi >/dev/null 2>&1
mencoder -really-quiet mencoder-source.tmp.avi -ovc x264 -x264encopts bitrate=80:keyint=25 \
    -oac pcm -of avi -o mencoder-h264-pcm.avi >/dev/null 2>&1
mencoder -really-quiet mencoder-source.tmp.avi -ovc lavc -lavcopts vcodec=mjpeg -vf scale=80:60 -ofps 10 \
    -oac pcm -of avi -o mencoder-mjpeg-pcm.avi >/dev/null 2>&1
rm -f mencoder-source.tmp.avi

# ---- references ------------------------------------------------------------
printf '%s\n' ff-vob-mpeg2-mp2.vob ff-mpeg1-mp2.mpg > not-ours.txt
raw() {  # the raw muxer of a codec
  case "$1" in
    h264) echo h264 ;; mpeg4) echo m4v ;; mjpeg) echo mjpeg ;; mp2) echo mp2 ;;
    pcm_s16le) echo s16le ;; pcm_u8) echo u8 ;; pcm_alaw) echo alaw ;; pcm_mulaw) echo mulaw ;;
    *) echo "no raw format for $1" >&2; exit 1 ;;
  esac
}
crc() { python3 -c 'import sys, zlib; d = sys.stdin.buffer.read(); print(len(d), "%08x" % zlib.crc32(d))'; }
for f in *.vob *.mpg *.avi; do
  grep -qx "$f" not-ours.txt && continue
  ref="$f.ref"
  : > "$ref"
  for kind in video audio; do
    sel=$(echo $kind | cut -c1)
    codec=$(ffprobe -v error -select_streams $sel:0 -show_entries stream=codec_name -of csv=p=0 "$f")
    [ -n "$codec" ] || continue
    printf 'stream %s %s %s\n' $kind "$codec" "$(ffmpeg -v error -i "$f" -map 0:$sel:0 -c copy -f "$(raw "$codec")" - | crc)" >> "$ref"
  done
  ffprobe -v error -show_packets -show_data_hash CRC32 -show_entries packet=codec_type,size,flags,data_hash \
      -of csv=p=0 "$f" |
    awk -F, '{ printf "packet %s %s %s %s\n", $1, $2, substr($3, 1, 1) == "K" ? "K" : "_", substr($4, 7) }' >> "$ref"
done
ls -l
