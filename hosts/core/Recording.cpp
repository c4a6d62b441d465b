#include "hosts/core/Recording.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "hosts/core/Failure.h"
#include "hosts/core/FileNames.h"
#include "hosts/core/Progress.h"

namespace hosts {

namespace {

// Pieces pushed at once. Large pieces make straddling frames rare; the size
// is the same for files and standard input so both cut alike.
constexpr uint32_t kPiece = 4u << 20;
constexpr size_t kPieceAlign = 4096;

std::string Cause(int error) { return std::strerror(error); }

// The piece buffer of the thread's last recording: the next recording on the
// same thread takes it (an archive run's workers read file after file), so
// that its pages are not zeroed and faulted in again for every file (page
// faults of all threads meet in the process's lock of its memory map).
std::vector<uint8_t>& ThreadPieceBuffer() {
  static thread_local std::vector<uint8_t> buffer;
  return buffer;
}

}  // namespace

Recording::Recording(std::string path) : m_path(std::move(path)), m_stdin(m_path == "-") {
  m_name = m_stdin ? "standard input" : ShownName(m_path);
}

Recording::~Recording() { ReturnPieceBuffer(); }

void Recording::ReturnPieceBuffer() {
  if (m_buffer.empty()) return;
  m_buffer.swap(ThreadPieceBuffer());
  std::vector<uint8_t>().swap(m_buffer);  // another recording's, returned meanwhile
}

void Recording::Read(const FrameFeed::OnFrame& onFrame) {
  InputFile input = m_stdin ? InputFile::StandardInput() : InputFile::Open(m_path);
  bool regular = false;
  uint64_t total = 0;  // size of a regular file, for the progress line
  if (!m_stdin) {
    if (!input.IsOpen()) throw Failure(kExitInput, m_name + ": cannot open: " + Cause(errno));
    InputFile::Kind kind;
    if (!input.Status(&kind)) throw Failure(kExitInput, m_name + ": cannot read: " + Cause(errno));
    regular = kind.regular;
    // Only regular files are read by name: a FIFO would be waited on while
    // its writer is silent (a pipe goes to standard input, "-"), a device
    // may never end (/dev/zero).
    if (!regular) throw Failure(kExitInput, m_name + ": " + NotRegular(kind.directory, kind.fifo, true));
    total = kind.size;
  }
  // A small file needs no more than its size (zeroing a whole piece would
  // cost more than reading it); the buffer of the thread's last recording
  // serves when it is large enough. The piece begins on a page: the
  // system's copy into memory 16 bytes off a 32-byte boundary (where the
  // allocator puts large blocks) takes twice as long on some processors.
  const size_t pieceSize = regular ? static_cast<size_t>(std::clamp<uint64_t>(total, 65536, kPiece)) : kPiece;
  m_buffer.swap(ThreadPieceBuffer());
  if (m_buffer.size() < pieceSize + kPieceAlign) {
    std::vector<uint8_t>().swap(m_buffer);
    m_buffer.resize(pieceSize + kPieceAlign);
  }
  const uintptr_t at = reinterpret_cast<uintptr_t>(m_buffer.data());
  uint8_t* piece = m_buffer.data() + ((kPieceAlign - at % kPieceAlign) % kPieceAlign);

  if (regular) m_feed.WholeFile(m_path);
  if (!m_feed.Open()) throw Failure(kExitInput, m_name + ": cannot create a stream handle");
  const auto refused = [&] {
    return Failure(kExitInput,
                   m_name + ": the library refused the data (" + std::to_string(m_feed.RefusedWith()) + ")");
  };
  Progress progress("reading " + m_name, total);
  for (;;) {
    const int64_t n = input.ReadFully(piece, pieceSize);
    if (n < 0) throw Failure(kExitInput, m_name + ": read failed: " + Cause(errno));
    if (n == 0) break;
    if (!m_feed.Push(piece, static_cast<size_t>(n), onFrame)) throw refused();
    progress.Update(m_feed.Size());
  }
  progress.Finish();
  // The piece buffer has done its work: the thread's next recording may
  // take it while the end is parsed.
  ReturnPieceBuffer();
  m_feed.Finish(onFrame);
  if (m_feed.RefusedWith()) throw refused();
  if (m_feed.Size() == 0) throw Failure(kExitInput, m_name + ": empty input");
  if (!m_feed.Recognised()) throw Failure(kExitInput, m_name + ": format not recognised");
}

}  // namespace hosts
