#include "gst/ProgramStreamProbe.h"

namespace fsxgst {
namespace {

bool StartCode(const uint8_t* p, size_t size, size_t at) {
  return at + 4 <= size && p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1;
}

// Where the payload of the PES packet at 'at' begins (MPEG-2 or MPEG-1
// header), or 0 when its header does not fit.
size_t PayloadOf(const uint8_t* p, size_t size, size_t at, size_t end) {
  size_t h = at + 6;
  if (h < end && (p[h] & 0xC0) == 0x80) {  // MPEG-2: flags, header data length
    if (h + 3 > end) return 0;
    return h + 3 + p[h + 2] <= end ? h + 3 + p[h + 2] : 0;
  }
  // MPEG-1: stuffing, buffer size, then PTS (and DTS) or 0x0F.
  while (h < end && p[h] == 0xFF) ++h;
  if (h < end && (p[h] & 0xC0) == 0x40) h += 2;
  if (h >= end) return 0;
  if ((p[h] & 0xF0) == 0x20)
    h += 5;
  else if ((p[h] & 0xF0) == 0x30)
    h += 10;
  else if (p[h] == 0x0F)
    h += 1;
  else
    return 0;
  (void)size;
  return h <= end ? h : 0;
}

}  // namespace

bool ProgramStreamProbe::OpensAsH264OrMpeg4(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < 2 && i < n && p[i] == 0 && !(i + 2 < n && p[i + 1] == 0 && p[i + 2] == 1)) ++i;  // a leading zero byte
  if (!StartCode(p, n, i)) return false;
  const uint8_t code = p[i + 3];
  // H.264: a NAL header with the forbidden bit clear that opens a stream: an
  // access unit delimiter, parameter sets, SEI or an IDR slice.
  if (!(code & 0x80)) {
    const uint8_t type = code & 0x1F;
    if (type == 5 || type == 6 || type == 7 || type == 8 || type == 9) return true;
  }
  // MPEG-4 Part 2: visual object sequence, visual object, video object layer.
  if (code == 0xB0 || code == 0xB5 || (code >= 0x20 && code <= 0x2F)) return true;
  // A video object start followed by its layer.
  if (code <= 0x1F)
    for (size_t j = i + 4; j + 4 <= n && j < i + 12; ++j)
      if (StartCode(p, n, j) && p[j + 3] >= 0x20 && p[j + 3] <= 0x2F) return true;
  return false;
}

ProgramStreamProbe::Answer ProgramStreamProbe::Probe(const uint8_t* p, size_t size) {
  if (!p || !StartCode(p, size, 0) || p[3] != 0xBA) return Answer::NotOurs;
  size_t at = 0;
  for (unsigned n = 0; n < kMaxPackets; ++n) {
    if (!StartCode(p, size, at)) return at + 4 > size ? Answer::Unsure : Answer::NotOurs;
    const uint8_t id = p[at + 3];
    if (id == 0xB9) return Answer::NotOurs;  // the end before any video
    if (id == 0xBA) {
      if (at + 5 > size) return Answer::Unsure;
      if ((p[at + 4] & 0xC0) == 0x40) {  // MPEG-2 pack header: 14 bytes and stuffing
        if (at + 14 > size) return Answer::Unsure;
        at += 14 + (p[at + 13] & 7);
      } else if ((p[at + 4] & 0xF0) == 0x20) {  // MPEG-1: 12 bytes
        at += 12;
      } else {
        return Answer::NotOurs;
      }
      continue;
    }
    if (id < 0xB9) return Answer::NotOurs;  // no system-layer start code
    if (at + 6 > size) return Answer::Unsure;
    const size_t end = at + 6 + (static_cast<size_t>(p[at + 4]) << 8 | p[at + 5]);
    if (id == 0xBC) return Answer::NotOurs;  // a program stream map
    if (id >= 0xE0 && id <= 0xEF) {
      if (end > size) return Answer::Unsure;
      const size_t payload = PayloadOf(p, size, at, end);
      if (!payload) return Answer::NotOurs;
      return OpensAsH264OrMpeg4(p + payload, end - payload) ? Answer::Ours : Answer::NotOurs;
    }
    at = end;
  }
  return Answer::NotOurs;
}

}  // namespace fsxgst
