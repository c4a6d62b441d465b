// The MPEG program stream layout (MPEG-2 program streams and MPEG-1 system
// streams): packs opened by the pack start code 00 00 01 BA and a pack
// header, each holding packets behind 00 00 01 and a stream id (BB and up),
// each packet's 16-bit big-endian length at bytes 4-5 counting the bytes
// after it. The packets' headers: layouts/PesHeader.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layouts/ByteReader.h"

namespace fsx::ps {

// The byte after 00 00 01.
struct Id {
  static constexpr uint8_t End = 0xB9;   // program end
  static constexpr uint8_t Pack = 0xBA;  // pack start
  static constexpr uint8_t SystemHeader = 0xBB;
  static constexpr uint8_t StreamMap = 0xBC;
  static constexpr uint8_t Private1 = 0xBD;
  static constexpr uint8_t Padding = 0xBE;
  static constexpr uint8_t Private2 = 0xBF;
  static constexpr uint8_t FirstAudio = 0xC0, LastAudio = 0xDF;
  static constexpr uint8_t FirstVideo = 0xE0, LastVideo = 0xEF;
};
inline constexpr uint32_t kPackCode = 0x00000100u | Id::Pack;
inline constexpr uint32_t kEndCode = 0x00000100u | Id::End;

inline constexpr size_t kPacketFixed = 6;  // start code and length field

constexpr bool IsAudioStream(uint8_t id) { return id >= Id::FirstAudio && id <= Id::LastAudio; }
constexpr bool IsVideoStream(uint8_t id) { return (id & 0xF0) == Id::FirstVideo; }
// Audio and video streams: their packets have a header to check (PesHeader).
constexpr bool HasPesHeader(uint8_t id) { return id >= Id::FirstAudio && id <= Id::LastVideo; }
// A system header or a stream map: what makes a pack a key frame's.
constexpr bool IsKeyInfo(uint8_t id) { return id == Id::SystemHeader || id == Id::StreamMap; }
// Whether a pack header whose first byte (after its start code) is b is
// MPEG-1's (0010 xxxx; MPEG-2's is 01xx xxxx).
constexpr bool IsMpeg1Pack(uint8_t b) { return (b & 0xF0) == 0x20; }
// Whether b at 'at' holds a packet, pack or program end start code (00 00 01
// and an id from B9 on).
inline bool IsPacketStart(const ByteReader& b, size_t at) {
  return b.Has(at, 4) && b.U8(at) == 0 && b.U8(at + 1) == 0 && b.U8(at + 2) == 1 && b.U8(at + 3) >= Id::End;
}
// The length of a pack header from its first byte after the start code:
// 8 for MPEG-1, 10 and the stuffing bytes (byte 9, low 3 bits) for MPEG-2;
// 0 where h is too short to tell.
inline size_t PackHeaderLength(const ByteReader& h) {
  if (h.Has(0, 8) && IsMpeg1Pack(h.U8(0))) return 8;
  if (h.Has(0, 10)) return 10u + (h.U8(9) & 7u);
  return 0;
}

}  // namespace fsx::ps
