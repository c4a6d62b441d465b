#include "index/Type5IndexBuilder.h"

#include "base/LocalTimeCache.h"
#include "base/Platform.h"
#include "formats/BlockStreamDemuxer.h"
#include "index/IndexReader.h"
#include "index/StartCodeProbe.h"
#include "layouts/BlockLayout.h"
#include "layouts/ByteReader.h"

namespace fsx {

using block::kAudioCode;
using block::kBlockCode;

int Type5IndexBuilder::Build(os::File& file, uint64_t startOffset, std::vector<IndexEntry>& entries,
                             uint32_t& frameCount, uint32_t& firstDateTime, uint32_t& lastDateTime, uint64_t fileSize,
                             int32_t) {
  IndexReader reader(file);
  frameCount = 0;
  const size_t firstEntry = entries.size();
  uint64_t pos = startOffset;
  bool haveTime = false;
  uint32_t lastSeconds = 0, lastPacked = 0;
  LocalTimeCache calendar;
  for (;;) {
    if (!Running()) return 1;
    if (pos >= fileSize || fileSize - pos < kHeader || pos >= kIndexLimit) break;
    ByteReader h(nullptr, 0);
    if (!reader.At(pos, kHeader, &h)) return 1;
    if (h.Size() < kHeader) break;  // the file ended before the size it told
    const uint64_t left = fileSize - pos;
    if (h.U8(0) != 0 || h.U8(1) != 0 || h.U8(2) != 1) {
      if (left < kLeastForJunk) break;
      return 1;
    }
    const uint32_t code = h.Be32(0);
    if (code == kBlockCode) {
      if (left < kBlock) break;  // cut short by the end of the file
      IndexEntry e;
      e.offset = static_cast<uint32_t>(pos);
      e.length = kPayload;
      // The header holds seconds since 1970; entries hold packed date-times
      // (the date fields the block's frames get).
      const uint32_t seconds = h.Le32(block::kTime);
      if (!haveTime || seconds != lastSeconds) {
        lastPacked = BlockStreamDemuxer::PackedRecordingTime(seconds, calendar);
        lastSeconds = seconds;
        haveTime = true;
      }
      e.dateTime = lastPacked;
      entries.push_back(e);
      pos += kBlock;
    } else if (code == kAudioCode) {
      pos += block::UnitLength(h);
    } else {
      return 1;
    }
  }
  if (entries.size() == firstEntry) return 1;
  firstDateTime = entries[firstEntry].dateTime;
  lastDateTime = entries.back().dateTime;
  return 0;
}

void Type5IndexBuilder::Probe(os::File& probe, uint32_t& frameCount, MediaInfo& info) {
  uint64_t size = probe.Size();
  if (size == UINT64_MAX) size = 0;
  bool videoOpen = true, audioOpen = true;
  LocalTimeCache calendar;
  StartCodeProbe::Head(probe, size, [&](const ByteReader& c) {
    const uint32_t code = c.Be32(0);
    if (videoOpen && code == kBlockCode) {
      videoOpen = false;
      info.videoCodec = 0;
      info.firstDateTime = BlockStreamDemuxer::PackedRecordingTime(c.Le32(block::kTime), calendar);
      info.frameRate = block::FrameRate(c);
      info.width = block::Width(c);
      info.height = block::Height(c);
    } else if (audioOpen && code == kAudioCode) {
      audioOpen = false;
      info.SetAudio(1, c.U8(block::kAudioCodec), c.U8(block::kAudioRate));
    }
    return videoOpen || audioOpen;
  });
  if (videoOpen) frameCount = 0;

  const bool found = StartCodeProbe::Tail(probe, size, [&](const ByteReader& c) {
    if (c.Be32(0) != kBlockCode) return false;
    info.lastDateTime =
        StartCodeProbe::LimitSecond(BlockStreamDemuxer::PackedRecordingTime(c.Le32(block::kTime), calendar));
    return true;
  });
  if (!found) info.firstDateTime = 0;
}

}  // namespace fsx
