// Decodes every picture of a recording in the order it is coded
// (libavcodec, one thread, so that each error belongs to its picture) and
// tells which do not decode: a picture fails when libavcodec returns an
// error for its packet, or marks the frame decoded from it corrupt or in
// error, with error detection for CRCs, the bitstream and buffers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "hosts/report/Summary.h"
#include "tools/media/Packets.h"

namespace media {

class DecodeCheck {
 public:
  // fail: called for each picture that fails, as soon as it is known (a
  // few pictures after it was sent, in the order the decoder gives them).
  explicit DecodeCheck(std::function<void(const hosts::Problem&)> fail) : m_fail(std::move(fail)) {}
  ~DecodeCheck();
  DecodeCheck(const DecodeCheck&) = delete;
  DecodeCheck& operator=(const DecodeCheck&) = delete;

  // text: the picture's time as the tool shows it.
  void Picture(const Picture& p, const std::string& text);
  // The pictures still in the decoder.
  void Finish();
  uint64_t Decoded() const { return m_decoded; }

 private:
  struct Sent {
    uint64_t offset;
    uint32_t length;
    std::string text;
  };
  bool Open(AVCodecID codec);
  void Receive();
  void Fail(int64_t tag, const std::string& why);

  AVCodecID m_codec = AV_CODEC_ID_NONE;
  AVCodecContext* m_context = nullptr;
  AVPacket* m_packet = nullptr;
  AVFrame* m_frame = nullptr;
  int64_t m_next = 0;              // tag of the next picture sent (its packet's pts)
  std::map<int64_t, Sent> m_sent;  // pictures not yet come out of the decoder
  std::function<void(const hosts::Problem&)> m_fail;
  uint64_t m_decoded = 0;
};

}  // namespace media
