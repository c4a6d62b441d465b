// Every frame of a recording in 20 bytes: where it lies, how long it is,
// when it happened (ms on the recording's own time line), its number, flags,
// kind and an index into the recording's few codec and picture-size forms.
// The view answers from it what the page draws at the zoom asked for
// (per-pixel bins of frame sizes, key pictures, gaps, damage and audio), the
// frame list a page at a time, and which frames a span of time holds; the
// frames' bytes stay in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace view {

// The tool's kinds of frame, in the words of KindName.
enum class FrameKind : uint8_t { Key, Predicted, Bidirectional, Audio, Ivs, Text, Jpeg, Bmp, Aux, Damaged, Count };
const char* KindWord(FrameKind k);
std::optional<FrameKind> KindOfWord(const std::string& word);

struct FrameRecord {
  static constexpr uint64_t kMaxOffset = (uint64_t{1} << 40) - 1;
  static constexpr uint32_t kMaxLength = (1u << 24) - 1;
  // kind bits beside the kind
  static constexpr uint8_t kExact = 0x10;         // the offset is the frame's own (else where its payload begins)
  static constexpr uint8_t kClockGap = 0x20;      // the clock stepped before this video frame (gap or set back)
  static constexpr uint8_t kUntimed = 0x40;       // no time of its own: the time of the row before
  static constexpr uint16_t kNoPayload = 0x8000;  // flags: the header was refused (all error bits)

  uint32_t offsetLow;
  uint32_t highAndLength;  // offset bits 32..39 in the top byte; the length (saturated) below
  int32_t ms;              // ms from the table's origin
  uint32_t number;
  uint16_t flags;  // the record's error flags (bits 0..14), or kNoPayload
  uint8_t kind;    // FrameKind | bits above
  uint8_t form;    // index of the table's forms

  uint64_t Offset() const { return uint64_t{offsetLow} | uint64_t{highAndLength >> 24} << 32; }
  uint32_t Length() const { return highAndLength & kMaxLength; }
  FrameKind Kind() const { return static_cast<FrameKind>(kind & 0x0F); }
  bool Exact() const { return kind & kExact; }
  bool Video() const { return Kind() <= FrameKind::Bidirectional; }
  bool Audio() const { return Kind() == FrameKind::Audio; }
  // Damage of its own: damaged bytes, or error flags beyond a codec the
  // library does not cut.
  bool Damaged() const { return Kind() == FrameKind::Damaged || (flags & ~0x400u) != 0; }
  // The record's error flags as they were.
  uint32_t ErrorFlags() const { return flags == kNoPayload ? 0xFFFFFFFFu : flags; }
};
static_assert(sizeof(FrameRecord) == 20, "a frame costs 20 bytes");

// A frame's codec and picture size.
struct FrameForm {
  std::string codec;
  uint16_t width = 0, height = 0;
};

// What the page draws at one zoom: for each of n bins of [from, to) ms.
struct Bins {
  int64_t from = 0, to = 0;
  std::vector<uint64_t> videoBytes, audioBytes;
  std::vector<uint32_t> videoMax;  // the largest video frame
  std::vector<uint32_t> frames, videoFrames, audioFrames, keys;
  std::vector<int64_t> firstKey;      // index of the bin's first key picture, -1: none
  std::vector<int64_t> largest;       // index of its largest frame (video first), -1: none
  std::vector<uint32_t> damage;       // problems of the bin's frames (notes not counted)
  std::vector<int64_t> firstProblem;  // the first of them, as check lists them; -1: none
  std::vector<uint32_t> clockGaps, numberGaps;
};

class FrameTable {
 public:
  struct Frame {
    uint64_t offset;
    uint32_t length;
    std::optional<int64_t> ms;  // on the recording's time line; none: the time of the row before
    uint32_t number;
    uint32_t errorFlags;
    FrameKind kind;
    bool exact;
    double rate;  // pictures a second that time a video row (0: not told)
    FrameForm form;
  };

  FrameTable();
  ~FrameTable();
  FrameTable(FrameTable&&) noexcept;
  FrameTable& operator=(FrameTable&&) noexcept;

  void Add(const Frame& f);
  // A problem at an offset, found while the frames up to the last added were
  // read: it belongs to the last of them that begins at or before it.
  // ordinal: its place in check's list.
  void AddProblem(uint64_t ordinal, uint64_t offset);
  // The frame a problem went to.
  std::optional<size_t> FrameOfProblem(uint64_t ordinal) const;

  size_t Size() const { return m_count; }
  const FrameRecord& operator[](size_t i) const { return m_chunks[i >> kChunkBits][i & (kChunk - 1)]; }
  const std::vector<FrameForm>& Forms() const { return m_forms; }
  // The earliest and the latest time of a frame.
  int64_t First() const { return m_first; }
  int64_t Last() const { return m_last; }
  uint64_t Keys() const { return m_keys; }
  // Memory the table holds.
  size_t Bytes() const;

  Bins Bin(int64_t from, int64_t to, size_t n) const;
  // Key pictures spread over [from, to): at most n, each the first of its
  // share of the span.
  std::vector<size_t> SpreadKeys(int64_t from, int64_t to, size_t n) const;
  // Frames that pass the filter (a kind word; "video", "damaged" or "" for
  // all): how many, and the indices of those from position start on (at most
  // count).
  struct Page {
    uint64_t total = 0;
    std::vector<size_t> indices;
  };
  Page List(const std::string& filter, uint64_t start, size_t count) const;
  // The position in that list of the last frame at or before ms (0 when none).
  uint64_t PositionAt(const std::string& filter, int64_t ms) const;
  // The last video frame (with payload) at or before ms, else the first after it.
  std::optional<size_t> VideoAt(int64_t ms) const;
  // The last key picture at or before frame i (in the file's order), and the
  // first key picture of all.
  std::optional<size_t> KeyBefore(size_t i) const;
  std::optional<size_t> FirstKey() const { return m_firstKey; }
  static bool Passes(const FrameRecord& r, const std::string& filter);

 private:
  static constexpr size_t kChunkBits = 16, kChunk = size_t{1} << kChunkBits;
  uint8_t FormOf(const FrameForm& f);

  std::vector<std::unique_ptr<FrameRecord[]>> m_chunks;
  size_t m_count = 0;
  std::vector<FrameForm> m_forms;
  int64_t m_first = 0, m_last = 0, m_lastMs = 0;
  bool m_timed = false;
  std::optional<int64_t> m_lastVideoMs;
  uint64_t m_keys = 0;
  std::optional<size_t> m_firstKey;
  // The problems by frame: (frame, ordinal), in the order found.
  std::vector<std::pair<uint32_t, uint32_t>> m_problems;
};

}  // namespace view
