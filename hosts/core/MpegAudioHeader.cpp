/*
 * Decodes the bit fields of an MPEG audio frame header and derives the frame's length from them.
 * Parse judges 4 bytes alone, Confirmed uses the resulting length to look for a matching header
 * behind the frame, and Find tries Confirmed at each offset in turn. A failed search may still
 * have written to *h, so its fields count only after true.
 */
#include "hosts/core/MpegAudioHeader.h"

namespace hosts {

bool MpegAudioHeader::Parse(const uint8_t* p, size_t n, MpegAudioHeader* h) {
  if (n < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  const unsigned version = (p[1] >> 3) & 3, layer = (p[1] >> 1) & 3;  // version 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  const unsigned bitrate = p[2] >> 4, freq = (p[2] >> 2) & 3, padding = (p[2] >> 1) & 1, mode = p[3] >> 6;
  if (version == 1 || layer == 0 || bitrate == 0 || bitrate == 15 || freq == 3) return false;
  static const uint16_t kKbits[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1: Layer I
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // Layer II
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},     // Layer III
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2: Layer I
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // Layers II and III
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  static const int kHz[3] = {44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  // The layer code runs backwards: 3 is Layer I, 1 is Layer III.
  h->layer = 4 - static_cast<int>(layer);
  // The lower versions halve or quarter the rate: 44100 becomes 22050 or 11025.
  h->rate = kHz[freq] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  h->channels = mode == 3 ? 1 : 2;
  h->bitRate = kKbits[mpeg1 ? 0 : 1][h->layer - 1][bitrate] * 1000u;
  const uint32_t hz = static_cast<uint32_t>(h->rate);
  if (h->layer == 1) {
    h->samples = 384;
    h->length = (12 * h->bitRate / hz + padding) * 4;
  } else {
    h->samples = h->layer == 3 && !mpeg1 ? 576 : 1152;
    // MPEG-1 Layer III at 128000 bits and 44100 Hz: 144 * 128000 / 44100 gives 417, or 418 with
    // padding.
    h->length = (static_cast<uint32_t>(h->samples) / 8) * h->bitRate / hz + padding;
  }
  return h->length > 4;
}

bool MpegAudioHeader::Confirmed(const uint8_t* p, size_t n, bool end, MpegAudioHeader* h) {
  if (!Parse(p, n, h)) return false;
  MpegAudioHeader next;
  if (h->length + 4 > n) return end && h->length <= n;
  // The bit rate is not compared, as it may change from frame to frame.
  return Parse(p + h->length, n - h->length, &next) && next.layer == h->layer && next.rate == h->rate;
}

bool MpegAudioHeader::Find(const uint8_t* p, size_t n, MpegAudioHeader* h) {
  for (size_t i = 0; i + 4 <= n; ++i)
    if (Confirmed(p + i, n - i, false, h)) return true;
  return false;
}

}  // namespace hosts
