// What an AVI file's header list says of its streams: the video stream's
// rate (dwRate / dwScale of its stream header) and codec, and the audio
// stream's format (its WAVEFORMATEX). Read from the file's first bytes (the
// header list comes before the frame data), every read inside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/core/AudioCodec.h"
#include "hosts/core/Rate.h"

namespace hosts {

struct AviVideoStream {
  std::string handler;      // fccHandler: "H264", "DX50", "MJPG", ...
  std::string compression;  // the stream format's biCompression
  Rate rate;                // dwRate / dwScale
  uint32_t length = 0;      // dwLength: frame slots
  // The stream format's bytes after its bitmap header: the codec's set-up
  // (H.264 copied from MP4: its AVC configuration record).
  std::vector<uint8_t> extra;
};

struct AviAudioStream {
  unsigned formatTag = 0, channels = 0, blockAlign = 0, bitsPerSample = 0;
  uint32_t sampleRate = 0, bytesPerSecond = 0;
  const AudioCodec* codec = nullptr;  // null: not one of the tool's codecs
};

class AviHeader {
 public:
  // The header of the n bytes at p, a file's beginning; nullopt when they
  // begin no AVI file or hold no whole stream list.
  static std::optional<AviHeader> Parse(const uint8_t* p, size_t n);

  // The first video and the first audio stream; null when there is none.
  const AviVideoStream* Video() const { return m_video ? &*m_video : nullptr; }
  const AviAudioStream* Audio() const { return m_audio ? &*m_audio : nullptr; }

 private:
  void Stream(const uint8_t* p, size_t n);
  std::optional<AviVideoStream> m_video;
  std::optional<AviAudioStream> m_audio;
};

}  // namespace hosts
