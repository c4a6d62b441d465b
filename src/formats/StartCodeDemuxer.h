// The demuxer of start-code frames (00 00 01 F0, F1, FA to FE), StreamType 4.
//
// Each frame is a start code, a short fixed header that holds the payload
// length, and the payload; there is no checksum and no trailer. Because a
// start code may also stand inside a damaged payload, the payload can be cut
// at an embedded start code (by error mode) so that the next frame is found
// even when a length is wrong:
//   mode 0: payloads are taken whole;
//   mode 1: a payload is taken whole when the 4 bytes after the frame are a
//           start code (or the stream ends before them), else it is cut at
//           its first embedded start code; a frame whose payload holds no
//           start code is taken as soon as it is complete (the bytes after
//           it cannot change it);
//   mode 2: a payload is always cut at its first embedded start code, also
//           while the frame is still incomplete.
//
// Headers (offsets from the start code, little-endian):
//   FB, FD, FE  key video, 16 bytes: 4 codec variant (low 4 bits), 5 frame
//               rate (bits 0-4) and scan code (bits 5-7), 6 width / 8,
//               7 height / 8, 8-11 packed date-time, 12-14 payload length.
//   FA, FC      predicted video, 8 bytes: 4-6 payload length.
//   F0          audio, 8 bytes: 4 codec, 5 rate code, 6-7 payload length.
//   F1          auxiliary, 16 bytes: 4 is 8, 12-15 payload length.
#pragma once

#include "demux/Demuxer.h"

namespace fsx {

class StartCodeDemuxer : public Demuxer {
 public:
  StartCodeDemuxer(uint8_t* buffer, uint32_t capacity) : Demuxer(buffer, capacity) {}

  // Whether the byte after 00 00 01 makes one of the seven start codes.
  static bool IsCodeByte(uint8_t b) { return b == 0xF0 || b == 0xF1 || (b >= 0xFA && b <= 0xFE); }
  static bool IsStartCode(uint32_t word) { return (word & 0xFFFFFF00u) == 0x100u && IsCodeByte(word & 0xFFu); }
  // The offset of the first start code in p[0, n), or n when there is none.
  static size_t FindStartCode(const uint8_t* p, size_t n);

  bool IsSync(uint32_t acc) const override { return IsStartCode(acc); }
  Parse ParseHeader(const HeaderBytes& in, HeaderAnswer* out) override;
  // Whether the bytes after the frame (at most 4, as far as they exist) are
  // the leading bytes of a start code.
  bool CheckEnd() override;
  bool AcceptPayload(const uint8_t* payload, uint32_t length, uint32_t* outLength, int mode) override;
  // In error mode 2 the whole payload's check is the search of the partial
  // ones: it goes on where they stopped.
  bool AcceptSearchedPayload(const uint8_t* payload, uint32_t length, uint32_t searched, uint32_t* outLength) override;
  uint32_t SyncLength() const override { return 4; }
  // Error mode 1 judges a frame by the 4 bytes that follow it.
  uint32_t LookAhead() const override { return m_errorMode == 1 ? 4 : 0; }
  size_t FindSync(const uint8_t* p, size_t n, uint32_t* acc) const override;
  // In error mode 1 a complete frame kept only for the bytes after it is
  // handed out when its payload holds no start code.
  bool WaitsForLookAhead(const FSX_FrameInfo& f, const uint8_t* payload) const override;

 private:
  // Fills the frame's place (the start code ends just before `at`): header
  // bytes after the start code, payload length.
  static void PlaceFrame(FSX_FrameInfo* f, const uint8_t* at, uint32_t header, uint32_t length, HeaderAnswer* out);
  Parse ParseKeyFrame(uint8_t code, const HeaderBytes& in, HeaderAnswer* out);
  Parse ParsePredictedFrame(uint8_t code, const HeaderBytes& in, HeaderAnswer* out);
  Parse ParseAudioFrame(const HeaderBytes& in, HeaderAnswer* out);
  Parse ParseAuxFrame(const HeaderBytes& in, HeaderAnswer* out);
  uint32_t NextFrameNumber() { return ++m_frameCounter; }
  // The date fields and Timestamp of a key frame from its packed date-time.
  void SetDate(FSX_FrameInfo* f, uint32_t packed);
  // Whether the payload cut could shorten the frame (AcceptPayload's scan).
  bool MayCut(const FSX_FrameInfo& f, const uint8_t* payload) const;

  // Numbers video frames; the first gets 2. Never reset.
  uint32_t m_frameCounter = 1;
  // The Timestamp of the last packed date-time converted.
  uint32_t m_datePacked = 0;
  int32_t m_dateTimestamp = 0;
  bool m_dateValid = false;
};

}  // namespace fsx
