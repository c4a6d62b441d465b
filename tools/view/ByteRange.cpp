/*
 * Turns a Range header's value into the bytes to send and writes the Content-Range text that
 * answers it. Of splits the value at its dash and reads each side as a number; ContentRange then
 * prints the first and length that Of has set.
 */
#include "tools/view/ByteRange.h"

#include <cctype>
#include <optional>

namespace view {

namespace {

// A decimal number of at most 18 digits (no sign, no space); nullopt else.
std::optional<uint64_t> Number(const std::string& s) {
  // Eighteen digits stay far below 2^64, so the sum below cannot overflow.
  if (s.empty() || s.size() > 18) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return v;
}

}  // namespace

ByteRange ByteRange::Of(const std::string& header, uint64_t size) {
  ByteRange r;
  if (header.empty()) return r;
  // From here on an early return refuses the request, unless it sets another kind first.
  r.kind = Kind::Unsatisfiable;
  const std::string unit = "bytes=";
  if (header.compare(0, unit.size(), unit) != 0) return r;
  const std::string spec = header.substr(unit.size());
  if (spec.find(',') != std::string::npos) {
    r.kind = Kind::Whole;
    return r;
  }
  const size_t dash = spec.find('-');
  if (dash == std::string::npos) return r;
  const std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
  if (a.empty()) {  // the last b bytes
    const std::optional<uint64_t> n = Number(b);
    if (!n || *n == 0 || size == 0) return r;
    // For size 1000, "-200" gives first 800 and length 200, and "-5000" gives all 1000 bytes.
    r.first = *n >= size ? 0 : size - *n;
    r.length = size - r.first;
  } else {
    const std::optional<uint64_t> first = Number(a);
    if (!first || *first >= size) return r;
    uint64_t last = size - 1;
    if (!b.empty()) {
      const std::optional<uint64_t> l = Number(b);
      if (!l || *l < *first) return r;
      // An end past the resource is cut: 900-2000 of 1000 bytes becomes 900-999, length 100.
      last = std::min(*l, size - 1);
    }
    r.first = *first;
    r.length = last - *first + 1;
  }
  r.kind = Kind::Part;
  return r;
}

std::string ByteRange::ContentRange(uint64_t size) const {
  if (kind != Kind::Part) return "bytes */" + std::to_string(size);
  return "bytes " + std::to_string(first) + "-" + std::to_string(first + length - 1) + "/" + std::to_string(size);
}

}  // namespace view
