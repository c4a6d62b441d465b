// The demuxer of JXNK frames, StreamType 3.
//
// Video frames open with the 4 bytes "JXNK" and a 32-bit payload length;
// audio frames open with the start code 00 00 01 F0 and a 4-byte header
// (codec, rate code, 16-bit payload length). There is no checksum, date or
// trailer (offsets from the sync code, little-endian):
//   JXNK         4-7 payload length, payload at 8 (MPEG-4 Part 2 video)
//   00 00 01 F0  4 codec, 5 rate code, 6-7 payload length, payload at 8
// The input loop delivers frames as their headers describe them, a video
// frame's kind from the coding type of its first MPEG-4 picture (SubType 0
// and IntraFlag 1 for an intra picture, 1 for a predicted or sprite one, 2
// for a bidirectional one; a payload without a picture is no key frame);
// the end check, when asked for, also reads the picture size, frame rate and
// time code from the payload's MPEG-4 headers.
#pragma once

#include "demux/Demuxer.h"

namespace fsx {

class JxnkDemuxer : public Demuxer {
 public:
  static constexpr uint32_t kVideoSync = 0x4A584E4Bu;  // "JXNK"
  static constexpr uint32_t kAudioSync = 0x000001F0u;

  JxnkDemuxer(uint8_t* buffer, uint32_t capacity) : Demuxer(buffer, capacity) {}

  bool IsSync(uint32_t acc) const override { return acc == kVideoSync || acc == kAudioSync; }
  Parse ParseHeader(const HeaderBytes& in, HeaderAnswer* out) override;
  // Consumes up to 4 bytes after the frame (they must begin a sync code);
  // for a video frame then reads the payload's MPEG-4 headers into it.
  bool CheckEnd() override;
  bool AcceptPayload(const uint8_t* payload, uint32_t length, uint32_t* outLength, int mode) override;
  // A video frame's kind, from its whole payload.
  int Verify(FSX_FrameInfo* frame) override;
  uint32_t SyncLength() const override { return 4; }

  // Reads the MPEG-4 headers of a video payload into f: size (video object
  // layer), time of day (group of VOPs), frame rate (user data) and the
  // kind of its picture; PayloadLength 0 when the payload starts with
  // neither a video object nor a VOP start code.
  static void ReadVideoHeaders(FSX_FrameInfo* f);
  // SubType and IntraFlag of a video frame from the coding type of the
  // payload's first picture.
  static void SetKind(FSX_FrameInfo* f);

 private:
  // Numbers the video frames; the first is 1. Never reset.
  uint32_t m_frameCounter = 0;
};

}  // namespace fsx
