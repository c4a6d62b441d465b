// The order pictures are shown in, for pictures that come in the order they
// are coded: a key that sorts them by presentation. H.264: the picture order
// count (libavcodec's parser reads it from the slice header, with the
// parameter sets it has seen), counted anew from each IDR picture. MPEG-4
// Part 2: a B-VOP is shown before the I- or P-VOP decoded just before it,
// after the one before that. Other codecs are shown as coded.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace media {

class DisplayKey {
 public:
  DisplayKey() = default;
  ~DisplayKey();
  DisplayKey(const DisplayKey&) = delete;
  DisplayKey& operator=(const DisplayKey&) = delete;

  // The key of the next picture (every picture of the stream, in coded
  // order, so that the parser follows the counts).
  int64_t Next(AVCodecID codec, const uint8_t* p, size_t n);

 private:
  AVCodecParserContext* m_parser = nullptr;
  AVCodecContext* m_context = nullptr;
  int64_t m_count = 0;              // pictures keyed
  int64_t m_period = 0;             // H.264: IDR pictures met
  int64_t m_anchors = 0, m_bs = 0;  // MPEG-4: I-, P- and S-VOPs met, B-VOPs since the last
};

}  // namespace media
