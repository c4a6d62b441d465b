// The byte-stream readers of the framesift tool's remux (tools/media/): the
// PES packets of program-stream bytes, MPEG audio cut into frames from
// pieces of any size, and the start-code probes of a picture. Every buffer
// is an exact-size copy, so any read past it is caught; what they hand back
// must lie inside what they were given.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ElementaryStream.h"
#include "MpegAudioFramer.h"
#include "PesPackets.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cli::media;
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
    Check(ParseMpegAudioHeader(p, n, &h) && h.length == n && samples == h.samples);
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
  return 0;
}
