#include "hosts/commands/ExtractCommand.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hosts/core/AnnexBWriter.h"
#include "hosts/core/Failure.h"
#include "hosts/core/FileNames.h"
#include "hosts/core/OutputFile.h"
#include "hosts/core/Recording.h"
#include "hosts/report/JsonText.h"

namespace hosts {

namespace {

// One output file of payloads, made at its first payload or at the end (so
// that an input that cannot be read leaves no empty file behind).
class Sink {
 public:
  Sink(const std::string& path, bool quiet) : m_path(path), m_quiet(quiet) {}
  ~Sink() {
    if (m_file) std::fclose(m_file);
  }
  // Whether the frame has a payload to write.
  bool Wants(const FSX_FrameInfo& f) const {
    return !m_path.empty() && f.Payload && f.PayloadLength && f.ErrorFlags != FSX_ERR_NO_PAYLOAD;
  }
  void Write(const FSX_FrameInfo& f) {
    if (Wants(f)) Write(f.Payload, f.PayloadLength);
  }
  void Write(const uint8_t* p, size_t n) {
    Open();
    if (std::fwrite(p, 1, n, m_file) != n)
      throw Failure(kExitInput, ShownName(m_path) + ": write failed: " + std::strerror(errno));
    ++m_frames;
    m_bytes += n;
  }
  void Close() {
    if (m_path.empty()) return;
    Open();
    int r = std::fclose(m_file);
    m_file = nullptr;
    if (r != 0) throw Failure(kExitInput, ShownName(m_path) + ": write failed: " + std::strerror(errno));
    if (!m_quiet) fmt::print("{}: {} frames, {} bytes\n", ShownName(m_path), m_frames, m_bytes);
  }

 private:
  void Open() {
    if (m_file) return;
    m_file = std::fopen(m_path.c_str(), "wb");
    if (!m_file) throw Failure(kExitInput, ShownName(m_path) + ": cannot create: " + std::strerror(errno));
  }

  std::string m_path;
  bool m_quiet;
  std::FILE* m_file = nullptr;
  uint64_t m_frames = 0, m_bytes = 0;
};

}  // namespace

int RunExtract(const ExtractOptions& o) {
  for (const std::string* out : {&o.video, &o.audio})
    if (!out->empty()) RefuseToReplace(*out, o.force);
  Recording recording(o.file);
  Sink video(o.video, o.quiet), audio(o.audio, o.quiet);
  // H.264 of AVI files goes out as Annex B (chunks of length-prefixed NAL
  // units are converted), with the parameter sets of the file's headers.
  AnnexBWriter annexB;
  bool configured = false;
  std::vector<uint8_t> converted;
  recording.Read([&](const Frame& f) {
    if (f.info.MediaType == FSX_MEDIA_VIDEO) {
      if (recording.Kind() == Container::Avi && f.info.Codec == 4 && video.Wants(f.info)) {
        const AviHeader* header = recording.Reading().Avi();
        if (!configured && header && header->Video())
          annexB.ReadConfiguration(header->Video()->extra.data(), header->Video()->extra.size());
        configured = true;
        if (const auto* b = annexB.Convert(f.info.Payload, f.info.PayloadLength, &converted)) {
          video.Write(b->data(), b->size());
          return;
        }
      }
      video.Write(f.info);
    } else if (f.info.MediaType == FSX_MEDIA_AUDIO) {
      audio.Write(f.info);
    }
  });
  video.Close();
  audio.Close();
  return kExitClean;
}

}  // namespace hosts
