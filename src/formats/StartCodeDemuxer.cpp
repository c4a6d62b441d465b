#include "formats/StartCodeDemuxer.h"

#include <algorithm>
#include <cstring>

#include "base/Platform.h"
#include "layouts/ByteLoads.h"
#include "layouts/PackedDate.h"
#include "layouts/RecordCodes.h"

namespace fsx {

namespace {

// Key frames of these sizes keep scan code 0 (interlaced); any other size
// with scan code 0 is reported as progressive (2).
bool KeepsScanZero(uint32_t w, uint32_t h) { return (w == 704 || w == 352) && (h == 576 || h == 480); }

// A malformed auxiliary frame has no payload to cut.
bool HasNoPayloadToCut(const FSX_FrameInfo* f) {
  return f && f->MediaType == FSX_MEDIA_AUX && (f->ErrorFlags & FSX_ERR_MALFORMED);
}

}  // namespace

// These recorders write years from 2020 on 16 years ahead.
void StartCodeDemuxer::SetDate(FSX_FrameInfo* f, uint32_t packed) {
  const PackedDate p = PackedDate::Unpack(packed);
  os::DateFields d;
  d.second = p.second;
  d.minute = p.minute;
  d.hour = p.hour;
  d.day = p.day;
  d.month = p.month;
  d.year = p.year;
  if (d.year >= 2020) d.year -= 16;
  f->Year = static_cast<uint16_t>(d.year);
  f->Month = static_cast<uint16_t>(d.month);
  f->Day = static_cast<uint16_t>(d.day);
  f->Hour = static_cast<uint16_t>(d.hour);
  f->Minute = static_cast<uint16_t>(d.minute);
  f->Second = static_cast<uint16_t>(d.second);
  if (!m_dateValid || packed != m_datePacked) {
    int64_t t = 0;
    m_dateTimestamp = m_calendar.MakeTime(d, -1, &t) ? static_cast<int32_t>(static_cast<uint32_t>(t)) : 0;
    m_datePacked = packed;
    m_dateValid = true;
  }
  f->Timestamp = m_dateTimestamp;
}

size_t StartCodeDemuxer::FindStartCode(const uint8_t* p, size_t n) {
  if (n < 4) return n;
  // A start code at i has its 0x01 at i + 2; look for those bytes only.
  size_t k = 2;
  while (k + 1 < n) {
    const void* q = std::memchr(p + k, 0x01, n - 1 - k);
    if (!q) break;
    k = static_cast<size_t>(static_cast<const uint8_t*>(q) - p);
    if (p[k - 1] == 0 && p[k - 2] == 0 && IsCodeByte(p[k + 1])) return k - 2;
    ++k;
  }
  return n;
}

size_t StartCodeDemuxer::FindSync(const uint8_t* p, size_t n, uint32_t* acc) const {
  // The first bytes complete the accumulator carried in.
  uint32_t a = *acc;
  size_t i = 0;
  for (; i < n && i < 3; ++i) {
    a = (a << 8) | p[i];
    if (IsStartCode(a)) {
      *acc = a;
      return i + 1;
    }
  }
  if (n < 4) {
    *acc = a;
    return 0;
  }
  // From the fourth byte on the accumulator is the 4 bytes ending there.
  size_t at = FindStartCode(p, n);
  if (at < n) {
    *acc = LoadBe32(p + at);
    return at + 4;
  }
  *acc = LoadBe32(p + n - 4);
  return 0;
}

Parse StartCodeDemuxer::ParseHeader(const HeaderBytes& in, HeaderAnswer* out) {
  const uint8_t code = static_cast<uint8_t>(in.sync & 0xFF);
  switch (code) {
    case 0xFB:
    case 0xFD:
    case 0xFE: return ParseKeyFrame(code, in, out);
    case 0xFA:
    case 0xFC: return ParsePredictedFrame(code, in, out);
    case 0xF0: return ParseAudioFrame(in, out);
    case 0xF1: return ParseAuxFrame(in, out);
    default: return Parse::Reject;
  }
}

// The header bytes after the start code: h[0] is the frame's byte 4.
void StartCodeDemuxer::PlaceFrame(FSX_FrameInfo* f, const uint8_t* at, uint32_t header, uint32_t length,
                                  HeaderAnswer* out) {
  // The header bytes after the start code are at `at`; the payload follows
  // them.
  f->FrameStart = at - 4;
  f->Payload = at + header;
  f->PayloadLength = length;
  f->FrameLength = length + 4 + header;
  out->header = header;
  out->needed = length;
}

Parse StartCodeDemuxer::ParseKeyFrame(uint8_t code, const HeaderBytes& in, HeaderAnswer* out) {
  const ByteReader h = in.Reader();
  if (!h.Has(0, 12)) return Parse::NeedMore;
  FSX_FrameInfo* f = AcquireFrame(false);
  if (!f) return Parse::NeedMore;
  f->CodecVariant = h.U8(0) & 0x0F;
  f->FrameRate = h.U8(1) & 0x1F;
  f->ScanMode = h.U8(1) >> 5;
  f->Width = static_cast<uint16_t>(h.U8(2) * 8);
  f->Height = static_cast<uint16_t>(h.U8(3) * 8);
  if (f->ScanMode == 0 && !KeepsScanZero(f->Width, f->Height)) f->ScanMode = 2;
  SetDate(f, h.Le32(4));
  f->StreamType = StreamType::StartCode;
  f->MediaType = FSX_MEDIA_VIDEO;
  f->SubType = SubType::Key;
  f->Codec = code == 0xFD ? Codec::H264 : code == 0xFB ? Codec::Mpeg4 : Codec::Jpeg;
  const uint32_t length = h.Le24(8);
  PlaceFrame(f, in.at, 12, length, out);
  f->FrameNumber = NextFrameNumber();
  if (f->Codec == Codec::H264 && f->CodecVariant == 2) f->ScanMode = 1;
  return Parse::Frame;
}

Parse StartCodeDemuxer::ParsePredictedFrame(uint8_t code, const HeaderBytes& in, HeaderAnswer* out) {
  const ByteReader h = in.Reader();
  if (!h.Has(0, 4)) return Parse::NeedMore;
  FSX_FrameInfo* f = AcquireFrame(false);
  if (!f) return Parse::NeedMore;
  f->StreamType = StreamType::StartCode;
  f->MediaType = FSX_MEDIA_VIDEO;
  f->SubType = SubType::Predicted;
  f->Codec = code == 0xFC ? Codec::H264 : Codec::Mpeg4;
  const uint32_t length = h.Le24(0);
  PlaceFrame(f, in.at, 4, length, out);
  f->FrameNumber = NextFrameNumber();
  return Parse::Frame;
}

Parse StartCodeDemuxer::ParseAudioFrame(const HeaderBytes& in, HeaderAnswer* out) {
  const ByteReader h = in.Reader();
  if (!h.Has(0, 4)) return Parse::NeedMore;
  FSX_FrameInfo* f = AcquireFrame(true);
  if (!f) return Parse::NeedMore;
  f->MediaType = FSX_MEDIA_AUDIO;
  f->Codec = h.U8(0);
  f->Channels = 1;
  SetAudioFormat(f, h.U8(1));
  const uint32_t length = h.Le16(2);
  PlaceFrame(f, in.at, 4, length, out);
  return Parse::Frame;
}

Parse StartCodeDemuxer::ParseAuxFrame(const HeaderBytes& in, HeaderAnswer* out) {
  const ByteReader h = in.Reader();
  if (!h.Has(0, 12)) return Parse::NeedMore;
  FSX_FrameInfo* f = AcquireFrame(false);
  if (!f) return Parse::NeedMore;
  f->MediaType = FSX_MEDIA_AUX;
  f->FrameStart = in.at - 4;
  if (h.U8(0) == 8) {
    const uint32_t length = h.Le32(8);
    f->Payload = in.at + 12;
    f->PayloadLength = length;
    // A 32-bit length: keep the sum from wrapping (such a frame is too
    // large for any buffer and is given up by the loop).
    f->FrameLength = length > 0xFFFFFFFFu - 16 ? 0xFFFFFFFFu : length + 16;
    out->header = 12;
    out->needed = std::min(length, m_capacity);
    return Parse::Frame;
  }
  // Malformed: the frame is the start code and 8 more bytes, reported with
  // FrameLength 0; its "payload" is the last 4 of those bytes, so that it
  // never points past what the frame consumed.
  f->ErrorFlags = FSX_ERR_MALFORMED;
  f->FrameLength = 0;
  f->Payload = in.at + 4;
  f->PayloadLength = 4;
  out->header = 4;
  out->needed = 4;
  return Parse::Frame;
}

bool StartCodeDemuxer::CheckEnd() {
  static constexpr uint8_t kLead[3] = {0x00, 0x00, 0x01};
  const ByteReader next = AtHand();
  for (size_t i = 0; i < 4 && i < next.Size(); ++i) {
    const uint8_t b = next.U8(i);
    if (i < 3 ? b != kLead[i] : !IsCodeByte(b)) return false;
  }
  return true;
}

bool StartCodeDemuxer::AcceptSearchedPayload(const uint8_t* payload, uint32_t length, uint32_t searched,
                                             uint32_t* outLength) {
  if (m_errorMode != 2 || !payload || !outLength) return AcceptPayload(payload, length, outLength, 1);
  if (HasNoPayloadToCut(m_current)) return true;
  const uint32_t from = std::min(searched, length);
  const size_t at = FindStartCode(payload + from, length - from);
  if (at >= length - from) return true;
  *outLength = static_cast<uint32_t>(from + at);
  return false;
}

bool StartCodeDemuxer::MayCut(const FSX_FrameInfo& f, const uint8_t* payload) const {
  return !HasNoPayloadToCut(&f) && payload && FindStartCode(payload, f.PayloadLength) < f.PayloadLength;
}

bool StartCodeDemuxer::WaitsForLookAhead(const FSX_FrameInfo& f, const uint8_t* payload) const {
  // Those bytes can only decide whether an embedded start code cuts the
  // payload: without one the frame is whole.
  return m_errorMode != 1 || MayCut(f, payload);
}

bool StartCodeDemuxer::AcceptPayload(const uint8_t* payload, uint32_t length, uint32_t* outLength, int mode) {
  if (HasNoPayloadToCut(m_current)) return true;
  if (mode == 1 && m_errorMode == 0) return true;
  // At completion the loop has placed m_readPos after the frame.
  if (mode == 1 && m_errorMode == 1 && CheckEnd()) return true;
  if (!payload || !outLength) return true;
  size_t at = FindStartCode(payload, length);
  if (at >= length) return true;
  *outLength = static_cast<uint32_t>(at);
  return false;
}

}  // namespace fsx
