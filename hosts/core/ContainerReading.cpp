/*
 * Tells a recording's picture rate and audio from its container, and falls back on the frame
 * records for audio and codec names. Head reads the AVI headers from the first bytes, Observe
 * feeds a ProgramClock once a program stream frame comes, and the queries try the AVI header
 * before the clock. Answers can therefore change as frames are observed.
 */
#include "hosts/core/ContainerReading.h"

#include <cstdio>

namespace hosts {

void ContainerReading::Head(const uint8_t* p, size_t n) {
  // Held apart from m_avi, so that Kind still says AVI when no stream could be parsed.
  m_aviFile = IsAviFile(p, n);
  m_avi = AviHeader::Parse(p, n);
  // An MPEG-1 pack header begins 0010 where an MPEG-2 one begins 01.
  for (size_t i = 0; i + 4 < n; ++i) {
    if (p[i] || p[i + 1] || p[i + 2] != 1 || p[i + 3] != 0xBA) continue;
    // A byte of 0x21 gives 2, so MPEG-1; 0x44 gives 4. Later pack headers are not looked at.
    m_mpeg1System = (p[i + 4] >> 4) == 2;
    break;
  }
}

void ContainerReading::Observe(const FSX_FrameInfo& f) {
  // From the first such frame on, the clock gets every frame, whatever its StreamType.
  if (f.StreamType == 7 && !m_program) m_program = std::make_unique<ProgramClock>();
  if (m_program) m_program->Observe(f);
}

Rate ContainerReading::VideoRate() const {
  if (m_avi && m_avi->Video()) return m_avi->Video()->rate;
  if (m_program) return m_program->PictureRate();
  return {};
}

std::string ContainerReading::CodecName(const FSX_FrameInfo& f) const {
  // The hosts:: is needed because this member hides the free function of the same name.
  if (f.MediaType != FSX_MEDIA_AUDIO) return hosts::CodecName(f, Kind());
  return Audio(f).codec;
}

std::optional<AudioReading> ContainerReading::ContainerAudio() const {
  AudioReading a;
  if (m_avi && m_avi->Audio()) {
    const AviAudioStream& s = *m_avi->Audio();
    if (s.codec) {
      a.codec = s.codec->name;
    } else {
      char tag[32];
      std::snprintf(tag, sizeof tag, "wave-format-0x%04x", static_cast<unsigned>(s.formatTag));
      a.codec = tag;
    }
    a.sampleRate = s.sampleRate;
    a.channels = s.channels;
    // MPEG audio has 0 bits in the codec table, so the header's sample width is dropped for it.
    a.bitsPerSample = s.codec && !s.codec->bits ? 0 : s.bitsPerSample;
    a.bitRate = s.bytesPerSecond * 8;
    return a;
  }
  if (m_program && m_program->Audio()) {
    const MpegAudioHeader& h = m_program->AudioHeader();
    a.codec = m_program->Audio()->name;
    a.sampleRate = static_cast<uint32_t>(h.rate);
    a.channels = static_cast<uint32_t>(h.channels);
    a.bitRate = h.bitRate;
    return a;
  }
  return std::nullopt;
}

AudioReading ContainerReading::Audio(const FSX_FrameInfo& f) const {
  if (std::optional<AudioReading> a = ContainerAudio()) return *a;
  AudioReading a;
  // The record's fields give no bit rate here, so bitRate stays 0, not told.
  a.codec = hosts::CodecName(f, Kind());
  a.sampleRate = f.SampleRate;
  a.channels = f.Channels;
  a.bitsPerSample = f.BitsPerSample;
  return a;
}

}  // namespace hosts
