// The Range header of a request for one resource of a known size (RFC 9110):
// one range of bytes is answered with it alone (206), a range that lies
// outside the resource or does not parse is refused (416), and several
// ranges get the whole resource (200), which the standard allows.
#pragma once

#include <cstdint>
#include <string>

namespace view {

struct ByteRange {
  enum class Kind { Whole, Part, Unsatisfiable } kind = Kind::Whole;
  uint64_t first = 0, length = 0;  // Part: the bytes to send

  // header: the Range header's value (empty: none); size: the resource's.
  static ByteRange Of(const std::string& header, uint64_t size);
  // "bytes 0-99/1234"
  std::string ContentRange(uint64_t size) const;
};

}  // namespace view
