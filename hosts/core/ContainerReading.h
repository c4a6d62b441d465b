// The tool's own reading of a recording, beside the library's records: what
// the container's headers and stamps say that the records do not carry, or
// carry as whole numbers and placeholders (the records keep their values).
// An AVI file's header list gives its exact picture rate and its audio's
// format; a program stream's PES stamps give its time and rate, and its
// audio's MPEG frame headers the audio's format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framesift.h"
#include "hosts/core/AviHeader.h"
#include "hosts/core/Names.h"
#include "hosts/core/ProgramClock.h"
#include "hosts/core/Rate.h"

namespace hosts {

// The audio of a recording as the tool names it.
struct AudioReading {
  std::string codec;  // "pcm_alaw", "mp2", ...; "audio-14" for recorder audio
  uint32_t sampleRate = 0, channels = 0, bitsPerSample = 0, bitRate = 0;  // 0: not told
};

class ContainerReading {
 public:
  // The input's first bytes (the first piece read).
  void Head(const uint8_t* p, size_t n);
  // Every frame of the recording in order, while its bytes are valid.
  void Observe(const FSX_FrameInfo& f);

  Container Kind() const { return m_aviFile ? Container::Avi : Container::Unknown; }
  const AviHeader* Avi() const { return m_avi ? &*m_avi : nullptr; }
  // The first pack header of the first bytes is an MPEG-1 one.
  bool Mpeg1System() const { return m_mpeg1System; }
  // Program streams (once a frame of one was met); null otherwise.
  const ProgramClock* Program() const { return m_program.get(); }
  // The picture rate the container tells: an AVI file's header, a program
  // stream's stamps; unknown for the formats whose records alone tell it.
  Rate VideoRate() const;
  // The codec of a frame in words: the records' names for video, the
  // container's for audio where it names it (AVI, program streams).
  std::string CodecName(const FSX_FrameInfo& f) const;
  // The audio as the container tells it (an AVI file's audio stream, the
  // MPEG audio headers of a program stream's audio once found); nullopt
  // where it does not.
  std::optional<AudioReading> ContainerAudio() const;
  // A frame's audio: the container's reading, else the record's fields.
  AudioReading Audio(const FSX_FrameInfo& f) const;

 private:
  bool m_aviFile = false;  // the bytes begin an AVI file
  bool m_mpeg1System = false;
  std::optional<AviHeader> m_avi;
  std::unique_ptr<ProgramClock> m_program;
};

}  // namespace hosts
