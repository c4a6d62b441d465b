#include "formats/JxmfDemuxer.h"

#include <cstring>

#include "base/Platform.h"
#include "demux/SyncScan.h"
#include "formats/Checksums.h"
#include "layouts/ByteLoads.h"
#include "layouts/ByteReader.h"
#include "layouts/JxmfLayout.h"
#include "layouts/PackedDate.h"
#include "layouts/RecordCodes.h"

namespace fsx {

namespace {

using Type = jxmf::Type;
constexpr uint32_t kPictureHeader = jxmf::kPictureHeader;  // tag, CRC-32 of the data, data length

// The check of a 0x88 record's kind over p[0, n); false for a kind that
// checks nothing.
bool CheckValue(uint8_t kind, const uint8_t* p, size_t n, uint32_t* out) {
  if (kind == 2) {
    *out = Crc32(0, p, n);
    return true;
  }
  if (kind == 0) {
    *out = WordSum(p, n);
    return true;
  }
  return false;
}

}  // namespace

size_t JxmfDemuxer::FindSync(const uint8_t* p, size_t n, uint32_t* acc) const { return FindMagic32(p, n, kMagic, acc); }

void JxmfDemuxer::FillTime(uint32_t t) {
  FSX_FrameInfo* f = m_current;
  const PackedDate date = PackedDate::Unpack(t);
  f->Second = date.second;
  f->Minute = date.minute;
  f->Hour = date.hour;
  f->Day = date.day;
  f->Month = date.month;
  f->Year = date.year;
  if (!m_timeValid || m_timeKey != t) {
    os::DateFields d;
    d.year = f->Year;
    d.month = f->Month;
    d.day = f->Day;
    d.hour = f->Hour;
    d.minute = f->Minute;
    d.second = f->Second;
    int64_t v = 0;
    m_timeValue = m_calendar.MakeTime(d, -1, &v) ? ToTimestamp(v) : 0;
    m_timeKey = t;
    m_timeValid = true;
  }
  f->Timestamp = m_timeValue;
  f->StreamType = StreamType::Jxmf;
}

// in.at is byte 4 of the frame (just after the magic); every read goes
// through a reader of the bytes at hand from there, so offset k of the
// frame is view offset k - 4.
Parse JxmfDemuxer::ParseHeader(const HeaderBytes& in, HeaderAnswer* out) {
  m_picture = false;
  if (in.available < 20) return Parse::NeedMore;
  const ByteReader h = in.Reader();
  const uint8_t type = h.U8(0);
  const uint8_t subByte = h.U8(1);
  const bool audio = type == Type::Audio;

  // The header from its magic (the sync mark just before in.at).
  const ByteReader whole(in.at - 4, in.available + 4);
  if (jxmf::HeaderSum(whole) != whole.U8(jxmf::kChecksum)) {
    // Nothing of a header that fails its checksum is trusted: the frame is
    // reported without payload and the search resumes after its magic.
    if (!AcquireFrame(audio)) return Parse::NeedMore;
    m_current->ErrorFlags = FSX_ERR_HEADER_SUM;
    return Parse::Frame;
  }

  const uint32_t ext = h.U8(18);
  if (!h.Has(0, ext + 20)) return Parse::NeedMore;
  const uint32_t sequence = h.Le32(4);
  const uint32_t length = h.Le32(8);
  const uint8_t* frameStart = in.at - 4;
  const uint8_t* payload = in.at + 20 + ext;

  // A length that cannot hold the frame's own header, records and trailer is
  // as untrustworthy as one beyond the buffer: both are given up by the base
  // (lengths 0, FSX_ERR_LENGTH) and the search resumes after the magic.
  const bool tooLarge = length >= m_capacity;
  const bool tooShort = length < kHeaderLength + ext + kTrailerLength;
  const bool picture = !tooLarge && !tooShort && type == Type::Aux && subByte == jxmf::kPictureSubType;

  uint32_t pictureAt = 0, pictureLength = 0;
  if (picture) {
    // A picture frame is judged whole: its picture header must agree with
    // its frame length.
    if (!h.Has(0, length - 4)) return Parse::NeedMore;
    pictureAt = kHeaderLength + ext;  // frame offset of the picture header
    if (h.U8(pictureAt - 4) == 0x88) pictureAt += 8;
    if (pictureAt + kPictureHeader > length - kTrailerLength) return Parse::Reject;
    pictureLength = h.Le32(pictureAt - 4 + 8);
    // The picture data fills the frame up to its trailer.
    if (pictureLength != length - kTrailerLength - pictureAt - kPictureHeader) return Parse::Reject;
  }

  if (!AcquireFrame(audio)) return Parse::NeedMore;
  FSX_FrameInfo* f = m_current;
  FillTime(h.Le32(12));
  f->FrameNumber = sequence;
  f->FrameStart = frameStart;
  f->Payload = payload;
  if (tooLarge || tooShort) {
    f->FrameLength = tooLarge ? length : m_capacity;
    return Parse::Frame;
  }
  f->FrameLength = length;
  out->needed = length - ext - kHeaderLength;
  f->PayloadLength = out->needed;
  m_extLength = ext;

  const uint8_t* records = in.at + 20;
  switch (type) {
    case Type::Audio: ParseAudio(records, ext); break;
    case Type::Aux:
      ParseAux(subByte, sequence);
      if (picture) {
        const uint8_t* header = h.At(pictureAt - 4);
        m_picture = true;
        f->SubType = jxmf::PictureSubType(LoadBe32(header));
        f->Payload = header + kPictureHeader;
        f->PayloadLength = pictureLength;
      }
      break;
    case Type::Kind55:
      f->MediaType = FSX_MEDIA_AUX;
      f->SubType = jxmf::Kind55SubType(subByte);
      break;
    case Type::Predicted:
    case Type::BiPredicted: ParsePredicted(type, sequence, records, ext); break;
    case Type::Key:
    case Type::CadenceKey: ParseKey(type, sequence, records, ext); break;
    default: f->MediaType = FSX_MEDIA_AUX; break;
  }
  out->header = ext + 20;
  return Parse::Frame;
}

void JxmfDemuxer::ParseAudio(const uint8_t* ext, uint32_t n) {
  FSX_FrameInfo* f = m_current;
  const ByteReader r(ext, n);
  f->MediaType = FSX_MEDIA_AUDIO;
  f->Codec = 0;
  size_t i = 0;
  while (i < r.Size()) {
    uint8_t tag = r.U8(i);
    if (tag == 0x83) {
      if (!r.Has(i, 4)) break;
      f->Channels = r.U8(i + 1);
      uint8_t codec = r.U8(i + 2);
      f->Codec = codec == 10 ? Codec::AudioJxmf10 : codec;
      SetAudioFormat(f, r.U8(i + 3));
      i += 4;
    } else if (tag == 0x88) {
      i += 8;
    } else {
      i += 1;
    }
  }
}

void JxmfDemuxer::ParseAux(uint8_t subByte, uint32_t sequence) {
  FSX_FrameInfo* f = m_current;
  f->MediaType = FSX_MEDIA_AUX;
  f->SubType = jxmf::AuxSubType(subByte);
  if (subByte == 5) f->ExtValue2 = sequence;
}

void JxmfDemuxer::ParsePredicted(uint8_t type, uint32_t sequence, const uint8_t* ext, uint32_t n) {
  FSX_FrameInfo* f = m_current;
  if (m_lastSequence == 0) m_lastSequence = sequence;
  // Equal to the last number or one above it (modulo 2^32) is continuous.
  uint32_t step = sequence - m_lastSequence;
  if (step > 1) f->ErrorFlags |= FSX_ERR_SEQUENCE;
  m_lastSequence = sequence;
  f->MediaType = FSX_MEDIA_VIDEO;
  f->SubType = type == Type::Predicted ? SubType::Predicted : SubType::Bidirectional;
  f->Codec = m_lastCodec;
  const ByteReader r(ext, n);
  size_t i = 0;
  while (i < r.Size()) {
    uint8_t tag = r.U8(i);
    if (tag == 0x92 && r.Has(i, 8)) {
      f->ExtValue1 = r.Le16(i + 2);
      f->ExtValue2 = r.Le16(i + 4);
      i += 8;
    } else if (tag == 0x88) {
      i += 8;
    } else {
      break;
    }
  }
}

void JxmfDemuxer::ParseKey(uint8_t type, uint32_t sequence, const uint8_t* ext, uint32_t n) {
  FSX_FrameInfo* f = m_current;
  f->MediaType = FSX_MEDIA_VIDEO;
  m_lastSequence = sequence;
  const ByteReader r(ext, n);

  if (r.Size() > 0 && r.U8(0) == 0x72) {
    f->ExtValue1 = r.U8(1);
    f->ExtValue2 = r.U8(2);
    f->ExtValue3 = r.U8(3);
    size_t len = 4 + size_t{r.U8(3)};
    // A record that runs past the extension area cannot sum right.
    if (!r.Has(0, len)) {
      f->ErrorFlags |= FSX_ERR_RECORD_SUM;
    } else {
      uint32_t s = 0;
      for (size_t k = 0; k < len; ++k) s += r.U8(k);
      if (s & 0xFF) f->ErrorFlags |= FSX_ERR_RECORD_SUM;
    }
  }

  int scan = -1;   // the last scan byte seen; -1: none
  int codec = -1;  // the video codec byte; -1: none
  size_t i = 0;
  while (i < r.Size()) {
    uint8_t tag = r.U8(i);
    size_t len = 0;
    switch (tag) {
      case 0x88:
      case 0x91:
      case 0x82:
      case 0x92: len = 8; break;
      case 0x80:
      case 0x81: len = 4; break;
      case 0xFF: len = 16; break;
      default: break;
    }
    // An unknown tag, or a record cut off by the end of the area.
    if (len == 0 || !r.Has(i, len)) {
      f->ErrorFlags |= FSX_ERR_MALFORMED;
      break;
    }
    switch (tag) {
      case 0x80:
        scan = r.U8(i + 1);
        f->Width = static_cast<uint16_t>(r.U8(i + 2) * 8);
        f->Height = static_cast<uint16_t>(r.U8(i + 3) * 8);
        break;
      case 0x81:
        codec = r.U8(i + 2);
        f->FrameRate = r.U8(i + 3);
        break;
      case 0x82:
        scan = r.U8(i + 1);
        f->Width = r.Le16(i + 4);
        f->Height = r.Le16(i + 6);
        break;
      case 0x92:
        f->ExtValue1 = r.Le16(i + 2);
        f->ExtValue2 = r.Le16(i + 4);
        break;
      case 0xFF:
        f->ExtValue1 = r.U8(i + 1);
        f->Width = r.Le16(i + 2);
        f->Height = r.Le16(i + 4);
        f->FrameRate = r.U8(i + 6);
        f->ExtValue2 = r.U8(i + 7);
        break;
      default: break;
    }
    i += len;
  }

  // Without a scan byte the picture is taken as whole frames (2), as the
  // formats without a scan field report.
  switch (scan) {
    case -1: f->ScanMode = 2; break;
    case 0: f->ScanMode = 2; break;
    case 1: f->ScanMode = 1; break;
    case 2: f->ScanMode = 0; break;
    default: break;
  }
  f->SubType = SubType::Key;

  if (type == Type::Key) {
    // Without a codec record the codec is not recognised (5, variant 15).
    switch (codec) {
      case 1:
        f->Codec = Codec::Mpeg4;
        f->CodecVariant = 0;
        break;
      case 2:
        f->Codec = Codec::Vendor;
        f->CodecVariant = 2;
        break;
      case 5:
        f->Codec = Codec::Jpeg;
        f->CodecVariant = 5;
        break;
      case 8:
        f->Codec = Codec::H264;
        f->CodecVariant = 1;
        break;
      default:
        f->Codec = Codec::Unknown;
        f->CodecVariant = 15;
        break;
    }
  } else {
    // Cadence: a key frame after every picture-size change and then every
    // (2 x frame rate)-th frame; the frames between are predicted.
    f->Codec = Codec::Jpeg;
    if (f->Width != m_cadenceWidth || f->Height != m_cadenceHeight) {
      m_cadenceCount = 0;
      m_cadenceWidth = f->Width;
      m_cadenceHeight = f->Height;
    }
    if (f->FrameRate == 0) f->FrameRate = 25;
    f->SubType = m_cadenceCount % (2u * f->FrameRate) == 0 ? SubType::Key : SubType::Predicted;
    ++m_cadenceCount;
  }
  m_lastCodec = f->Codec;
  if (f->Codec == Codec::Mpeg4 || f->Codec == Codec::Vendor) f->ScanMode = 2;
}

bool JxmfDemuxer::AcceptPayload(const uint8_t* payload, uint32_t length, uint32_t* outLength, int) {
  if (!payload || length == 0 || !outLength) return false;
  *outLength = length;
  return true;
}

int JxmfDemuxer::Verify(FSX_FrameInfo* f) {
  if (!f) return 0;
  // Every frame parsed as a picture gets the picture check, whatever its tag:
  // its Payload is the picture data, without the trailer the payload check
  // would take off.
  if (m_picture)
    CheckPicture(f);
  else
    CheckPayload(f);
  return 0;
}

// The records sit between the header and the payload of the whole frame:
// FrameStart + 24 .. + 24 + extension length, all inside FrameLength.
void JxmfDemuxer::CheckPayload(FSX_FrameInfo* f) {
  if (f->ErrorFlags & ~FSX_ERR_SEQUENCE) return;
  if (m_extLength == 0 || !f->FrameStart) return;
  const ByteReader r(f->FrameStart + kHeaderLength, m_extLength);
  size_t i = 0;
  while (i < r.Size() && (r.U8(i) == 0x80 || r.U8(i) == 0x81 || r.U8(i) == 0x83)) i += 4;
  if (!r.Has(i, 8) || r.U8(i) != 0x88) return;
  if (!f->Payload || f->PayloadLength < kTrailerLength) return;
  uint32_t v = 0;
  if (!CheckValue(r.U8(i + 7), f->Payload, f->PayloadLength - kTrailerLength, &v)) return;
  if (v != r.Le32(i + 1)) f->ErrorFlags |= FSX_ERR_PAYLOAD_SUM;
}

// The picture header lies just before the picture data (where the header
// parse found it, after an optional leading 0x88 record of the payload).
void JxmfDemuxer::CheckPicture(FSX_FrameInfo* f) {
  if (m_extLength == 0 || !f->FrameStart || !f->Payload) return;
  f->ErrorFlags &= ~FSX_ERR_PICTURE_SUM;
  if (f->ErrorFlags) return;
  const uint8_t* header = f->Payload - kPictureHeader;
  const ByteReader r(f->FrameStart + kHeaderLength, m_extLength);
  if (r.Has(0, 8) && r.U8(0) == 0x88) {
    uint32_t v = 0;
    if (CheckValue(r.U8(7), header, size_t{f->PayloadLength} + kPictureHeader, &v) && v != r.Le32(1)) {
      f->ErrorFlags |= FSX_ERR_PICTURE_SUM;
      return;
    }
  }
  const ByteReader ph(header, kPictureHeader);
  if (Crc32(0, f->Payload, f->PayloadLength) != ph.Le32(4)) f->ErrorFlags |= FSX_ERR_PICTURE_SUM;
}

bool JxmfDemuxer::CheckEnd() {
  m_accumulator = 0xFFFFFFFFu;
  const FSX_FrameInfo* f = m_current;
  if (!f || !f->FrameStart || f->FrameLength < kHeaderLength + kTrailerLength) return false;
  static const uint8_t kOpen[4] = {'J', 'X', 'M', 'F'};
  if (m_readPos) {
    const ByteReader next = AtHand();
    for (size_t i = 0; i < 4 && i < next.Size(); ++i)
      if (next.U8(i) != kOpen[i]) return false;
  }
  const uint8_t* close = f->FrameStart + f->FrameLength - kTrailerLength;
  if (m_picture) return close[0] == 0 && std::memcmp(close + 1, "xmf", 3) == 0;
  return std::memcmp(close, "jxmf", 4) == 0;
}

int JxmfDemuxer::Queue() {
  if (m_current && !m_picture)
    m_current->PayloadLength =
        m_current->PayloadLength > kTrailerLength ? m_current->PayloadLength - kTrailerLength : 0;
  m_picture = false;
  return Demuxer::Queue();
}

int JxmfDemuxer::Reset(int mode) {
  Demuxer::Reset(mode);
  m_lastSequence = 0;
  m_cadenceCount = 0;
  m_picture = false;
  return 0;
}

}  // namespace fsx
