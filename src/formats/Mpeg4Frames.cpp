#include "formats/Mpeg4Frames.h"

#include <algorithm>
#include <cstdio>

#include "layouts/AudioFormat.h"
#include "layouts/ByteReader.h"
#include "layouts/RecordCodes.h"

namespace fsx {

void Mpeg4Frames::Describe(FSX_FrameInfo* f, const uint8_t* b, uint64_t n, const Context& c) {
  // The header fields of the frame's first bytes; 0 where the frame is shorter.
  const ByteReader h(b, static_cast<size_t>(n));
  f->FrameStart = b;
  f->Payload = b;
  // Audio needs no video header: in AVI files it is never an error frame.
  if (c.headersSeen || (c.aviChunks && f->MediaType == FSX_MEDIA_AUDIO)) {
    f->FrameLength = f->PayloadLength = static_cast<uint32_t>(n);
  } else {
    // The diagnostic goes to standard error, never into the host's output,
    // and once, not at every such frame.
    if (!*c.toldErrorFrame) std::fputs("find error frame\n", stderr);
    *c.toldErrorFrame = true;
    f->ErrorFlags = FSX_ERR_LENGTH;
    f->PayloadLength = 0;
  }
  switch (f->MediaType) {
    case FSX_MEDIA_AUX: {
      const uint32_t kind = h.U8(4), present = h.U8(5);
      f->SubType = kind;
      f->ExtValue2 = present;
      if (kind == 1 || kind == 2) {
        if (present) {
          f->ExtValue1 = h.Le16(6);
          f->Width = static_cast<uint16_t>(16 * h.Le16(8));
          f->Height = static_cast<uint16_t>(16 * h.Le16(10));
        }
        f->Payload = b + std::min<uint64_t>(12, n);
        f->PayloadLength = f->FrameLength > 12 ? f->FrameLength - 12 : 0;
      } else if (kind == 6) {
        if (present) {
          f->Year = static_cast<uint16_t>(h.Le16(6));
          f->Month = static_cast<uint16_t>(h.Le16(8));
          f->Width = static_cast<uint16_t>(h.Le16(10));
          f->Height = static_cast<uint16_t>(h.Le16(12));
          f->Hour = static_cast<uint16_t>(h.U8(14));
          f->Minute = static_cast<uint16_t>(h.U8(15));
          f->Second = static_cast<uint16_t>(h.U8(16));
        }
        f->PayloadLength = f->FrameLength;
      } else {
        f->ExtValue2 = 0;
        f->PayloadLength = 2;
      }
      break;
    }
    case FSX_MEDIA_AUDIO: {
      f->Channels = 1;
      f->Payload = b + std::min<uint64_t>(8, n);
      if (c.aviChunks) {  // read as an AVI chunk header: the low half of its size
        f->Codec = Codec::AudioAviChunk;
        f->SampleRate = c.record->SampleRate;
        f->BitsPerSample = c.record->BitsPerSample;
        const uint32_t length = h.Le16(4);
        if (length < 32) {
          f->FrameLength = 0;
          f->MediaType = FSX_MEDIA_AUX;
        } else {
          f->PayloadLength = length;
        }
      } else {
        f->Codec = h.U8(4);
        f->PayloadLength = h.Le16(6);
        f->SampleRate = SampleRateOfCode(h.U8(5));
        f->BitsPerSample = BitsPerSampleOfCodec(f->Codec);
      }
      break;
    }
    default: f->Codec = Codec::Mpeg4; break;
  }
  // The payload never runs past the frame's bytes (the next sync code may
  // come before the end the header announces).
  const uint64_t room = n - static_cast<uint64_t>(f->Payload - b);
  if (f->PayloadLength > room) {
    f->PayloadLength = static_cast<uint32_t>(room);
    f->ErrorFlags |= FSX_ERR_LENGTH;
  }
}

}  // namespace fsx
