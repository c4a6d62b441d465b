// The library's key-frame index of a recording file, for seeking by time:
// where each indexed frame begins, and an estimate of its time on the
// stream's time line.
//
// Dated entries are placed by the calendar difference of their packed
// date-times from the first entry's, anchored to the wall-clock time of the
// first key frame (its calibration); the estimate is good to the second,
// which is all an entry tells. Entries of undated formats are placed by
// their frame number at the stream's frame rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framesift.h"
#include "gst/FrameClock.h"

namespace fsxgst {

class SeekIndex {
 public:
  // Builds the index of the named file (waits for the library's worker).
  // Answers the number of entries; 0 when the file has no usable index.
  size_t Build(const std::string& fileName);
  void Clear();

  size_t size() const { return m_entries.size(); }
  const FSX_IndexRecord& at(size_t i) const { return m_entries[i]; }
  bool dated() const;

  // Anchors the first entry at the wall-clock time of the first key frame.
  void Calibrate(int64_t firstKeyWallMs);

  // The estimated time of entry i on the clock's time line, in nanoseconds
  // (may be negative for an entry before time 0).
  int64_t Estimate(size_t i, const FrameClock& clock) const;
  // The frame count before entry i, for undated formats.
  uint64_t FramesBefore(size_t i) const;
  // The last entry whose estimate is at or before 'ns', or -1.
  ptrdiff_t LastAtOrBefore(int64_t ns, const FrameClock& clock) const;

  // Calendar seconds of a packed date-time (second, minute, hour, day, month,
  // year - 2000 in 6, 6, 5, 5, 4, 6 bits from bit 0), as if in UTC.
  static int64_t CalendarSeconds(uint32_t packed);

 private:
  std::vector<FSX_IndexRecord> m_entries;
  int64_t m_offsetMs = 0;  // wall-clock ms of entry 0 less its calendar ms
};

}  // namespace fsxgst
