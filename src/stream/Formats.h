// The formats, in one table: how detection recognises each and in what
// order, the demuxer that cuts it, the index builder and the file walk that
// read its files. Detection (FormatDetector), the stream object, the walk
// (FileWalk) and the index (FileIndex) all read it, so that the order and
// the tie-breaks between formats are reviewed here.
//
// Detection looks at the first bytes of a stream: the window (at most
// 65,548 bytes, the last 12 bytes of the data kept out of it so that each
// mark's following bytes can be read). Each format's mark is searched for on
// its own; the formats whose mark decides at once (JXMF, AVI) end the search
// at their first mark, and the search for the others ends at the first mark
// found from position 2 x window - size on (for large data at once, for
// small data after the whole window). Among the formats whose first mark
// lies before the end of the search, the first of the table wins.
//
// The index and the walk choose by the first file mark in the file (a
// mark of its own, as detection's for most formats; JXNK and ASF files have
// one, AVI files and program streams none): the format whose file mark
// comes first in the bytes read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "framesift.h"
#include "layouts/ByteReader.h"

namespace fsx {

class Demuxer;

// What detection found in a stream's first bytes.
struct Detected {
  const struct Format* format = nullptr;  // null: nothing recognised
  uint32_t streamType = 0;                // the StreamType of the stream (AVI: its video's Codec)
  int aviSelector = 0;                    // AVI: the demuxer's mode, 2 other codec, 3 H.264, 4 MJPEG
  FSX_FrameInfo aviParams{};              // AVI: FrameRate, Width, Height, SampleRate, BitsPerSample
};

// The builder an index of the format's files uses.
enum class IndexKind : uint8_t {
  None,   // the format has no file mark: an index finds it by another's
  Empty,  // the files get an empty index at once (their codes of the other formats are chance bytes)
  Jxmf,
  StartCode,
  Block,
  Jxnk,
};

// How the file walk reads the format's files.
enum class WalkKind : uint8_t {
  None,  // not a walked format (its file mark is not a walk's)
  Jxmf,
  StartCode,
  Refused,  // the walk answers FSX_EFORMAT_WALK
};

struct Format {
  const char* name;
  uint32_t streamType;  // of a stream detected as this format (AVI: describe sets it)
  // Detection: the end (the index just past its last byte) of the format's
  // first mark that ends at or before `limit`, among the window bytes
  // [0, window) of the data v; 0 when there is none. Null: not detected.
  size_t (*mark)(const ByteReader& v, size_t window, size_t limit);
  bool decidesAtOnce;
  // For AVI: what a stream detected by its mark ending at `at` is, its
  // StreamType (the video's Codec) and the demuxer's parameters. Null for
  // the others.
  void (*describe)(const ByteReader& v, size_t window, size_t at, Detected* out);
  // The demuxer of a detected stream on the stream buffer; null when it
  // cannot be made (or for JXMF, whose demuxer each stream object holds).
  std::unique_ptr<Demuxer> (*make)(uint8_t* buffer, uint32_t capacity, const Detected& d);
  // The index and the walk: the offset of the first byte of the format's
  // first file mark that starts before `limit` and lies wholly in v; SIZE_MAX
  // when there is none. Null: the format has no file mark.
  size_t (*fileMark)(const ByteReader& v, size_t limit);
  IndexKind index;
  WalkKind walk;
};

// In detection's order of priority: JXMF, blocks, AVI, JXNK, start-code
// frames, program streams; then ASF, recognised only by the index.
extern const Format kFormats[];
extern const size_t kFormatCount;

// The format whose walk is `kind`.
const Format* WalkedFormat(WalkKind kind);
// The format whose file mark comes first in v (its first byte in *at), or null.
const Format* FirstFileMark(const ByteReader& v, bool (*counts)(const Format&), size_t* at);

}  // namespace fsx
