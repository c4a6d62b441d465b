#include "FrameSource.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace fsxgst {
namespace {

constexpr size_t kMaxPiece = 64u << 20;  // one FSX_InputData call at most

// AVI is known from the file's first bytes; StreamType 1 elsewhere marks a
// block stream's key picture, which says nothing of the format.
SourceFormat FormatOf(uint32_t streamType) {
  switch (streamType) {
    case 3: return SourceFormat::Jxnk;
    case 4: return SourceFormat::StartCode;
    case 5: return SourceFormat::Block;
    case 7: return SourceFormat::ProgramStream;
    case 8: return SourceFormat::Jxmf;
    default: return SourceFormat::Unknown;
  }
}

bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

FrameSource::~FrameSource() {
  if (m_handle) FSX_Destroy(m_handle);
  if (!m_scratch.empty()) g_unlink(m_scratch.c_str());
}

bool FrameSource::Open(std::string& error) {
  GError* err = nullptr;
  gchar* path = nullptr;
  int fd = g_file_open_tmp("framesiftdemux-XXXXXX", &path, &err);
  if (fd < 0) {
    error = std::string("no scratch file: ") + (err ? err->message : "unknown cause");
    g_clear_error(&err);
    return false;
  }
  g_close(fd, nullptr);
  m_scratch = path;
  g_free(path);
  if (FSX_CreateFile(m_scratch.c_str(), &m_handle) != FSX_OK) {
    m_handle = nullptr;
    error = "the library could not make a handle";
    return false;
  }
  return true;
}

bool FrameSource::Push(const uint8_t* data, size_t size, const OnFrame& onFrame) {
  if (!m_handle || m_failed) return !m_failed;
  if (m_recognised) {
    PushToLibrary(data, size, onFrame);
    return true;
  }
  // The first bytes wait until there are enough for the library to tell the
  // format; unrecognised bytes are dropped by the library, so they are kept
  // here and pushed again with the next ones.
  m_prefix.insert(m_prefix.end(), data, data + size);
  if (m_prefix.size() < kFirstPush) return true;
  std::vector<uint8_t> prefix;
  prefix.swap(m_prefix);
  PushToLibrary(prefix.data(), prefix.size(), onFrame);
  if (m_recognised) return true;
  if (prefix.size() >= kMaxUnknown) {
    m_failed = true;
    return false;
  }
  m_prefix.swap(prefix);
  return true;
}

void FrameSource::PushToLibrary(const uint8_t* data, size_t size, const OnFrame& onFrame) {
  if (!m_recognised && size >= 12 && !std::memcmp(data, "RIFF", 4) && !std::memcmp(data + 8, "AVI ", 4))
    m_format = SourceFormat::Avi;
  while (size > 0) {
    size_t n = std::min(size, kMaxPiece);
    int r = FSX_InputData(m_handle, data, static_cast<int32_t>(n));
    if (r >= 0) m_recognised = true;
    Take(m_handle, 0, onFrame);
    data += n;
    size -= n;
  }
}

void FrameSource::Note(const FSX_FrameInfo& f) {
  if (m_format == SourceFormat::Unknown) m_format = FormatOf(f.StreamType);
}

void FrameSource::Take(FSX_HANDLE handle, uint64_t skip, const OnFrame& onFrame) {
  FSX_FrameInfo f;
  uint64_t seen = 0;
  while (FSX_GetMediaFrame(handle, &f) == FSX_OK) {
    if (seen++ < skip) continue;
    if (handle == m_handle) ++m_taken;
    Note(f);
    onFrame(f);
  }
}

void FrameSource::Finish(const OnFrame& onFrame, const std::string& wholeFile) {
  if (!m_handle) return;
  if (!m_recognised && !m_prefix.empty()) {
    std::vector<uint8_t> prefix;
    prefix.swap(m_prefix);
    PushToLibrary(prefix.data(), prefix.size(), onFrame);
  }
  if (!m_recognised) return;
  // The carried bytes become the scratch file, which the same handle parses
  // whole: it keeps what it learnt of the stream before them.
  uint8_t probe = 0;
  uint32_t length = 1;
  int carried = FSX_GetRemainData(m_handle, &probe, &length);
  if (carried > 0) {
    std::vector<uint8_t> carry(static_cast<size_t>(carried));
    length = static_cast<uint32_t>(carried);
    FSX_GetRemainData(m_handle, carry.data(), &length);
    carry.resize(length);
    if (WriteAll(m_scratch, carry) && FSX_ParseFile(m_handle) == FSX_OK) {
      Take(m_handle, 0, onFrame);
      return;
    }
  }
  // Only where that cannot be done (a block stream that carries nothing may
  // still hold its last picture in its assembly) is the whole file parsed:
  // its frames after those already taken.
  if (wholeFile.empty() || (m_format != SourceFormat::Block && m_format != SourceFormat::Avi)) return;
  FSX_HANDLE file = nullptr;
  if (FSX_CreateFile(wholeFile.c_str(), &file) != FSX_OK) return;
  if (FSX_ParseFile(file) == FSX_OK) Take(file, m_taken, onFrame);
  FSX_Destroy(file);
}

}  // namespace fsxgst
