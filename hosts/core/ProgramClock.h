// The time of a program stream as its PES time stamps tell it, and its
// audio as its MPEG audio frame headers tell it: what the tool shows of a
// program stream, where the library's records carry a count from 2010, a
// rate probed from the stamps of single packets and 8000 Hz mono audio.
//
// Times count from the first picture: the presentation stamp of the first
// video packet that has one (the audio of a stream often begins a little
// earlier). The picture rate is the one whose interval the decoding stamps
// of the stamped pictures step by (a step spans several intervals where
// pictures without a stamp lie between); 33-bit stamps that wrap are
// followed on.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "framesift.h"
#include "hosts/core/AudioCodec.h"
#include "hosts/core/MpegAudioHeader.h"
#include "hosts/core/Rate.h"

namespace hosts {

class ProgramClock {
 public:
  // Every frame of the stream, in order, while its bytes are valid.
  void Observe(const FSX_FrameInfo& f);

  // A picture's stamp was met: the origin is known.
  bool Started() const { return m_started; }
  // The first picture's stamp, unwrapped, 90 kHz.
  int64_t Origin() const { return m_origin; }
  // Seconds from the first picture of the frame last observed: a video
  // frame's own stamp, else the last video frame's (0 before the first).
  double RowSeconds() const { return m_row; }
  // The earliest and latest presentation stamps of the pictures, in seconds
  // from the first picture; nullopt when no picture had one.
  std::optional<double> FirstSeconds() const;
  std::optional<double> LastSeconds() const;
  // Unknown until two pictures were stamped.
  Rate PictureRate() const;
  // MPEG audio found in the audio packets (null until it is, or when the
  // first audio bytes hold none).
  const AudioCodec* Audio() const { return m_audioCodec; }
  const MpegAudioHeader& AudioHeader() const { return m_audioHeader; }

 private:
  void Video(const uint8_t* p, size_t n);
  void AudioBytes(const uint8_t* p, size_t n);
  int64_t Unwrap(int64_t stamp);

  bool m_started = false;
  int m_videoId = -1;  // the stream the library takes: the first video stream met
  int64_t m_origin = 0, m_last = 0, m_wraps = 0;
  int64_t m_minPts = 0, m_maxPts = 0;
  double m_row = 0;
  bool m_haveDts = false;
  int64_t m_lastDts = 0;
  std::map<int64_t, uint64_t> m_steps;  // decoding-stamp steps and how often each was met (a few kinds)
  // Audio: the first bytes, until a frame header is found in them.
  std::vector<uint8_t> m_audioHead;
  bool m_audioDone = false;
  const AudioCodec* m_audioCodec = nullptr;
  MpegAudioHeader m_audioHeader;
};

}  // namespace hosts
