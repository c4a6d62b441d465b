// Base of the index builders, one per file format. The FileIndex picks one
// from the first bytes of a file, lets it Probe the head and tail for a
// summary, and runs its Build on the index worker thread.
//
// A Build walks the file with 64-bit positions and ends normally at the end
// of the file (also when a read returns nothing). Entries hold 32-bit
// offsets, so only frames that start below 4 GiB are indexed: the walk ends
// at the first frame that starts at or past kIndexLimit.
//
// What builders share: ByteReader (bounded reads of what a read returned),
// IndexCalendar (packed date-times to calendar seconds and back) and
// SampleRateOfCode (layouts/AudioFormat.h: sample rates by code). Build runs on the worker
// with the FileIndex's index lock held; it checks Running() once per step so
// that a destroyed handle stops it within one read.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "index/IndexEntry.h"
#include "index/MediaInfo.h"

namespace fsx {

namespace os {
class File;
}

class IndexBuilder {
 public:
  // Frames starting at or past this offset are not indexed (their offset
  // does not fit an entry).
  static constexpr uint64_t kIndexLimit = uint64_t{1} << 32;

  IndexBuilder() = default;
  virtual ~IndexBuilder() = default;
  IndexBuilder(const IndexBuilder&) = delete;
  IndexBuilder& operator=(const IndexBuilder&) = delete;

  // Walks the file (opened by the FileIndex, which also probed it) from
  // startOffset, as far as fileSize (its size when the build began), and
  // appends entries in file order. A read that comes short ends the walk as
  // the end of the file does (the file may have shrunk meanwhile). indexMode 0 indexes key frames, any other value
  // every frame. Answers 0 when at least one entry was appended and the
  // summary cells were stored; any other value on failure or when stopped
  // (the caller then drops whatever was appended). frameCount,
  // firstDateTime and lastDateTime are the FileIndex's MediaInfo cells; a
  // builder writes those its format defines.
  virtual int Build(os::File& file, uint64_t startOffset, std::vector<IndexEntry>& entries, uint32_t& frameCount,
                    uint32_t& firstDateTime, uint32_t& lastDateTime, uint64_t fileSize, int32_t indexMode) = 0;
  // Where the frame of an entry ends in the file: an entry whose frame the
  // file no longer holds whole when the build ends is dropped.
  virtual uint64_t FrameEnd(const IndexEntry& e) const { return uint64_t{e.offset} + e.length; }
  // Reads the head and tail of the file through the probe file and fills the
  // summary and the frame count estimate. Called with frameCount = 1.
  virtual void Probe(os::File& probe, uint32_t& frameCount, MediaInfo& info) = 0;

  // Ends a running Build at its next step; a stopped builder stays stopped.
  // Safe from any thread.
  void Stop() { m_running.store(false, std::memory_order_relaxed); }
  bool Running() const { return m_running.load(std::memory_order_relaxed); }
  // Audio frames counted by the last Build (copied to MediaInfo on success).
  uint32_t AudioFrames() const { return m_audioFrames; }

 protected:
  uint32_t m_audioFrames = 0;

 private:
  std::atomic<bool> m_running{true};
};

}  // namespace fsx
