// The picture sizes the recorders make, by which detection tells a real
// start-code or block header from chance bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace fsx {

inline constexpr uint32_t kRecorderHeights[] = {576, 480, 288, 240, 144, 120};

template <size_t N>
constexpr bool OneOf(uint32_t v, const uint32_t (&set)[N]) {
  return std::find(std::begin(set), std::end(set), v) != std::end(set);
}

}  // namespace fsx
