// The recorder-format probe of the GStreamer element's typefinders: any
// bytes, at every end mode and format restriction, from an exact-size copy
// so that a read past them is caught. An answer names a frame inside the
// bytes, and a restricted probe never names another format.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gst/RecorderProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fsxgst::RecorderFormat;
  using fsxgst::RecorderProbe;
  const std::vector<uint8_t> bytes(data, data + size);
  const uint8_t* p = bytes.empty() ? nullptr : bytes.data();
  for (bool atEnd : {false, true}) {
    const auto any = RecorderProbe::Probe(p, size, atEnd);
    if (any.format != RecorderFormat::None && (any.offset >= size || any.frames == 0)) std::abort();
    for (RecorderFormat only :
         {RecorderFormat::Jxmf, RecorderFormat::Jxnk, RecorderFormat::StartCode, RecorderFormat::Block}) {
      const auto one = RecorderProbe::Probe(p, size, atEnd, only);
      if (one.format != RecorderFormat::None && one.format != only) std::abort();
      if (one.format != RecorderFormat::None && one.offset >= size) std::abort();
    }
  }
  return 0;
}
