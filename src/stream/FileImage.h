// A file read into memory this object owns: what FSX_ParseFile cuts into
// frames. The bytes are read in large pieces through the file opened at the
// start of Load, so the copy is the file as that open found it, however the
// file changes afterwards:
//   - a file that shrinks (or is truncated to nothing) while it is read is
//     copied as far as it could be read, as if it had been cut there;
//   - a file that grows is copied up to the size it had when Load began;
//   - a file renamed over the name, or removed, is read on as the file that
//     was opened.
// Frames point into the copy, so their bytes stay readable and unchanged
// until the copy is released or replaced, whatever becomes of the file.
//
// The file is searched window by window as it is read, and the frames are
// cut from the window in which the search finds a format (the file's start
// when a format begins in its first window, as it does in recordings), so
// that a file gives the same frames whether its format was known before or
// not. When the format is still to be found, the bytes before that window
// are not kept, and a file in which none is found costs one read with
// memory for one piece, however large it is. When the format is known, the
// file is read whole and cut from its start when no window holds a format.
//
// The memory comes from ImagePool, which keeps the memory of released copies
// for the next parse of any handle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Platform.h"

namespace fsx {

class FileImage {
 public:
  // How the format is searched for while the file is read.
  struct Search {
    size_t step;   // windows begin this many bytes apart (a multiple of 4096)
    size_t least;  // the bytes from a window's start a decision needs (fewer only at the end of the file)
    // Whether a format begins in the window at data (n bytes at hand).
    bool (*found)(const uint8_t* data, size_t n);
  };

  FileImage() = default;
  ~FileImage() { Release(); }
  FileImage(const FileImage&) = delete;
  FileImage& operator=(const FileImage&) = delete;

  // The file from the window in which search finds a format; when none
  // does, the whole file if formatKnown, else nothing. 0; -13 when the file
  // cannot be opened or is not a regular file (a directory, a FIFO, a
  // device: answered at once); -12 when nothing could be read (an empty
  // file), or the copy cannot be had (larger than half the machine's memory,
  // or out of memory); -20 when the search found no format and none was
  // known. The previous copy is gone either way.
  int Load(const char* name, const Search& search, bool formatKnown);
  void Release();
  const uint8_t* Data() const { return m_block + m_skip; }
  size_t Size() const { return m_size; }
  // The file offset of Data()[0].
  uint64_t Offset() const { return m_offset; }

 private:
  // Whether a copy of n bytes may be had (see Load).
  static bool Fits(uint64_t n);
  // m_block holding at least n bytes; false when memory is short.
  bool Reserve(size_t n);
  // Reads the file until the search finds a format: the copy then begins
  // at *from and holds the first *have bytes. 0, -12 or -20.
  int Find(os::File& file, uint64_t size, const Search& search, uint64_t* from, size_t* have);

  uint8_t* m_block = nullptr;
  size_t m_capacity = 0;
  size_t m_skip = 0;  // bytes of m_block before Data()
  size_t m_size = 0;
  uint64_t m_offset = 0;
};

}  // namespace fsx
