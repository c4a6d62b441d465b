// The demuxer of JXMF frames (StreamType 8).
//
// A frame: "JXMF", a 24-byte fixed header (type, sub-type byte, sequence
// number, frame length, packed date-time, extension length, header checksum),
// extension records whose length each tag fixes, the payload, and an 8-byte
// trailer ("jxmf" and the frame length again). The frame length counts every
// byte from the opening magic to the end of the trailer.
#pragma once

#include "demux/Demuxer.h"
#include "layouts/RecordCodes.h"

namespace fsx {

class JxmfDemuxer : public Demuxer {
 public:
  static constexpr uint32_t kMagic = 0x4A584D46u;  // "JXMF"
  static constexpr uint32_t kHeaderLength = 24;
  static constexpr uint32_t kTrailerLength = 8;

  JxmfDemuxer(uint8_t* buffer, uint32_t capacity) : Demuxer(buffer, capacity) {}

  bool IsSync(uint32_t acc) const override { return acc == kMagic; }
  Parse ParseHeader(const HeaderBytes& in, HeaderAnswer* out) override;
  bool CheckEnd() override;
  bool AcceptPayload(const uint8_t* payload, uint32_t length, uint32_t* outLength, int mode) override;
  uint32_t SyncLength() const override { return 4; }
  int Reset(int mode) override;
  int Verify(FSX_FrameInfo* frame) override;
  uint32_t TrailerLength() const override { return kTrailerLength; }
  size_t FindSync(const uint8_t* p, size_t n, uint32_t* acc) const override;

 protected:
  int Queue() override;

 private:
  // Bytes [0, n) of the current frame's extension area, read through a
  // bounded view (bytes beyond read 0).
  void ParseAudio(const uint8_t* ext, uint32_t n);
  void ParseAux(uint8_t subTypeByte, uint32_t sequence);
  void ParsePredicted(uint8_t type, uint32_t sequence, const uint8_t* ext, uint32_t n);
  void ParseKey(uint8_t type, uint32_t sequence, const uint8_t* ext, uint32_t n);
  void FillTime(uint32_t packed);
  void CheckPayload(FSX_FrameInfo* f);
  void CheckPicture(FSX_FrameInfo* f);

  uint32_t m_lastSequence = 0;            // of the last video frame; 0: none yet
  uint32_t m_lastCodec = Codec::Unknown;  // Codec of the last key frame
  uint32_t m_cadenceCount = 0;
  uint32_t m_cadenceWidth = 0, m_cadenceHeight = 0;
  // The frame in progress was parsed as a picture frame (type 0xF1, sub-type
  // byte 6): Payload/PayloadLength are its picture data, trailer excluded.
  bool m_picture = false;
  // Extension length of the frame in progress (for the checks).
  uint32_t m_extLength = 0;
  // The last packed date-time converted, and its result.
  uint32_t m_timeKey = 0;
  int32_t m_timeValue = 0;
  bool m_timeValid = false;
};

}  // namespace fsx
