#include "formats/JxnkDemuxer.h"

#include "formats/VideoHeaders.h"
#include "layouts/ByteReader.h"
#include "layouts/RecordCodes.h"

namespace fsx {

namespace {

constexpr uint32_t kHeaderBytes = 4;  // behind the sync code
constexpr uint32_t kFrameHeader = 8;  // sync code and header

// Whether the n bytes in acc (the last one least significant) are the
// leading bytes of the 4-byte code.
bool Leads(uint32_t acc, uint32_t n, uint32_t code) { return acc == code >> (8 * (4 - n)); }

}  // namespace

Parse JxnkDemuxer::ParseHeader(const HeaderBytes& in, HeaderAnswer* out) {
  const ByteReader h = in.Reader();
  if (!h.Has(0, kHeaderBytes)) return Parse::NeedMore;
  const bool audio = in.sync == kAudioSync;
  FSX_FrameInfo* f = AcquireFrame(audio);
  if (!f) return Parse::NeedMore;
  f->StreamType = StreamType::Jxnk;
  f->FrameStart = in.at - 4;
  f->Payload = in.at + kHeaderBytes;
  if (audio) {
    const uint32_t length = h.Le16(2);
    f->MediaType = FSX_MEDIA_AUDIO;
    f->Codec = h.U8(0);
    f->Channels = 1;
    SetAudioFormat(f, h.U8(1));
    f->PayloadLength = length;
    f->FrameLength = length + kFrameHeader;
    out->needed = length;
  } else {
    const uint32_t length = h.Le32(0);
    f->MediaType = FSX_MEDIA_VIDEO;
    f->Codec = Codec::Mpeg4;
    f->ScanMode = 2;
    f->PayloadLength = length;
    // A length near 4 GiB cannot be held; the loop gives such a frame up.
    f->FrameLength = length <= UINT32_MAX - kFrameHeader ? length + kFrameHeader : UINT32_MAX;
    f->FrameNumber = ++m_frameCounter;
    out->needed = length;
  }
  out->header = kHeaderBytes;
  return Parse::Frame;
}

bool JxnkDemuxer::AcceptPayload(const uint8_t*, uint32_t length, uint32_t* outLength, int) {
  if (outLength) *outLength = length;
  return true;
}

int JxnkDemuxer::Verify(FSX_FrameInfo* f) {
  if (f && f->MediaType == FSX_MEDIA_VIDEO) SetKind(f);
  return 0;
}

void JxnkDemuxer::SetKind(FSX_FrameInfo* f) {
  // The stream holds MPEG-4 pictures of every kind: only an intra picture
  // is a key frame, where a player may start.
  const int type = Mpeg4CodingType(f->Payload, f->Payload ? f->PayloadLength : 0);
  f->SubType = type == 0 ? SubType::Key : type == 2 ? SubType::Bidirectional : SubType::Predicted;
  f->IntraFlag = type == 0 ? 1 : 0;
}

bool JxnkDemuxer::CheckEnd() {
  uint32_t acc = 0;
  for (uint32_t n = 1; n <= 4 && m_available > 0; ++n) {
    acc = (acc << 8) | *m_readPos;
    ++m_readPos;
    --m_available;
    if (!Leads(acc, n, kVideoSync) && !Leads(acc, n, kAudioSync)) {
      m_accumulator = acc;
      return false;
    }
  }
  m_accumulator = acc;
  if (!m_current || m_current->MediaType != FSX_MEDIA_VIDEO) return true;
  ReadVideoHeaders(m_current);
  return true;
}

void JxnkDemuxer::ReadVideoHeaders(FSX_FrameInfo* f) {
  const uint8_t* p = f->Payload;
  const uint32_t n = p ? f->PayloadLength : 0;
  SetKind(f);
  const uint32_t first = ByteReader(p, n).Be32(0);
  if (first == 0x000001B6u) return;
  if (first != 0x00000100u) {
    f->PayloadLength = 0;
    return;
  }
  // i: the next byte to shift in; after a code, b reads the bytes behind it.
  uint32_t acc = 0xFFFFFFFFu;
  uint32_t i = 4;
  while (i < n) {
    acc = (acc << 8) | p[i++];
    const uint32_t left = n - i;  // bytes behind the code
    const ByteReader b(p + i, left);
    switch (acc) {
      case 0x00000120u: {  // video object layer
        const uint8_t kind = b.U8(1);
        if (kind == 4 && left > 7) {
          f->Width = static_cast<uint16_t>(b.U8(5) * 4 + b.U8(6) / 64);
          f->Height = static_cast<uint16_t>((b.U8(6) & 0x0F) * 256 + b.U8(7));
          i += 8;
        } else if (kind == 6 && left > 8) {
          f->Width = static_cast<uint16_t>(b.U8(6) * 8);
          f->Height = static_cast<uint16_t>(b.U8(8) * 2);
          i += 8;
        } else if (kind == 4 || kind == 6) {
          return;  // the layer header runs past the payload
        } else {
          f->Width = 352;
          f->Height = 288;
        }
        acc = 0xFFFFFFFFu;
        break;
      }
      case 0x000001B3u: {  // group of VOPs: hours 5, minutes 6, marker, seconds 6 bits
        if (left < 3) return;
        f->Hour = static_cast<uint16_t>(b.U8(0) >> 3);
        f->Minute = static_cast<uint16_t>(((b.U8(0) & 0x07) << 3) | (b.U8(1) >> 5));
        f->Second = static_cast<uint16_t>(((b.U8(1) & 0x0F) << 2) | (b.U8(2) >> 6));
        f->Timestamp = f->Hour * 3600 + f->Minute * 60 + f->Second;
        i += 2;
        acc = 0xFFFFFFFFu;
        break;
      }
      case 0x000001B2u: {  // user data: the frame rate in its seventh byte
        if (left > 6) {
          uint8_t rate = b.U8(6);
          if (rate == 255)
            rate = 1;
          else if (rate > 150)
            rate = 25;
          f->FrameRate = rate;
        }
        acc = 0xFFFFFFFFu;
        break;
      }
      case 0x000001B6u:  // the picture
        return;
      default: break;
    }
  }
}

}  // namespace fsx
