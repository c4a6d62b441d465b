// The memory of file copies (FileImage), kept across parses and handles:
// a copy given back is kept for the next parse of any handle while the
// copies kept hold at most kKeep bytes, so that a host parsing file after
// file gets memory whose pages are already there instead of asking the
// system for new ones (each page of which it then zeroes and maps on the
// first write: for a copy read from the page cache, that costs more than the
// copy). Blocks begin on a page, on a large page from 4 MiB on (the system's
// copy into memory that is 16 bytes off a 32-byte boundary, where the
// allocator puts large blocks, takes twice as long on some processors).
// Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fsx {

class ImagePool {
 public:
  static constexpr size_t kKeep = size_t{64} << 20;

  // A block of at least n bytes (its size in *capacity): the smallest kept
  // one that is large enough, or a new one; null when memory is short.
  static uint8_t* Take(size_t n, size_t* capacity);
  // Gives a block of Take back (null: nothing).
  static void Give(uint8_t* block, size_t capacity);
  // Frees every kept block (for tests that count allocations).
  static void Clear();
};

}  // namespace fsx
