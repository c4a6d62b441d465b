#include "index/Type5IndexBuilder.h"

namespace fsx {

// Block files cannot be indexed yet: every build fails.
int Type5IndexBuilder::Build(const char*, uint64_t, std::vector<IndexEntry>&, uint32_t&, uint32_t&, uint32_t&,
                             uint64_t, int32_t) {
  return 1;
}

void Type5IndexBuilder::Probe(os::File&, uint32_t&, MediaInfo&) {}

}  // namespace fsx
