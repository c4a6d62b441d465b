// The builder for JXNK files: video frames opened by "JXNK" and a 32-bit
// payload length (8-byte header), audio frames by 00 00 01 F0 with a 16-bit
// payload length at bytes 6-7 (8-byte header). Build jumps from frame to
// frame by those lengths and steps one byte at a time over anything else; a
// frame longer than 1,572,864 bytes or cut short by the end of the file is
// not a frame.
//
// Video frames are numbered from 1 in file order. A video frame whose first
// MPEG-4 picture (00 00 01 B6) is intra coded is a key frame; its rate
// comes from user data (00 00 01 B2, seventh byte; 255 read as 1, above 150
// as 25) before its picture, else 0. Key-frame mode lists key frames, every-frame mode
// every frame (other video frames with rate mark 0, audio frames frame
// number 0 and mark -1). The format carries no date: date-times are 0. The
// frame count is the number of video frames.
#pragma once

#include "index/IndexBuilder.h"
#include "layouts/JxnkLayout.h"

namespace fsx {

class ByteReader;
class IndexReader;

class JxnkIndexBuilder : public IndexBuilder {
 public:
  int Build(os::File& file, uint64_t startOffset, std::vector<IndexEntry>& entries, uint32_t& frameCount,
            uint32_t& firstDateTime, uint32_t& lastDateTime, uint64_t fileSize, int32_t indexMode) override;
  void Probe(os::File& probe, uint32_t& frameCount, MediaInfo& info) override;

  static constexpr size_t kHeader = jxnk::kHeader;
  static constexpr size_t kPeek = 256;             // bytes of a frame read for its headers
  static constexpr uint64_t kMaxLength = 1572864;  // the default stream buffer
  static constexpr size_t kProbeBytes = 65536;     // the head read by Probe

 private:
  // The rate of the user data before the picture in the payload start, or 0.
  static int32_t UserRate(const ByteReader& frame);
  // Whether the frame's first picture, in the frame's bytes at hand, is an
  // intra picture.
  static bool IntraFirst(const ByteReader& frame);
  // The same for the frame of length bytes at pos whose first bytes *frame
  // holds: when no picture begins among them, more of the frame is read
  // into *frame.
  static bool IsKey(IndexReader& reader, uint64_t pos, uint64_t length, ByteReader* frame);
};

}  // namespace fsx
