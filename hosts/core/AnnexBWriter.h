// H.264 of AVI files as an Annex B byte stream, for extract. A chunk of NAL
// units each behind a 4-byte big-endian length (H.264 copied from MP4; the
// parameter sets then stand in the stream format, as an AVC configuration
// record after the bitmap header) gets start codes, and the parameter sets
// go in front of key pictures that do not carry their own, as ffmpeg's
// h264_mp4toannexb filter writes them: a chunk's first unit and parameter
// sets behind 00 00 00 01, the other units behind 00 00 01. A chunk whose
// lengths do not tile it exactly (none of them 0, every unit's forbidden
// bit 0) is Annex B already and is written as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hosts {

class AnnexBWriter {
 public:
  // Takes the parameter sets of an AVC configuration record (the bytes of
  // the video stream format after its bitmap header); nothing from bytes
  // that are none.
  void ReadConfiguration(const uint8_t* record, size_t n);

  // The Annex B form of a chunk of length-prefixed units, built in *out;
  // null for a chunk to be written as it stands.
  const std::vector<uint8_t>* Convert(const uint8_t* chunk, size_t n, std::vector<uint8_t>* out);

  static bool IsLengthPrefixed(const uint8_t* chunk, size_t n);

 private:
  std::vector<uint8_t> m_sps, m_pps;  // Annex B, each behind 00 00 00 01
  // Whether a key picture comes (parameter sets go before it), and whether
  // the chunks since the last predicted slice carried parameter sets.
  bool m_newKey = true, m_spsSeen = false, m_ppsSeen = false;
};

}  // namespace hosts
