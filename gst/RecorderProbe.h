// Recognises the recorder stream formats from the first bytes of a stream, for
// the typefinders: JXMF frames, JXNK frames, start-code frames and block
// streams. Only these: AVI files and program streams are left to the
// system's own typefinders and demuxers.
//
// A format is named when a frame header of it holds together (lengths,
// header checksum, closing magic) and the next frame starts right where the
// header says it ends; the answer is sure when several frames chain so.
// Every read is checked against the bytes given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fsxgst {

enum class RecorderFormat : uint8_t { None, Jxmf, Jxnk, StartCode, Block };

struct ProbeResult {
  RecorderFormat format = RecorderFormat::None;
  // Frames that chained one after the other from the first one found.
  unsigned frames = 0;
  // Where the first frame begins.
  size_t offset = 0;
};

class RecorderProbe {
 public:
  // Frames that must chain for a sure answer.
  static constexpr unsigned kSure = 3;
  // How far into the data the first frame is searched for.
  static constexpr size_t kSearch = 4096;

  // The format of the bytes, or None. 'atEnd' says the bytes are the whole
  // stream, so a last frame that ends exactly at their end counts as chained.
  // 'only' limits the answer to one format (None: any).
  static ProbeResult Probe(const uint8_t* data, size_t size, bool atEnd = false,
                           RecorderFormat only = RecorderFormat::None);

  // The caps name of a format's media type and its "format" field.
  static const char* Name(RecorderFormat format);
};

}  // namespace fsxgst
