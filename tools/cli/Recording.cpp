#include "Recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Cli.h"
#include "Progress.h"

namespace cli {

namespace {

// Pieces pushed at once. Large pieces make straddling frames rare; the size
// is the same for files and standard input so both cut alike.
constexpr uint32_t kPiece = 4u << 20;
// The handle's stream buffer: the library's default capacity.
constexpr uint32_t kStreamBuffer = 0x180000;

std::string Cause(int error) { return std::strerror(error); }

#ifdef _WIN32
// Windows: the C runtime's descriptors, in binary mode; files are read in
// pieces like standard input, not mapped.
using FileStatus = struct _stat64;
int OpenInput(const char* path) { return _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT); }
int StatusOf(int fd, FileStatus* st) { return _fstat64(fd, st); }
int ReadInput(int fd, void* to, size_t n) { return _read(fd, to, static_cast<unsigned>(n)); }
void CloseInput(int fd) { _close(fd); }
bool IsDirectory(const FileStatus& st) { return (st.st_mode & _S_IFMT) == _S_IFDIR; }
bool IsRegular(const FileStatus& st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }
#else
using FileStatus = struct stat;
int OpenInput(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }
int StatusOf(int fd, FileStatus* st) { return fstat(fd, st); }
ssize_t ReadInput(int fd, void* to, size_t n) { return read(fd, to, n); }
void CloseInput(int fd) { close(fd); }
bool IsDirectory(const FileStatus& st) { return S_ISDIR(st.st_mode); }
bool IsRegular(const FileStatus& st) { return S_ISREG(st.st_mode); }
#endif

}  // namespace

Recording::Recording(std::string path) : m_path(std::move(path)), m_stdin(m_path == "-") {
  m_name = m_stdin ? "standard input" : m_path;
}

Recording::~Recording() {
  if (m_handle) FSX_Destroy(m_handle);
#ifndef _WIN32
  if (m_map) munmap(const_cast<uint8_t*>(m_map), static_cast<size_t>(m_mapSize));
#endif
  if (m_fd >= 0 && !m_stdin) CloseInput(m_fd);
}

bool Recording::Fill() {
  m_pieceOffset = m_read;
  if (!m_streamed) {
    m_pieceLength = static_cast<uint32_t>(std::min<uint64_t>(m_mapSize - m_read, kPiece));
    m_piece = m_map + m_read;
  } else {
    size_t have = 0;
    while (have < kPiece) {
      auto n = ReadInput(m_fd, m_buffer.data() + have, kPiece - have);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        throw Failure(kExitInput, m_name + ": read failed: " + Cause(errno));
      }
      have += static_cast<size_t>(n);
    }
    m_pieceLength = static_cast<uint32_t>(have);
    m_piece = m_buffer.data();
  }
  m_read += m_pieceLength;
  return m_pieceLength > 0;
}

void Recording::Carry() {
  // The bytes the handle carries to the next piece are the last ones read.
  uint8_t probe = 0;
  uint32_t length = 1;
  int carried = FSX_GetRemainData(m_handle, &probe, &length);
  m_carriedLength = carried > 0 ? static_cast<uint32_t>(carried) : 0;
  m_carriedOffset = m_read - m_carriedLength;
  if (!m_carriedLength) {
    m_carried = nullptr;
  } else if (m_map) {
    m_carried = m_map + m_carriedOffset;
  } else {
    m_carry.resize(m_carriedLength);
    length = m_carriedLength;
    FSX_GetRemainData(m_handle, m_carry.data(), &length);
    m_carried = m_carry.data();
  }
}

namespace {

// Where the first n bytes at p occur in [from, to) of bytes; -1 when not.
int64_t Find(const uint8_t* bytes, uint64_t from, uint64_t to, const uint8_t* p, size_t n) {
  for (uint64_t j = from; j + n <= to; ++j)
    if (!std::memcmp(bytes + j, p, n)) return static_cast<int64_t>(j);
  return -1;
}

}  // namespace

uint64_t Recording::Locate(const FSX_FrameInfo& f) {
  m_gathered = m_lost = false;
  const uint8_t* p = f.FrameStart;
  if (!p) return m_cursor;
  if (m_piece && p >= m_piece && p < m_piece + m_pieceLength) return m_pieceOffset + static_cast<uint64_t>(p - m_piece);
  // Copied into the stream buffer: its first bytes are among the carried ones.
  size_t want = std::min<size_t>(std::max<uint32_t>(f.FrameLength, 4), 32);
  if (m_carried) {
    uint64_t from = m_cursor > m_carriedOffset ? m_cursor - m_carriedOffset : 0;
    for (uint64_t j = from; j < m_carriedLength; ++j) {
      size_t n = std::min<size_t>(want, m_carriedLength - j);
      if (!std::memcmp(m_carried + j, p, n)) return m_carriedOffset + j;
    }
  }
  // Not among them: look a little way into the piece, from where the last
  // frame ended; for frames gathered from several pieces of the file (block
  // streams), where their payload begins.
  if (m_piece && m_cursor >= m_pieceOffset) {
    uint64_t from = m_cursor - m_pieceOffset;
    uint64_t to = std::min<uint64_t>(m_pieceLength, from + 65536);
    int64_t at = Find(m_piece, from, to, p, want);
    if (at >= 0) return m_pieceOffset + static_cast<uint64_t>(at);
    if (f.Payload && f.PayloadLength) {
      at = Find(m_piece, from, to, f.Payload, std::min<size_t>(f.PayloadLength, 32));
      if (at >= 0) {
        m_gathered = true;
        return m_pieceOffset + static_cast<uint64_t>(at);
      }
    }
  }
  m_lost = true;
  return m_cursor;
}

void Recording::Advance(const Frame& frame) {
  // A frame gathered from several pieces of the file is longer there than
  // its record says: the next one is searched for from just after its start.
  if (!m_lost) m_cursor = std::max(m_cursor, frame.offset + (m_gathered ? 1 : frame.info.FrameLength));
}

void Recording::Drain(const std::function<void(const Frame&)>& onFrame) {
  // A stream handle cannot be told that the stream ended, so what it still
  // carries is a frame waiting for bytes that will not come. The library's
  // whole-file parse knows the end: its frames after the ones already taken
  // finish the file. They lie in the carried tail.
  FSX_HANDLE file = nullptr;
  if (FSX_CreateFile(m_path.c_str(), &file) != 0) return;
  if (FSX_ParseFile(file) == 0) {
    Frame frame;
    uint64_t seen = 0;
    m_piece = m_carried;  // the file's carried tail, mapped or copied
    m_pieceOffset = m_carriedOffset;
    m_pieceLength = m_carriedLength;
    m_carried = nullptr;
    m_cursor = std::max(m_cursor, m_carriedOffset);
    while (FSX_GetMediaFrame(file, &frame.info) == 0) {
      if (seen++ < m_taken) continue;
      frame.offset = Locate(frame.info);
      frame.exact = !m_gathered && !m_lost;
      Advance(frame);
      onFrame(frame);
    }
    if (seen >= m_taken) m_carriedLength = 0;
  }
  FSX_Destroy(file);
}

void Recording::Take(const std::function<void(const Frame&)>& onFrame) {
  Frame frame;
  while (FSX_GetMediaFrame(m_handle, &frame.info) == 0) {
    frame.offset = Locate(frame.info);
    frame.exact = !m_gathered && !m_lost;
    if (!m_streamType && frame.info.StreamType) m_streamType = frame.info.StreamType;
    Advance(frame);
    ++m_taken;
    onFrame(frame);
  }
}

void Recording::Push(const std::function<void(const Frame&)>& onFrame) {
  if (m_pieceOffset == 0 && m_pieceLength >= 12 && !std::memcmp(m_piece, "RIFF", 4) &&
      !std::memcmp(m_piece + 8, "AVI ", 4))
    m_container = Container::Avi;
  int r = FSX_InputData(m_handle, m_piece, static_cast<int32_t>(m_pieceLength));
  if (r == FSX_EUNKNOWN) {
    m_unrecognised.push_back({m_pieceOffset, m_pieceLength});
    m_cursor = m_read;
    return;
  }
  if (r < 0) throw Failure(kExitInput, m_name + ": the library refused the data (" + std::to_string(r) + ")");
  m_recognised = true;
  Take(onFrame);
  Carry();
}

void Recording::Read(const std::function<void(const Frame&)>& onFrame) {
  if (m_stdin) {
#ifdef _WIN32
    m_fd = _fileno(stdin);
    _setmode(m_fd, _O_BINARY);  // no line-end translation, no stop at ^Z
#else
    m_fd = STDIN_FILENO;
#endif
    m_streamed = true;
  } else {
    m_fd = OpenInput(m_path.c_str());
    if (m_fd < 0) throw Failure(kExitInput, m_name + ": cannot open: " + Cause(errno));
    FileStatus st {};
    if (StatusOf(m_fd, &st) != 0) throw Failure(kExitInput, m_name + ": cannot read: " + Cause(errno));
    if (IsDirectory(st)) throw Failure(kExitInput, m_name + ": cannot read: is a directory");
    m_streamed = !IsRegular(st);  // a pipe or device named on the command line
    if (!m_streamed) {
      m_total = static_cast<uint64_t>(st.st_size);
#ifdef _WIN32
      m_streamed = m_total > 0;
#else
      // Too large to map into this process (a 32-bit one): read it in pieces.
      bool fits = static_cast<uint64_t>(static_cast<size_t>(m_total)) == m_total;
      void* view = m_total && fits ? mmap(nullptr, static_cast<size_t>(m_total), PROT_READ, MAP_PRIVATE, m_fd, 0) : MAP_FAILED;
      if (view != MAP_FAILED) {
        m_map = static_cast<const uint8_t*>(view);
        m_mapSize = m_total;
        madvise(view, m_mapSize, MADV_SEQUENTIAL);
      } else {
        m_streamed = m_total > 0;
      }
#endif
    }
  }
  if (m_streamed) m_buffer.resize(kPiece);
  if (FSX_CreateStream(kStreamBuffer, &m_handle) != 0)
    throw Failure(kExitInput, m_name + ": cannot create a stream handle");

  Progress progress("reading " + m_name, m_total);
  while (Fill()) {
    Push(onFrame);
    progress.Update(m_read);
  }
  progress.Finish();
  // A regular file can be opened again by name for the library to finish
  // its tail (on Windows every one of them, read in pieces, not mapped).
#ifdef _WIN32
  bool reopenable = m_total > 0;
#else
  bool reopenable = m_map != nullptr;
#endif
  if (reopenable && m_recognised && m_carriedLength) Drain(onFrame);
  if (m_carriedLength) m_tail = {m_carriedOffset, m_carriedLength};
  if (m_read == 0) throw Failure(kExitInput, m_name + ": empty input");
  if (!m_recognised) throw Failure(kExitInput, m_name + ": format not recognised");
}

}  // namespace cli
