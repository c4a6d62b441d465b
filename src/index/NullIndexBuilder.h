// The builder for files that get no index (ASF files, MPEG-4 video
// elementary streams): every Build fails at once, Probe finds nothing.
#pragma once

#include "index/IndexBuilder.h"

namespace fsx {

class NullIndexBuilder : public IndexBuilder {
 public:
  int Build(os::File&, uint64_t, std::vector<IndexEntry>&, uint32_t&, uint32_t&, uint32_t&, uint64_t,
            int32_t) override {
    return 1;
  }
  void Probe(os::File&, uint32_t&, MediaInfo&) override {}
};

}  // namespace fsx
