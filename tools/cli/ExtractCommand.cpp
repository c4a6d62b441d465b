/*
 * Copies the payloads of a recording's video and audio frames into one file each, in a single pass
 * over the recording. Each Sink counts what it wrote, and one with an empty path ignores every
 * call. Close reports the totals and must run on success; the destructor only releases the file
 * after an exception.
 */
#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Cli.h"
#include "OutputText.h"
#include "Commands.h"
#include "Recording.h"

namespace cli {

namespace {

// One output file of payloads.
class Sink {
 public:
  Sink(const std::string& path) : m_path(path) {
    if (path.empty()) return;
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file) throw Failure(kExitInput, ShownName(path) + ": cannot create: " + std::strerror(errno));
  }
  ~Sink() {
    if (m_file) std::fclose(m_file);
  }
  void Write(const FSX_FrameInfo& f) {
    if (!m_file || !f.Payload || !f.PayloadLength || f.ErrorFlags == FSX_ERR_NO_PAYLOAD) return;
    if (std::fwrite(f.Payload, 1, f.PayloadLength, m_file) != f.PayloadLength)
      throw Failure(kExitInput, ShownName(m_path) + ": write failed: " + std::strerror(errno));
    ++m_frames;
    m_bytes += f.PayloadLength;
  }
  void Close() {
    if (!m_file) return;
    // Buffered bytes may reach the disk only here, so a full disk can first show now. m_file is
    // cleared before the throw to keep the destructor from closing twice.
    int r = std::fclose(m_file);
    m_file = nullptr;
    if (r != 0) throw Failure(kExitInput, ShownName(m_path) + ": write failed: " + std::strerror(errno));
    fmt::print("{}: {} frames, {} bytes\n", ShownName(m_path), m_frames, m_bytes);
  }

 private:
  std::string m_path;
  std::FILE* m_file = nullptr;
  uint64_t m_frames = 0, m_bytes = 0;
};

}  // namespace

int RunExtract(const ExtractOptions& o) {
  Recording recording(o.file);
  Sink video(o.video), audio(o.audio);
  recording.Read([&](const Frame& f) {
    if (f.info.MediaType == FSX_MEDIA_VIDEO) video.Write(f.info);
    else if (f.info.MediaType == FSX_MEDIA_AUDIO) audio.Write(f.info);
  });
  video.Close();
  audio.Close();
  return kExitClean;
}

}  // namespace cli
