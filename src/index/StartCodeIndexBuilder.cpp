#include "index/StartCodeIndexBuilder.h"

namespace fsx {

// Start-code files cannot be indexed yet: every build fails.
int StartCodeIndexBuilder::Build(const char*, uint64_t, std::vector<IndexEntry>&, uint32_t&, uint32_t&, uint32_t&,
                                 uint64_t, int32_t) {
  return 1;
}

void StartCodeIndexBuilder::Probe(os::File&, uint32_t&, MediaInfo&) {}

}  // namespace fsx
