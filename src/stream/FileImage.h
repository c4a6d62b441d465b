// A whole file read into memory this object owns: what FSX_ParseFile cuts
// into frames. The bytes are read in large pieces through the file opened at
// the start of Load, so the copy is the file as that open found it, however
// the file changes afterwards:
//   - a file that shrinks (or is truncated to nothing) while it is read is
//     copied as far as it could be read, as if it had been cut there;
//   - a file that grows is copied up to the size it had when Load began;
//   - a file renamed over the name, or removed, is read on as the file that
//     was opened.
// Frames point into the copy, so their bytes stay readable and unchanged
// until the copy is released or replaced, whatever becomes of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace fsx {

class FileImage {
 public:
  FileImage() = default;
  FileImage(const FileImage&) = delete;
  FileImage& operator=(const FileImage&) = delete;

  // 0; -13 when the file cannot be opened or is not a regular file (a
  // directory, a FIFO, a device: answered at once); -12 when nothing could
  // be read (an empty file), or the copy cannot be had (larger than half the
  // machine's memory, or out of memory). The previous copy is gone either
  // way.
  int Load(const char* name);
  void Release();
  const uint8_t* Data() const { return m_data.get(); }
  size_t Size() const { return m_size; }

 private:
  std::unique_ptr<uint8_t[]> m_data;
  size_t m_capacity = 0;
  size_t m_size = 0;
};

}  // namespace fsx
