// The files a recording is read from, as the operating system gives them:
// opened without waiting on a FIFO's writer, read in full pieces, and told
// apart from folders, FIFOs and devices, which the hosts refuse at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hosts {

// An open input; -1 when it could not be opened.
class InputFile {
 public:
  // Opens a file by name (errno tells why not); a FIFO is opened without
  // waiting for its writer, so that it is refused at once.
  static InputFile Open(const std::string& path);
  // Standard input, in binary mode.
  static InputFile StandardInput();

  InputFile(InputFile&& o) noexcept : m_fd(o.m_fd), m_own(o.m_own) { o.m_fd = -1; }
  InputFile& operator=(InputFile&& o) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  bool IsOpen() const { return m_fd >= 0; }
  // What the file is; false when it cannot be told (errno tells).
  struct Kind {
    bool regular = false, directory = false, fifo = false;
    uint64_t size = 0;
  };
  bool Status(Kind* kind) const;
  // Reads up to n bytes, fewer only at the end of the input; -1 on an error
  // (errno tells).
  int64_t ReadFully(uint8_t* to, size_t n) const;

 private:
  InputFile(int fd, bool own) : m_fd(fd), m_own(own) {}
  int m_fd = -1;
  bool m_own = true;
};

// Why the path cannot be read as a recording: empty for a regular file it
// may open; else the cause ("cannot open: Permission denied", "cannot read:
// is a directory", "cannot read: is a FIFO, not a regular file"). Never waits
// on a FIFO. pipeHint: the commands that read standard input say so.
std::string ReadProblem(const std::string& path, bool pipeHint = false);
// The cause for a name that leads to no regular file.
std::string NotRegular(bool directory, bool fifo, bool pipeHint);

// Commands that hand a file name to the library: refuses standard input
// (usage) and names the cause when the file cannot be opened or is not a
// regular file (input).
void NeedFile(const std::string& path, const char* command);

}  // namespace hosts
