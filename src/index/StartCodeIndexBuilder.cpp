/*
 * Indexes start-code streams: UnitOf classifies the header at a position, and Build either jumps
 * over the whole frame or steps one byte on. Key-frame mode closes with a summary whose end time
 * is calculated from the last key frame and m_frameCounter, the number the next video frame would
 * get. Probe estimates the same values from the head and tail, in callbacks that StartCodeProbe
 * runs on candidate positions.
 */
#include "index/StartCodeIndexBuilder.h"

#include "base/Platform.h"
#include "index/IndexCalendar.h"
#include "index/IndexReader.h"
#include "index/StartCodeProbe.h"
#include "layouts/ByteReader.h"
#include "layouts/RecordCodes.h"
#include "layouts/StartCodeLayout.h"

namespace fsx {

namespace {

using startcode::Code;
using startcode::Kind;

// A default Unit, with kind None, says that no frame opens here; its lengths then mean nothing.
struct Unit {
  Kind kind = Kind::None;
  uint64_t length = 0;  // whole frame, header included
  uint64_t header = 0;
};

// The frame a header at h opens (h holds at least 4 bytes). 00 00 01 FE
// (a key picture of the JPEG stream) is passed over as junk.
Unit UnitOf(const ByteReader& h) {
  const uint64_t length = startcode::FrameLength(h);
  const uint8_t code = h.U8(3);
  if (!length || code == Code::KeyJpeg) return {};
  return {startcode::KindOf(code), length, startcode::HeaderLength(code)};
}

bool IsKeyCode(const ByteReader& c) {
  // 0x100 combined with a code is the big-endian value of the bytes 00 00 01 and that code, so one
  // comparison covers prefix and code.
  const uint32_t code = c.Be32(0);
  return code == (0x100u | Code::KeyH264) || code == (0x100u | Code::KeyMpeg4);
}

}  // namespace

int StartCodeIndexBuilder::Build(os::File& file, uint64_t startOffset, std::vector<IndexEntry>& entries,
                                 uint32_t& frameCount, uint32_t& firstDateTime, uint32_t& lastDateTime,
                                 uint64_t fileSize, int32_t indexMode) {
  m_audioFrames = 0;
  m_frameCounter = 1;
  IndexReader reader(file);
  const bool everyFrame = indexMode != 0;
  const size_t firstEntry = entries.size();
  uint32_t keyEntries = 0;  // in every-frame mode also predicted frames: audio counts after the first
  uint64_t pos = startOffset;
  for (;;) {
    if (!Running()) return 1;
    if (pos >= fileSize || fileSize - pos < kHeader || pos >= kIndexLimit) break;
    ByteReader h(nullptr, 0);
    if (!reader.At(pos, kHeader, &h)) return 1;
    if (h.Size() < kHeader) break;  // the file ended before the size it told
    const uint64_t left = fileSize - pos;
    const Unit u = UnitOf(h);
    if (u.kind == Kind::None) {
      if (left < kLeastForJunk) break;
      ++pos;
      continue;
    }
    uint32_t number = 0;
    // Key and predicted frames share one counter that starts at 1; other kinds keep number 0.
    if (u.kind == Kind::Key || u.kind == Kind::Predicted) number = m_frameCounter++;
    if (u.length < kMinLength || u.length < u.header || u.length > kMaxLength || u.length > left) {
      ++pos;  // not a whole frame: search on from the next byte
      continue;
    }
    if (u.kind == Kind::Audio && keyEntries > 0) ++m_audioFrames;
    IndexEntry e;
    e.offset = static_cast<uint32_t>(pos);
    e.length = static_cast<uint32_t>(u.length);
    e.frameNumber = number;
    if (u.kind == Kind::Key) {
      // The rate is the low five bits, 0 to 31: a byte of 0x59 gives 25.
      e.IFrameRate = h.U8(startcode::kRateScan) & 0x1F;
      e.dateTime = h.Le32(startcode::kDateTime);
      entries.push_back(e);
      ++keyEntries;
    } else if (everyFrame) {
      e.IFrameRate = u.kind == Kind::Predicted ? 0 : -1;
      entries.push_back(e);
      if (u.kind == Kind::Predicted) ++keyEntries;
    }
    pos += u.length;
  }
  if (entries.size() == firstEntry) return 1;
  // The summary below needs a key frame as the last entry, which every-frame mode does not ensure,
  // so the cells stay untouched there.
  if (everyFrame) return 0;

  // Summary: the last key frame's time plus the frames after it at its rate.
  const IndexEntry& last = entries.back();
  int64_t seconds = 0;
  if (!IndexCalendar::ToSeconds(last.dateTime, false, &seconds)) return 1;
  // Without a rate the frames after the last key frame cannot be turned into seconds, and the
  // division below would be by zero.
  if (last.IFrameRate <= 0) return 1;
  // The counter is one past the last number given, hence the - 1. With the counter at 126, the
  // last key frame at 75 and a rate of 25, 50 frames follow and add 2 seconds; a remainder is
  // dropped.
  seconds += (m_frameCounter - last.frameNumber - 1) / static_cast<uint32_t>(last.IFrameRate);
  uint32_t packed = 0;
  if (!IndexCalendar::Pack(seconds, &packed)) return 1;
  // Stored only after both conversions succeeded, so a failed build leaves the cells alone. The
  // first date comes from this build's first entry, not from the front of the vector.
  firstDateTime = entries[firstEntry].dateTime;
  lastDateTime = packed;
  frameCount = keyEntries;
  return 0;
}

void StartCodeIndexBuilder::Probe(os::File& probe, uint32_t& frameCount, MediaInfo& info) {
  uint64_t size = probe.Size();
  if (size == UINT64_MAX) size = 0;
  bool videoOpen = true, audioOpen = true;
  StartCodeProbe::Head(probe, size, [&](const ByteReader& c) {
    if (videoOpen && IsKeyCode(c)) {
      videoOpen = false;
      info.firstDateTime = c.Le32(startcode::kDateTime);
      info.videoCodec = c.U8(3) == Code::KeyH264 ? Codec::H264 : Codec::Mpeg4;
      info.frameRate = c.U8(startcode::kRateScan) & 0x1F;
      info.width = static_cast<uint16_t>(c.U8(startcode::kWidth) * 8);
      info.height = static_cast<uint16_t>(c.U8(startcode::kHeight) * 8);
    } else if (audioOpen && c.Be32(0) == (0x100u | Code::Audio)) {
      audioOpen = false;
      info.SetAudio(1, c.U8(startcode::kAudioCodec), c.U8(startcode::kAudioRate));
    }
    // True as long as the video or the audio format is still open, whereas the tail callback
    // answers true once it has its key frame.
    return videoOpen || audioOpen;
  });
  if (videoOpen) frameCount = 0;

  const bool found = StartCodeProbe::Tail(probe, size, [&](const ByteReader& c) {
    if (!IsKeyCode(c)) return false;
    info.lastDateTime = StartCodeProbe::LimitSecond(c.Le32(startcode::kDateTime));
    // Rate times the span with both end seconds counted: a rate of 25 and dates 59 seconds apart
    // give 1500. Equal or reversed dates still count as one second.
    frameCount = (c.U8(startcode::kRateScan) & 0x1Fu) *
                 (IndexCalendar::SecondsBetween(info.lastDateTime, info.firstDateTime) + 1);
    return true;
  });
  // A first date is kept only together with a last one from the tail.
  if (!found) info.firstDateTime = 0;
}

}  // namespace fsx
