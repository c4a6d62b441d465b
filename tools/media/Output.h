// An MP4 or Matroska file written through libavformat: one video stream and
// at most one audio stream, packets with times in µs. The file is made when
// the header is written; a run that fails removes what it wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "hosts/core/Rate.h"
#include "tools/media/AudioFormat.h"

namespace media {

class Output {
 public:
  // format "mp4" or "mkv"; empty: from the file name's extension. Throws a
  // usage Failure when neither tells, or when the file exists and force is
  // not given.
  Output(const std::string& path, const std::string& format, bool force);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  bool Mp4() const { return m_mp4; }
  // Sets an option of the muxer (movflags, ...) before Begin.
  void SetMuxerOption(const char* key, const char* value);
  const char* FormatName() const { return m_mp4 ? "MP4" : "Matroska"; }
  // The container can hold the codec.
  bool CanHold(AVCodecID codec) const;

  // rate: the pictures' nominal rate (unknown: none).
  void AddVideo(AVCodecID codec, int width, int height, const std::vector<uint8_t>& headers, const hosts::Rate& rate);
  void AddAudio(const AudioFormat& a);
  // A stream of what an encoder opened makes (its codec, sizes and headers).
  void AddEncoded(const AVCodecContext* encoder);
  bool HasAudio() const { return m_audio != nullptr; }
  // Creates the file and writes the header; throws Failure.
  void Begin();
  // pts: presentation time, dts: decoding time (the same without B-pictures).
  void WriteVideo(const uint8_t* p, size_t n, int64_t pts, int64_t dts, int64_t durationUs, bool key);
  void WriteAudio(const uint8_t* p, size_t n, int64_t us, int64_t durationUs);
  // Writes the trailer and closes the file; throws Failure.
  void Finish();

 private:
  void Write(AVStream* s, const uint8_t* p, size_t n, int64_t pts, int64_t dts, int64_t durationUs, bool key);
  [[noreturn]] void Fail(const std::string& what, int error);

  std::string m_path;
  bool m_mp4 = false, m_force = false;
  AVFormatContext* m_context = nullptr;
  AVStream *m_video = nullptr, *m_audio = nullptr;
  bool m_opened = false, m_finished = false;
  int64_t m_lastVideo = INT64_MIN, m_lastAudio = INT64_MIN;
};

}  // namespace media
