// The builder for JXMF frame files. Build jumps from frame to frame by the
// frame length in each header and indexes key frames (0xFD, 0xFB) or, in
// every-frame mode, every video, audio and auxiliary frame. Probe reads up to
// 4 MiB of the head and 2 MiB of the tail for the summary and estimates the
// video frame count from sequence numbers. Payloads, trailers and closing
// magics are not checked; the header checksum and a plausible length are.
#pragma once

#include "index/IndexBuilder.h"

namespace fsx {

class ByteReader;

class JxmfIndexBuilder : public IndexBuilder {
 public:
  int Build(os::File& file, uint64_t startOffset, std::vector<IndexEntry>& entries, uint32_t& frameCount,
            uint32_t& firstDateTime, uint32_t& lastDateTime, uint64_t fileSize, int32_t indexMode) override;
  void Probe(os::File& probe, uint32_t& frameCount, MediaInfo& info) override;

  static constexpr size_t kWindow = 4096;         // bytes read at every step of the walk
  static constexpr uint64_t kSkip = kWindow - 4;  // advance over a window without a magic
  static constexpr uint64_t kLeastBeforeRead = 36;
  static constexpr uint64_t kLeastForFrame = 1024;  // a frame starting closer to the end is not indexed
  static constexpr int32_t kMinLength = 5;
  static constexpr int32_t kMaxLength = 512000;

 private:
  // The key-frame rate from the two records after the fixed header: 0x81
  // then 0x80 (rate at byte 27) or 0x80 then 0x81 (rate at byte 31).
  static int32_t PairedRate(const ByteReader& h);
  // Every-frame mode rate of a 0xFD frame: the first 0x81 or 0xFF record.
  static int32_t WalkedRate(const ByteReader& h);
};

}  // namespace fsx
