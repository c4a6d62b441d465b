// libavcodec's parser of a codec, which cuts a byte stream into pictures
// (video) or frames (MPEG audio) and carries the time stamps given with the
// bytes to the unit that begins in them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace cli::media {

class UnitParser {
 public:
  struct Unit {
    const uint8_t* data;  // valid during the call only
    size_t size;
    int64_t pts;          // AV_NOPTS_VALUE: none came with its bytes
    int64_t tag;          // the tag of the bytes the unit began in
    bool key;             // as the parser judges it
    int samples;          // audio: samples in the frame, 0 when not known
  };
  using Sink = std::function<void(const Unit&)>;

  explicit UnitParser(AVCodecID codec);
  ~UnitParser();
  UnitParser(const UnitParser&) = delete;
  UnitParser& operator=(const UnitParser&) = delete;

  // False when libavcodec has no parser for the codec.
  bool Usable() const { return m_parser && m_context; }
  // Bytes of the stream, with the time stamp that applies to the first unit
  // beginning in them and a tag that comes back with that unit.
  void Feed(const uint8_t* p, size_t n, int64_t pts, int64_t tag, const Sink& sink);
  // The end of the stream: the last unit.
  void Flush(const Sink& sink);

  // The picture size a picture's headers give; 0 x 0 when they give none.
  static void PictureSize(AVCodecID codec, const uint8_t* p, size_t n, int* width, int* height);

 private:
  void Parse(const uint8_t* p, size_t n, int64_t pts, int64_t tag, const Sink& sink);
  int64_t TagAt(int64_t offset);

  AVCodecParserContext* m_parser = nullptr;
  AVCodecContext* m_context = nullptr;
  int64_t m_fed = 0;                                 // bytes fed so far
  std::deque<std::pair<int64_t, int64_t>> m_tags;    // (offset in the bytes fed, tag) of each Feed
};

}  // namespace cli::media
