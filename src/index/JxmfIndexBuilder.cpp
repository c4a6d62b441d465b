/*
 * Finds JXMF frames by their opening magic, turns checked headers into index entries and samples
 * the head and tail for a summary. Build decodes a header only when the magic sits at the very
 * start of the window it has just read; PairedRate or WalkedRate then takes the rate from the
 * records after the fixed header. Probe searches overlapping windows with the same FindMagic, but
 * without the checksum test. Frame numbers and the estimated count are both differences from the
 * first frame's sequence number.
 */
#include "index/JxmfIndexBuilder.h"

#include <cstdint>
#include <cstring>

#include "base/Platform.h"
#include "layouts/ByteReader.h"
#include "layouts/JxmfLayout.h"
#include "layouts/RecordCodes.h"

namespace fsx {

namespace {

using jxmf::kDateTime, jxmf::kExtLength, jxmf::kHeader, jxmf::kLength, jxmf::kSequence, jxmf::kType;
using jxmf::Tag, jxmf::Type;

bool IsJxmfAt(const ByteReader& w, size_t at) { return w.Be32(at) == jxmf::kMagic; }

// The first opening magic that starts in [from, end) of the window (its
// later bytes may lie past end), or SIZE_MAX.
size_t FindMagic(const uint8_t* data, const ByteReader& w, size_t from, size_t end) {
  // memchr works on the raw buffer, which the ByteReader does not bound, so the search must end
  // with the bytes really read.
  end = end < w.Size() ? end : w.Size();
  while (from < end) {
    const void* hit = std::memchr(data + from, 'J', end - from);
    if (!hit) break;
    const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data);
    if (IsJxmfAt(w, at)) return at;
    // A 'J' that opens no magic is passed by one byte only, so a magic starting right behind it is
    // still found.
    from = at + 1;
  }
  return SIZE_MAX;
}

}  // namespace

int32_t JxmfIndexBuilder::PairedRate(const ByteReader& h) {
  if (h.U8(kExtLength) < 8) return 0;  // the two records are not there
  // Each record takes four bytes and the rate is the last byte of the codec record, so its place
  // depends on which of the two comes first.
  if (h.U8(kHeader) == Tag::Codec && h.U8(kHeader + 4) == Tag::Size) return h.U8(kHeader + 3);
  if (h.U8(kHeader) == Tag::Size && h.U8(kHeader + 4) == Tag::Codec) return h.U8(kHeader + 7);
  return 0;
}

// Steps from record to record by the length each tag implies. The first codec or video record
// decides, with the rate at byte 3 of the former and byte 6 of the latter.
int32_t JxmfIndexBuilder::WalkedRate(const ByteReader& h) {
  const size_t end = kHeader + h.U8(kExtLength);
  for (size_t at = kHeader; at < end;) {
    const uint8_t tag = h.U8(at);
    if (tag == Tag::Codec) return h.U8(at + 3);
    if (tag == Tag::Video) return h.U8(at + 6);
    // The records before them (an audio record is no video frame's).
    const size_t length = tag == Tag::Audio ? 0 : jxmf::RecordLength(tag);
    // A zero length would leave the position where it is and loop forever, so it ends the walk
    // without a rate.
    if (length == 0) return 0;
    at += length;
  }
  return 0;
}

int JxmfIndexBuilder::Build(os::File& file, uint64_t startOffset, std::vector<IndexEntry>& entries,
                            uint32_t& frameCount, uint32_t&, uint32_t&, uint64_t fileSize, int32_t indexMode) {
  m_audioFrames = 0;
  const bool everyFrame = indexMode != 0;
  // The vector may already hold entries; success is judged by growth past this size.
  const size_t firstEntry = entries.size();
  uint8_t window[kWindow];
  uint64_t pos = startOffset;
  bool haveFirst = false;
  uint32_t firstSequence = 0;
  uint32_t counted = 0;
  for (;;) {
    if (!Running()) return 1;
    // The first test keeps the unsigned subtraction from wrapping.
    if (pos >= fileSize || fileSize - pos < kLeastBeforeRead || pos >= kIndexLimit) break;
    if (!file.Seek(pos)) return 1;
    const size_t got = file.Read(window, sizeof window);
    if (got == 0) {
      if (file.Error()) return 1;
      break;  // the file ended early: the normal end of the walk
    }
    const ByteReader w(window, got);
    // A magic whose last byte is the last byte read does not count.
    const size_t magic = got >= 5 ? FindMagic(window, w, 0, got - 4) : SIZE_MAX;
    if (fileSize - pos < kLeastForFrame) break;
    if (magic == SIZE_MAX) {
      // A full window was searched for starts at 0 to 4091. Stepping 4092 bytes reads the last
      // four again, so a magic at 4092 is found at the start of the next window.
      pos += kSkip;
      continue;
    }
    if (magic != 0) {
      // Junk before the magic: read again from the magic itself, so that the
      // entry and the jump past the frame count from the frame's own start.
      pos += magic;
      continue;
    }
    // Read as signed, so that a length with its top bit set turns negative and fails the minimum
    // test.
    const int32_t length = static_cast<int32_t>(w.Le32(kLength));
    if (length > kMaxLength || length < kMinLength || !jxmf::HeaderSumHolds(w)) {
      // The header is not believed, so neither is its length: the search resumes one byte on and
      // can find a real frame within the claimed span.
      pos += 1;
      continue;
    }
    // A frame cut short by the end of the file gets no entry, and the jump by its length then ends
    // the walk.
    const bool fits = fileSize - pos >= static_cast<uint64_t>(length);
    const uint8_t type = w.U8(kType);
    const uint32_t sequence = w.Le32(kSequence);
    IndexEntry e;
    e.offset = static_cast<uint32_t>(pos);
    e.length = static_cast<uint32_t>(length);
    e.dateTime = w.Le32(kDateTime);
    bool add = false;
    if (!everyFrame) {
      if (type == Type::Key || type == Type::CadenceKey) {
        if (!haveFirst) {
          haveFirst = true;
          firstSequence = sequence;
        }
        e.IFrameRate = PairedRate(w);
        add = fits;
      } else if (type == Type::Audio) {
        ++m_audioFrames;
      } else if ((type == Type::Predicted || type == Type::BiPredicted) && haveFirst && fits) {
        // Predicted frames get no entry in this mode but count once a key frame was seen: a key,
        // three predicted and another key give two entries and a count of 5.
        ++counted;
      }
    } else if (type == Type::Key || type == Type::Predicted || type == Type::BiPredicted || type == Type::CadenceKey ||
               type == Type::Audio || type == Type::Aux) {
      if (!haveFirst) {
        haveFirst = true;
        firstSequence = sequence;
      }
      // A cadence key falls into the last case and gets 0 here, while key-frame mode runs
      // PairedRate on it.
      e.IFrameRate = type == Type::Key ? WalkedRate(w) : type == Type::Aux ? -2 : type == Type::Audio ? -1 : 0;
      add = fits;
    }
    if (add) {
      // Unsigned arithmetic keeps the distance right when the sequence wraps: first 0xFFFFFFFE and
      // now 1 give 3.
      e.frameNumber = sequence - firstSequence;
      entries.push_back(e);
      ++counted;
    }
    // The length is at least kMinLength here, so each jump moves the walk forward.
    pos += static_cast<uint64_t>(length);
  }
  if (entries.size() == firstEntry) return 1;
  frameCount = counted;
  return 0;
}

void JxmfIndexBuilder::Probe(os::File& probe, uint32_t& frameCount, MediaInfo& info) {
  constexpr size_t kProbeWindow = 4116;
  constexpr size_t kSearched = 4086;  // candidates; also the step (windows overlap by 30 bytes)
  constexpr uint64_t kHeadLimit = 0x400000, kTailLimit = 0x200000;
  uint64_t size = probe.Size();
  // With a size of 0 neither scan reads anything, and both frameCount and firstDateTime end up 0.
  if (size == UINT64_MAX) size = 0;
  uint8_t buffer[kProbeWindow];

  bool videoOpen = true, audioOpen = true;
  uint32_t firstSequence = 0;
  for (uint64_t off = 0;
       (videoOpen || audioOpen) && size >= kProbeWindow && off <= size - kProbeWindow && off < kHeadLimit;
       off += kSearched) {
    const ByteReader w(buffer, probe.ReadAt(off, buffer, sizeof buffer));
    for (size_t k = FindMagic(buffer, w, 0, kSearched); k != SIZE_MAX; k = FindMagic(buffer, w, k + 1, kSearched)) {
      const ByteReader h(buffer + k, w.Size() - k);
      const uint8_t type = h.U8(kType);
      if (videoOpen && type == Type::Key) {
        videoOpen = false;
        // Kept for the tail scan, which measures the frame count from here.
        firstSequence = h.Le32(kSequence);
        info.firstDateTime = h.Le32(kDateTime);
        uint32_t codec = 0;
        bool described = h.U8(kExtLength) >= 8;
        // The 0x81 and 0x80 records, in either order.
        const size_t c = h.U8(kHeader) == Tag::Codec ? kHeader : kHeader + 4;
        // If the first record is not the codec one, c merely assumes it is the second; the test
        // below confirms both tags before anything is used.
        const size_t s = c == kHeader ? kHeader + 4 : kHeader;
        if (described && h.U8(c) == Tag::Codec && h.U8(s) == Tag::Size) {
          codec = h.U8(c + 2);
          info.frameRate = h.U8(c + 3);
          // Width and height are stored in units of eight pixels: 44 becomes 352.
          info.width = static_cast<uint16_t>(h.U8(s + 2) * 8);
          info.height = static_cast<uint16_t>(h.U8(s + 3) * 8);
        }
        info.videoCodec = (codec == 2 || codec == 8) ? Codec::H264 : codec;
      } else if (audioOpen && type == Type::Audio && h.U8(kHeader) == Tag::Audio) {
        audioOpen = false;
        info.SetAudio(h.U8(kHeader + 1), h.U8(kHeader + 2), h.U8(kHeader + 3));
      }
    }
  }
  if (videoOpen) frameCount = 0;

  bool tailFound = false;
  // At least 8233 bytes, so that the first tail offset, size - 4117, lies no lower than the end of
  // the first head window.
  if (size >= kProbeWindow + 1 + kProbeWindow) {
    for (uint64_t off = size - (kProbeWindow + 1); !tailFound && off >= kProbeWindow && size - off < kTailLimit;
         off -= kSearched) {
      const ByteReader w(buffer, probe.ReadAt(off, buffer, sizeof buffer));
      for (size_t k = FindMagic(buffer, w, 0, kSearched); k != SIZE_MAX; k = FindMagic(buffer, w, k + 1, kSearched)) {
        const ByteReader h(buffer + k, w.Size() - k);
        const uint8_t type = h.U8(kType);
        if (type != Type::Key && type != Type::Predicted && type != Type::BiPredicted) continue;
        // The inner loop runs on after a hit, so the last matching frame of the window overwrites
        // the earlier ones.
        tailFound = true;
        info.lastDateTime = h.Le32(kDateTime);
        // Both ends count: first sequence 100 and last 349 give 250.
        frameCount = h.Le32(kSequence) - firstSequence + 1;
      }
      if (off < kProbeWindow + kSearched) break;
    }
  }
  if (!tailFound) info.firstDateTime = 0;
}

}  // namespace fsx
