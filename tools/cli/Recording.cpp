#include "Recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Cli.h"
#include "OutputText.h"
#include "Progress.h"

namespace cli {

namespace {

// Pieces pushed at once. Large pieces make straddling frames rare; the size
// is the same for files and standard input so both cut alike.
constexpr uint32_t kPiece = 4u << 20;
constexpr size_t kPieceAlign = 4096;
// The handle's stream buffer: the library's default capacity.
constexpr uint32_t kStreamBuffer = 0x180000;
// The bytes of a sync mark, which a damaged-data record counts with the
// frame after it.
constexpr uint64_t kMark = 4;
std::string Cause(int error) { return std::strerror(error); }

// The piece buffer of the thread's last recording: the next recording on the
// same thread takes it (an archive run's workers read file after file), so
// that its pages are not zeroed and faulted in again for every file (page
// faults of all threads meet in the process's lock of its memory map).
std::vector<uint8_t>& ThreadPieceBuffer() {
  static thread_local std::vector<uint8_t> buffer;
  return buffer;
}

#ifdef _WIN32
// Windows: the C runtime's descriptors, in binary mode.
using FileStatus = struct _stat64;
int OpenInput(const char* path) { return _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT); }
int StatusOf(int fd, FileStatus* st) { return _fstat64(fd, st); }
int ReadInput(int fd, void* to, size_t n) { return _read(fd, to, static_cast<unsigned>(std::min<size_t>(n, 1u << 30))); }
int WriteOutput(int fd, const void* from, size_t n) {
  return _write(fd, from, static_cast<unsigned>(std::min<size_t>(n, 1u << 30)));
}
void CloseInput(int fd) { _close(fd); }
bool IsDirectory(const FileStatus& st) { return (st.st_mode & _S_IFMT) == _S_IFDIR; }
bool IsRegular(const FileStatus& st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }
bool IsPipe(const FileStatus& st) { return (st.st_mode & _S_IFMT) == _S_IFIFO; }
int ProcessId() { return _getpid(); }
int CreateScratch(const char* path) {
  return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
int OpenForWriting(const char* path) { return _open(path, _O_WRONLY | _O_TRUNC | _O_BINARY | _O_NOINHERIT); }
#else
using FileStatus = struct stat;
// A FIFO is opened without waiting for a writer, so that it is refused at
// once; a file's reads then block as usual.
int OpenInput(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd >= 0) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}
int StatusOf(int fd, FileStatus* st) { return fstat(fd, st); }
ssize_t ReadInput(int fd, void* to, size_t n) { return read(fd, to, n); }
ssize_t WriteOutput(int fd, const void* from, size_t n) { return write(fd, from, n); }
void CloseInput(int fd) { close(fd); }
bool IsDirectory(const FileStatus& st) { return S_ISDIR(st.st_mode); }
bool IsRegular(const FileStatus& st) { return S_ISREG(st.st_mode); }
bool IsPipe(const FileStatus& st) { return S_ISFIFO(st.st_mode); }
int ProcessId() { return static_cast<int>(getpid()); }
int CreateScratch(const char* path) { return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); }
int OpenForWriting(const char* path) { return open(path, O_WRONLY | O_TRUNC | O_CLOEXEC); }
#endif

// Reads up to n bytes, fewer only at the end of the input; -1 on an error
// (errno tells).
int64_t ReadFully(int fd, uint8_t* to, size_t n) {
  size_t have = 0;
  while (have < n) {
    auto r = ReadInput(fd, to + have, n - have);
    if (r == 0) break;
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    have += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(have);
}

bool WriteFully(int fd, const uint8_t* from, size_t n) {
  while (n) {
    auto r = WriteOutput(fd, from, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    from += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// The stream type detection chose, as far as the frame tells it (0: not).
// Frames of AVI files carry 0 in their StreamType field, but detection chose
// the AVI codec (1, 3 MJPEG or 4 H.264) as the stream type, and their video
// frames carry that codec as Codec. Outside AVI files 1 is no stream type:
// it marks the key pictures a block stream's frames begin at.
uint32_t DetectedStreamType(const FSX_FrameInfo& f, Container c) {
  if (c != Container::Avi) return f.StreamType == 1 ? 0 : f.StreamType;
  const bool told = f.MediaType == FSX_MEDIA_VIDEO && (f.Codec == 1 || f.Codec == 3 || f.Codec == 4);
  return told ? f.Codec : 0;
}

// Where the first n bytes at p occur in [from, to) of bytes; -1 when not.
int64_t Find(const uint8_t* bytes, uint64_t from, uint64_t to, const uint8_t* p, size_t n) {
  for (uint64_t j = from; j + n <= to; ++j)
    if (!std::memcmp(bytes + j, p, n)) return static_cast<int64_t>(j);
  return -1;
}

}  // namespace

// A file for the library to parse by name, filled by the tool; gone with
// this object. In memory where the system has such files, else in the
// temporary directory.
class Scratch {
 public:
  Scratch() {
#if defined(__linux__) && defined(MFD_CLOEXEC)
    m_fd = memfd_create("framesift-end", MFD_CLOEXEC);
    if (m_fd >= 0) {
      m_name = "/proc/self/fd/" + std::to_string(m_fd);
      if (access(m_name.c_str(), R_OK) == 0) return;
      close(m_fd);
      m_fd = -1;
      m_name.clear();
    }
#endif
    static std::atomic<unsigned> serial{0};
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) return;
    for (int attempt = 0; attempt < 16; ++attempt) {
      std::string name = (dir / ("framesift-end-" + std::to_string(ProcessId()) + "-" + std::to_string(serial++)))
                             .string();
      int fd = CreateScratch(name.c_str());
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return;
      }
      CloseInput(fd);
      m_name = name;
      m_remove = true;
      return;
    }
  }
  ~Scratch() {
    if (m_remove) std::remove(m_name.c_str());
    if (m_fd >= 0) CloseInput(m_fd);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // Empty when the file could not be made.
  const std::string& Name() const { return m_name; }

  // The file's bytes from now on.
  bool Fill(const std::vector<uint8_t>& bytes) {
    if (m_name.empty()) return false;
#if defined(__linux__) && defined(MFD_CLOEXEC)
    if (m_fd >= 0) return ftruncate(m_fd, 0) == 0 && lseek(m_fd, 0, SEEK_SET) == 0 && WriteFully(m_fd, bytes.data(), bytes.size());
#endif
    int fd = OpenForWriting(m_name.c_str());
    if (fd < 0) return false;
    bool written = WriteFully(fd, bytes.data(), bytes.size());
    CloseInput(fd);
    return written;
  }

 private:
  int m_fd = -1;
  bool m_remove = false;
  std::string m_name;
};

namespace {

// A file handle, destroyed with this object.
struct FileHandle {
  FSX_HANDLE handle = nullptr;
  ~FileHandle() {
    if (handle) FSX_Destroy(handle);
  }
};

}  // namespace

Recording::Recording(std::string path) : m_path(std::move(path)), m_stdin(m_path == "-") {
  m_name = m_stdin ? "standard input" : ShownName(m_path);
}

Recording::~Recording() {
  ReturnPieceBuffer();
  if (m_handle) FSX_Destroy(m_handle);
  if (m_fd >= 0 && !m_stdin) CloseInput(m_fd);
}

bool Recording::Fill() {
  m_at.pieceOffset = m_read;
  int64_t n = ReadFully(m_fd, m_piece, m_pieceSize);
  if (n < 0) throw Failure(kExitInput, m_name + ": read failed: " + Cause(errno));
  m_at.pieceLength = static_cast<uint32_t>(n);
  m_at.piece = m_piece;
  m_read += m_at.pieceLength;
  return m_at.pieceLength > 0;
}

void Recording::Carry() {
  // The bytes the handle carries to the next piece are the last ones read.
  uint8_t probe = 0;
  uint32_t length = 1;
  int carried = FSX_GetRemainData(m_handle, &probe, &length);
  m_at.carriedLength = carried > 0 ? static_cast<uint32_t>(carried) : 0;
  m_at.carriedOffset = m_read - m_at.carriedLength;
  if (!m_at.carriedLength) {
    m_at.carried = nullptr;
  } else {
    m_carry.resize(m_at.carriedLength);
    length = m_at.carriedLength;
    FSX_GetRemainData(m_handle, m_carry.data(), &length);
    m_at.carried = m_carry.data();
  }
}

Frame Recording::Locate(const FSX_FrameInfo& f, Place& at) const {
  Frame frame{f, at.cursor, false, {}};
  bool gathered = false;
  bool found = [&] {
    const uint8_t* p = f.FrameStart;
    if (!p) return true;  // no bytes: where the last frame ended
    if (at.piece && p >= at.piece && p < at.piece + at.pieceLength) {
      frame.offset = at.pieceOffset + static_cast<uint64_t>(p - at.piece);
      return true;
    }
    // A block stream's pictures and audio are gathered from several places
    // and handed out behind a header of their own: only their payload is
    // in the file.
    // (Their frames tell it from the first on: the pictures carry stream
    // type 0 or 1, which no other format but AVI gives its pictures, the
    // audio frames 5.)
    const bool gatheredKind = m_container != Container::Avi && (f.MediaType == FSX_MEDIA_VIDEO ? f.StreamType <= 1
                                                                : f.MediaType == FSX_MEDIA_AUDIO && f.StreamType == 5);
    // Copied into the stream buffer: its first bytes are among the carried
    // ones (from the sync mark that a damaged-data record before it ends
    // with).
    size_t want = std::min<size_t>(std::max<uint32_t>(f.FrameLength, 4), 32);
    const uint64_t mark = at.cursor > kMark ? at.cursor - kMark : 0;
    if (at.carried && !gatheredKind) {
      uint64_t from = mark > at.carriedOffset ? mark - at.carriedOffset : 0;
      for (uint64_t j = from; j < at.carriedLength; ++j) {
        size_t n = std::min<size_t>(want, at.carriedLength - j);
        if (!std::memcmp(at.carried + j, p, n)) {
          frame.offset = at.carriedOffset + j;
          return true;
        }
      }
    }
    // Not among them: look a little way into the piece, from where the last
    // frame ended; for frames gathered from several places of the file,
    // where their payload begins.
    if (at.piece && at.cursor >= at.pieceOffset && !gatheredKind) {
      uint64_t from = at.cursor - at.pieceOffset;
      uint64_t to = std::min<uint64_t>(at.pieceLength, from + 65536);
      int64_t i = Find(at.piece, from, to, p, want);
      if (i < 0 && f.Payload && f.PayloadLength) {
        i = Find(at.piece, from, to, f.Payload, std::min<size_t>(f.PayloadLength, 32));
        gathered = i >= 0;
      }
      if (i >= 0) {
        frame.offset = at.pieceOffset + static_cast<uint64_t>(i);
        return true;
      }
    }
    if (!gatheredKind) return false;
    // A frame gathered from several places of the file (block streams):
    // where its payload begins, after the last payload of its kind (such
    // frames come in the order they are closed, audio before the picture
    // whose blocks it stands between), and near it: key pictures begin with
    // the same header group, so a far match is another picture. The
    // payload's first bytes may end the block they begin in, so shorter
    // heads are tried after longer ones.
    const bool audio = f.MediaType == FSX_MEDIA_AUDIO;
    uint64_t& kindCursor = audio ? at.audioCursor : at.videoCursor;
    if (at.piece && f.Payload && f.PayloadLength) {
      const uint64_t from = kindCursor > at.pieceOffset ? kindCursor - at.pieceOffset : 0;
      const uint64_t to = std::min<uint64_t>(at.pieceLength, from + (audio ? 65536 : at.videoNear));
      for (size_t head : {size_t{64}, size_t{32}, size_t{16}, size_t{8}}) {
        int64_t i = Find(at.piece, from, to, f.Payload, std::min<size_t>(f.PayloadLength, head));
        if (i < 0) continue;
        frame.offset = at.pieceOffset + static_cast<uint64_t>(i);
        // The payload takes at least its length in the file (a picture's is
        // spread over blocks, with their headers and audio between them): the
        // next one of its kind begins after that (less the header group of a
        // key picture after it, which the picture before it holds too: at
        // most 64 bytes), within about a quarter as much again.
        kindCursor = frame.offset + (f.PayloadLength > 64 ? f.PayloadLength - 64 : 1);
        if (!audio) at.videoNear = f.PayloadLength / 4 + 2048;
        gathered = true;
        return true;
      }
    }
    return false;
  }();
  frame.exact = found && !gathered;
  // A frame gathered from several pieces of the file is longer there than
  // its record says: the next one is searched for from just after its start.
  if (found) at.cursor = std::max(at.cursor, frame.offset + (gathered ? 1 : f.FrameLength));
  return frame;
}

uint64_t Recording::TakeTail(FSX_HANDLE handle, uint64_t skip, const std::function<void(const Frame&)>& onFrame) {
  // The frames after the first 'skip' lie in the carried tail.
  Place at;
  at.piece = m_at.carried;
  at.pieceOffset = m_at.carriedOffset;
  at.pieceLength = m_at.carriedLength;
  at.cursor = std::max(m_at.cursor, m_at.carriedOffset);
  at.videoCursor = m_at.videoCursor;
  at.audioCursor = m_at.audioCursor;
  at.videoNear = m_at.videoNear;
  // The frames point into the handle's copy of the file (but for what the
  // library gathered elsewhere), so where one of them lies in the carried
  // bytes places the others there too: also those that begin before frames
  // handed out ahead of them (a program stream's video frame after the
  // audio packets inside it) and those too short to be found by their bytes.
  uintptr_t base = 0;
  int tries = 0;
  FSX_FrameInfo f;
  uint64_t seen = 0;
  while (FSX_GetMediaFrame(handle, &f) == 0) {
    if (seen++ < skip) continue;
    if (!base && tries < 4 && f.FrameStart && f.FrameLength >= 8) {
      ++tries;
      base = TailBase(f, at.cursor - at.pieceOffset);
    }
    const uintptr_t p = reinterpret_cast<uintptr_t>(f.FrameStart);
    Frame frame;
    if (base && f.FrameStart && p >= base && p - base <= at.pieceLength && f.FrameLength <= at.pieceLength - (p - base)) {
      frame = Frame{f, at.pieceOffset + (p - base), true, {}};
      at.cursor = std::max(at.cursor, frame.offset + f.FrameLength);
    } else {
      frame = Locate(f, at);
    }
    LearnStreamType(f);
    Hand(frame, at, onFrame);
  }
  return seen;
}

uintptr_t Recording::TailBase(const FSX_FrameInfo& f, uint64_t from) const {
  // Where the frame's first bytes occur first in the carried bytes from
  // where the last frame ended, if its whole bytes stand there (the search
  // compares a bounded prefix at each place, so that bytes of one value
  // throughout cost no more).
  if (f.FrameLength > m_at.carriedLength) return 0;
  const size_t want = std::min<size_t>(f.FrameLength, 32);
  for (uint64_t j = from; j + f.FrameLength <= m_at.carriedLength; ++j) {
    if (m_at.carried[j] != f.FrameStart[0] || std::memcmp(m_at.carried + j, f.FrameStart, want)) continue;
    if (std::memcmp(m_at.carried + j, f.FrameStart, f.FrameLength)) return 0;
    return reinterpret_cast<uintptr_t>(f.FrameStart) - static_cast<uintptr_t>(j);
  }
  return 0;
}

void Recording::DrainWhole(const std::function<void(const Frame&)>& onFrame) {
  // The library's parse of the whole file: its frames after the ones
  // already taken finish the file.
  FileHandle file;
  if (FSX_CreateFile(m_path.c_str(), &file.handle) != 0 || FSX_ParseFile(file.handle) != 0) return;
  if (TakeTail(file.handle, m_taken, onFrame) >= m_taken) m_at.carriedLength = 0;
}

bool Recording::DrainEnd(const std::function<void(const Frame&)>& onFrame) {
  // The carried bytes become the scratch file, which the handle parses
  // whole: the end of the data is the end of the stream. The handle keeps
  // what it learnt of the stream before them (its format and its clock), so
  // their frames come out as in the parse of the whole file.
  if (!m_scratch || !m_scratch->Fill(m_carry) || FSX_ParseFile(m_handle) != 0) return false;
  TakeTail(m_handle, 0, onFrame);
  m_at.carriedLength = 0;
  return true;
}

void Recording::ReturnPieceBuffer() {
  if (m_buffer.empty()) return;
  m_buffer.swap(ThreadPieceBuffer());
  std::vector<uint8_t>().swap(m_buffer);  // another recording's, returned meanwhile
}

void Recording::Drain(const std::function<void(const Frame&)>& onFrame) {
  // The piece buffer has done its work: the thread's next recording may
  // take it while the end is parsed.
  ReturnPieceBuffer();
  // Only when the carried bytes cannot be parsed as a file is the whole
  // file parsed again. (A block stream's last picture, open in its
  // assembly, is closed by the parse of the carried bytes: the handle keeps
  // it; an AVI frame chunk is taken once it is whole, so what an AVI file
  // carries at its end is a chunk cut short, as in the whole file.)
  if (!DrainEnd(onFrame)) DrainWhole(onFrame);
}

void Recording::LearnStreamType(const FSX_FrameInfo& f) {
  if (!m_streamType) m_streamType = DetectedStreamType(f, m_container);
}

void Recording::Hand(Frame& frame, const Place& at, const std::function<void(const Frame&)>& onFrame) {
  if (m_slots && frame.exact && frame.info.MediaType == FSX_MEDIA_VIDEO && frame.info.FrameStart)
    frame.slot = m_slots->Place(frame.offset, frame.info.FrameLength, {at.piece, at.pieceOffset, at.pieceLength});
  m_reading.Observe(frame.info);
  onFrame(frame);
}

void Recording::Take(const std::function<void(const Frame&)>& onFrame) {
  FSX_FrameInfo f;
  while (FSX_GetMediaFrame(m_handle, &f) == 0) {
    Frame frame = Locate(f, m_at);
    LearnStreamType(f);
    ++m_taken;
    Hand(frame, m_at, onFrame);
  }
}

void Recording::Push(const std::function<void(const Frame&)>& onFrame) {
  if (m_at.pieceOffset == 0) {
    m_reading.Head(m_at.piece, m_at.pieceLength);
    if (m_at.pieceLength >= 12 && !std::memcmp(m_at.piece, "RIFF", 4) && !std::memcmp(m_at.piece + 8, "AVI ", 4)) {
      m_container = Container::Avi;
      m_slots = std::make_unique<AviSlots>(m_regular ? m_path : std::string());
    }
  }
  if (m_streamType == 0 || m_streamType == 7) m_programStreams.Feed(m_at.piece, m_at.pieceLength);
  int r = FSX_InputData(m_handle, m_at.piece, static_cast<int32_t>(m_at.pieceLength));
  if (r == FSX_EUNKNOWN) {
    // Pieces one after the other make one range.
    if (!m_unrecognised.empty() && m_unrecognised.back().offset + m_unrecognised.back().length == m_at.pieceOffset)
      m_unrecognised.back().length += m_at.pieceLength;
    else
      m_unrecognised.push_back({m_at.pieceOffset, m_at.pieceLength});
    m_at.cursor = m_read;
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
  } else {
    m_fd = OpenInput(m_path.c_str());
    if (m_fd < 0) throw Failure(kExitInput, m_name + ": cannot open: " + Cause(errno));
    FileStatus st {};
    if (StatusOf(m_fd, &st) != 0) throw Failure(kExitInput, m_name + ": cannot read: " + Cause(errno));
    m_regular = IsRegular(st);
    // Only regular files are read by name: a FIFO would be waited on while
    // its writer is silent (a pipe goes to standard input, "-"), a device
    // may never end (/dev/zero).
    if (!m_regular) throw Failure(kExitInput, m_name + ": " + NotRegular(IsDirectory(st), IsPipe(st), true));
    m_total = static_cast<uint64_t>(st.st_size);
  }
  // A small file needs no more than its size (zeroing a whole piece would
  // cost more than reading it); the buffer of the thread's last recording
  // serves when it is large enough. The piece begins on a page: the
  // system's copy into memory 16 bytes off a 32-byte boundary (where the
  // allocator puts large blocks) takes twice as long on some processors.
  m_pieceSize = m_regular ? static_cast<size_t>(std::clamp<uint64_t>(m_total, 65536, kPiece)) : kPiece;
  m_buffer.swap(ThreadPieceBuffer());
  if (m_buffer.size() < m_pieceSize + kPieceAlign) {
    std::vector<uint8_t>().swap(m_buffer);
    m_buffer.resize(m_pieceSize + kPieceAlign);
  }
  const uintptr_t at = reinterpret_cast<uintptr_t>(m_buffer.data());
  m_piece = m_buffer.data() + ((kPieceAlign - at % kPieceAlign) % kPieceAlign);
  // A regular file is pushed to a file handle of a scratch file, which
  // parses the end of the recording at the end.
  if (m_regular) {
    m_scratch = std::make_unique<Scratch>();
    if (m_scratch->Name().empty() || FSX_CreateFile(m_scratch->Name().c_str(), &m_handle) != 0) m_handle = nullptr;
  }
  if (!m_handle && FSX_CreateStream(kStreamBuffer, &m_handle) != 0)
    throw Failure(kExitInput, m_name + ": cannot create a stream handle");

  Progress progress("reading " + m_name, m_total);
  while (Fill()) {
    Push(onFrame);
    progress.Update(m_read);
  }
  progress.Finish();
  // A regular file's carried tail is parsed as a whole file, which ends the
  // stream (its last frame, a block stream's last picture too).
  if (m_regular && m_read && m_recognised && m_at.carriedLength) Drain(onFrame);
  if (m_at.carriedLength) m_tail = {m_at.carriedOffset, m_at.carriedLength};
  if (m_read == 0) throw Failure(kExitInput, m_name + ": empty input");
  if (!m_recognised) throw Failure(kExitInput, m_name + ": format not recognised");
}

}  // namespace cli
