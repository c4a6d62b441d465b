/*
 * Walks the nested RIFF chunks of an AVI file down to its stream lists and keeps the first video
 * and the first audio stream it can read. Parse descends from the file body to hdrl and to each
 * strl inside it; Stream turns one strl into a record. Strings and set-up bytes are copied, so the
 * result does not depend on the caller's buffer afterwards.
 */
#include "hosts/core/AviHeader.h"

#include <cstring>

#include "hosts/core/Format.h"

namespace hosts {

namespace {

// The top byte is widened before its shift, which could reach the sign bit of an int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
bool Is(const uint8_t* p, const char* id) { return !std::memcmp(p, id, 4); }

constexpr size_t kBitmapHeader = 40;  // the video stream format's fixed part

// Unprintable bytes become dots: a numeric code of 1, stored as 01 00 00 00, reads as four dots.
std::string Code(const uint8_t* p) {
  std::string s(reinterpret_cast<const char*>(p), 4);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '.';
  return s;
}

// Calls chunk(id, data, size) for each chunk of the list body [p, p + n);
// a chunk that runs past the body is cut at its end.
template <typename F>
void ForEachChunk(const uint8_t* p, size_t n, F&& chunk) {
  size_t at = 0;
  while (at + 8 <= n) {
    const size_t size = Le32(p + at + 4);
    const size_t have = n - at - 8;
    chunk(p + at, p + at + 8, size < have ? size : have);
    // Stopping at a chunk that reaches the end keeps at within n, so n - at cannot wrap.
    if (size >= have) break;
    // Chunks are padded to an even length: one of size 5 at 0 puts the next at 14.
    at += 8 + size + (size & 1);
  }
}

}  // namespace

std::optional<AviHeader> AviHeader::Parse(const uint8_t* p, size_t n) {
  if (!IsAviFile(p, n)) return std::nullopt;
  AviHeader h;
  ForEachChunk(p + 12, n - 12, [&](const uint8_t* id, const uint8_t* data, size_t size) {
    // The size is tested before the list type, which takes the first 4 bytes of the body.
    if (!Is(id, "LIST") || size < 4 || !Is(data, "hdrl")) return;
    ForEachChunk(data + 4, size - 4, [&](const uint8_t* sid, const uint8_t* sdata, size_t ssize) {
      if (Is(sid, "LIST") && ssize >= 4 && Is(sdata, "strl")) h.Stream(sdata + 4, ssize - 4);
    });
  });
  if (!h.m_video && !h.m_audio) return std::nullopt;
  return h;
}

void AviHeader::Stream(const uint8_t* p, size_t n) {
  const uint8_t* strh = nullptr;
  const uint8_t* strf = nullptr;
  size_t strhSize = 0, strfSize = 0;
  ForEachChunk(p, n, [&](const uint8_t* id, const uint8_t* data, size_t size) {
    if (Is(id, "strh") && !strh) strh = data, strhSize = size;
    if (Is(id, "strf") && !strf) strf = data, strfSize = size;
  });
  // The length field, the furthest one read, ends at byte 36.
  if (!strh || strhSize < 36) return;
  if (Is(strh, "vids") && !m_video) {
    AviVideoStream v;
    v.handler = Code(strh + 4);
    const uint32_t scale = Le32(strh + 20), rate = Le32(strh + 24);
    v.rate = Rate(rate, scale);
    v.length = Le32(strh + 32);
    // A video stream without a usable format is still kept, with compression and extra empty; an
    // audio stream needs its format.
    if (strf && strfSize >= 20) v.compression = Code(strf + 16);
    if (strf && strfSize > kBitmapHeader) v.extra.assign(strf + kBitmapHeader, strf + strfSize);
    m_video = v;
  } else if (Is(strh, "auds") && !m_audio && strf && strfSize >= 16) {
    AviAudioStream a;
    a.formatTag = Le16(strf);
    a.channels = Le16(strf + 2);
    a.sampleRate = Le32(strf + 4);
    a.bytesPerSecond = Le32(strf + 8);
    a.blockAlign = Le16(strf + 12);
    a.bitsPerSample = Le16(strf + 14);
    // WAVE_FORMAT_EXTENSIBLE: the format is the first two bytes of the
    // SubFormat GUID after cbSize, wValidBitsPerSample and dwChannelMask.
    const unsigned tag = a.formatTag == 0xFFFE && strfSize >= 40 ? Le16(strf + 24) : a.formatTag;
    // For an extensible format only this lookup uses the inner tag; formatTag keeps 0xFFFE.
    a.codec = AudioCodec::OfWaveFormat(tag, a.bitsPerSample);
    m_audio = a;
  }
}

}  // namespace hosts
