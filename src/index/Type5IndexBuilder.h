// The builder for block files (00 00 01 F2 video blocks, 00 00 01 F0 audio).
#pragma once

#include "index/IndexBuilder.h"

namespace fsx {

class Type5IndexBuilder : public IndexBuilder {
 public:
  int Build(const char* fileName, uint64_t startOffset, std::vector<IndexEntry>& entries, uint32_t& frameCount,
            uint32_t& firstDateTime, uint32_t& lastDateTime, uint64_t fileSize, int32_t indexMode) override;
  void Probe(os::File& probe, uint32_t& frameCount, MediaInfo& info) override;
};

}  // namespace fsx
