// The byte-stream readers of the framesift tool (tools/cli/, tools/media/):
// the PES packets of program-stream bytes and the stamps, rate and audio the
// tool reads from them, an AVI file's header list, MPEG audio cut into
// frames from pieces of any size, the start-code probes of a picture and the
// MPEG-4 VOL and VOP headers, picture rates written by users. Every buffer
// is an exact-size copy, so any read past it is caught; what they hand back
// must lie inside what they were given.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "hosts/core/AudioCodec.h"
#include "hosts/core/AviHeader.h"
#include "hosts/core/PesPackets.h"
#include "hosts/core/ProgramClock.h"
#include "hosts/core/Rate.h"
#include "tools/media/ElementaryStream.h"
#include "tools/media/Mpeg4Vop.h"
#include "tools/media/MpegAudioFramer.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hosts;
  using namespace media;
  if (size < 1) return 0;
  const size_t piece = data[0] % 64 + 1;  // the audio is fed in pieces of this size
  const std::vector<uint8_t> bytes(data + 1, data + size);
  const uint8_t* begin = bytes.data();
  const uint8_t* end = begin + bytes.size();

  ForEachPes(begin, bytes.size(), [&](uint8_t id, const uint8_t* p, size_t n, int64_t pts, int64_t dts) {
    Check(id >= 0xC0 && id <= 0xEF && p >= begin && n > 0 && p + n <= end);
    Check((pts == kNoStamp) == (dts == kNoStamp) && (pts == kNoStamp || (pts >= 0 && pts < (int64_t{1} << 33))));
  });

  MpegAudioFramer framer;
  size_t fed = 0, cut = 0;
  const auto frame = [&](const uint8_t* p, size_t n, int64_t, int samples) {
    MpegAudioHeader h;
    Check(MpegAudioHeader::Parse(p, n, &h) && h.length == n && samples == h.samples);
    cut += n;
  };
  for (size_t at = 0; at < bytes.size(); at += piece) {
    const size_t n = std::min(piece, bytes.size() - at);
    const std::vector<uint8_t> part(begin + at, begin + at + n);
    framer.Feed(part.data(), part.size(), at ? kNoStamp : 0, frame);
    fed += n;
  }
  framer.Flush(frame);
  Check(cut <= fed);

  const AVCodecID codec = ProbeStartCodes(begin, bytes.size());
  for (AVCodecID c : {AV_CODEC_ID_H264, AV_CODEC_ID_MPEG4, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MJPEG, codec}) {
    IsKeyPicture(c, begin, bytes.size(), data[0] & 1);
    const std::vector<uint8_t> headers = CodecHeaders(c, begin, bytes.size());
    Check(headers.size() <= 2 * bytes.size() + 4);
  }

  Mpeg4Vop vops;
  vops.Headers(begin, bytes.size());
  vops.NotCoded(begin, bytes.size());

  // The tool's reading: the bytes as a video pack and as audio payload of a
  // program stream, and as the head of an AVI file.
  hosts::ProgramClock clock;
  FSX_FrameInfo video{};
  video.MediaType = FSX_MEDIA_VIDEO;
  video.StreamType = 7;
  video.FrameStart = begin;
  video.FrameLength = static_cast<uint32_t>(bytes.size());
  FSX_FrameInfo audio = video;
  audio.MediaType = FSX_MEDIA_AUDIO;
  audio.Payload = begin;
  audio.PayloadLength = video.FrameLength;
  for (int i = 0; i < 3; ++i) {
    clock.Observe(video);
    clock.Observe(audio);
  }
  const hosts::Rate rate = clock.PictureRate();
  Check(!rate.Known() || (rate.Num() > 0 && rate.Den() > 0));
  if (clock.Started())
    Check(clock.FirstSeconds() && clock.LastSeconds() && *clock.FirstSeconds() <= *clock.LastSeconds());
  if (const std::optional<hosts::AviHeader> avi = hosts::AviHeader::Parse(begin, bytes.size())) {
    if (const hosts::AviVideoStream* v = avi->Video()) Check(v->handler.size() == 4);
  }
  for (const char* name : {"mp2", "mp3", "alaw"}) hosts::AudioCodec::Named(name)->Fits(begin, bytes.size(), nullptr);
  const std::string text(reinterpret_cast<const char*>(begin), std::min<size_t>(bytes.size(), 24));
  if (const std::optional<hosts::Rate> r = hosts::Rate::Parse(text)) {
    Check(r->Known());
    r->MicrosecondsAt(int64_t{1} << 40);
  }
  return 0;
}
