// Decodes key pictures one at a time (libavcodec) and scales them to RGB
// (libswscale), for snapshot and sheet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "tools/media/Image.h"

struct SwsContext;

namespace media {

// A decoder of the codec, one thread (pictures come one at a time), with
// the error detection flags given; null when libavcodec has none.
AVCodecContext* OpenDecoder(AVCodecID codec, int errorRecognition = 0);

// The decoded frame in RGB, scaled to width (0: its own size; the height
// follows the picture's shape, to an even number of rows), through the
// scaler *scale keeps for the next call; false when it cannot be scaled.
bool ScaleToImage(const AVFrame* frame, int width, SwsContext** scale, Image* out);

class PictureDecoder {
 public:
  PictureDecoder() = default;
  ~PictureDecoder();
  PictureDecoder(const PictureDecoder&) = delete;
  PictureDecoder& operator=(const PictureDecoder&) = delete;

  // Decodes a key picture on its own, scaled to width (0: its own size; the
  // height follows the picture's shape). An H.264 or MPEG-4 picture without
  // its codec headers gets the last ones seen. False when it does not decode.
  bool Decode(AVCodecID codec, const uint8_t* p, size_t n, int width, Image* out);
  // Keeps the codec headers of a picture not decoded, for the next Decode.
  void Remember(AVCodecID codec, const uint8_t* p, size_t n);

 private:
  bool Open(AVCodecID codec);
  AVCodecID m_codec = AV_CODEC_ID_NONE, m_headersOf = AV_CODEC_ID_NONE;
  AVCodecContext* m_context = nullptr;
  AVPacket* m_packet = nullptr;
  AVFrame* m_frame = nullptr;
  SwsContext* m_scale = nullptr;
  std::vector<uint8_t> m_headers, m_bytes;
};

}  // namespace media
