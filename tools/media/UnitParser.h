// libavcodec's parser of a video codec, which cuts a byte stream into
// pictures; the time stamps given with a piece of the stream (a PES
// packet's) go to the first unit that begins in that piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace media {

class UnitParser {
 public:
  struct Unit {
    const uint8_t* data;  // valid during the call only
    size_t size;
    int64_t pts, dts;  // AV_NOPTS_VALUE: not the first unit to begin in a piece with stamps
    int64_t tag;       // the tag of the bytes the unit began in
    bool key;          // as the parser judges it
    int pictureType;   // AV_PICTURE_TYPE_I, _P, _B, ... where the parser tells
    int order;         // H.264: the picture order count (presentation order since the last IDR)
  };
  using Sink = std::function<void(const Unit&)>;

  explicit UnitParser(AVCodecID codec);
  ~UnitParser();
  UnitParser(const UnitParser&) = delete;
  UnitParser& operator=(const UnitParser&) = delete;

  // False when libavcodec has no parser for the codec.
  bool Usable() const { return m_parser && m_context; }
  // Bytes of the stream, with the time stamps that apply to the first unit
  // beginning in them and a tag that comes back with that unit.
  void Feed(const uint8_t* p, size_t n, int64_t pts, int64_t dts, int64_t tag, const Sink& sink);
  // The end of the stream: the last unit.
  void Flush(const Sink& sink);

  // µs a picture lasts, as the stream's headers tell (0 when they do not).
  int64_t FrameInterval() const;

  // The picture size a picture's headers give; 0 x 0 when they give none.
  static void PictureSize(AVCodecID codec, const uint8_t* p, size_t n, int* width, int* height);

 private:
  void Parse(const uint8_t* p, size_t n, const Sink& sink);
  struct Piece {
    int64_t offset;  // in the bytes fed
    int64_t tag, pts, dts;
    bool taken;  // a unit began in it already
  };
  // The piece the unit beginning at offset began in; older ones are done.
  Piece* PieceAt(int64_t offset);

  AVCodecID m_codec;
  AVCodecParserContext* m_parser = nullptr;
  AVCodecContext* m_context = nullptr;
  int64_t m_fed = 0;           // bytes fed so far
  std::deque<Piece> m_pieces;  // of each Feed
  // The bytes of the last Feed with the zeroed padding libavcodec's parsers
  // may read past the end (a frame's payload ends where the host's buffer
  // may end).
  std::vector<uint8_t> m_padded;
};

}  // namespace media
