// Writes the input (after five option bytes) to a temporary file and walks
// it with FSX_CallBackEx from an offset the options choose. Every frame
// handed to the callback is read byte by byte; its position must lie inside
// the file at or after the start offset, in file order; the walk calls back
// at most once per byte (and once at the end), ends with exactly one call
// with two null pointers unless the callback stopped it, and stops at once
// when the callback answers a negative number.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "framesift.h"
#include "fuzz/FuzzApi.h"

namespace {

using fuzzapi::Touch;

struct Walk {
  uint64_t size, start;
  uint32_t stopAfter;  // 0: never stop
  uint32_t calls = 0, ends = 0;
  uint64_t last = 0;
  bool stopped = false;
};

int Callback(const FSX_FrameInfo* frame, const FSX_IndexRecord* position, void* user) {
  Walk& w = *static_cast<Walk*>(user);
  Check(!w.stopped && w.ends == 0);
  Check((frame == nullptr) == (position == nullptr));
  if (!frame) {
    ++w.ends;
    return 0;
  }
  ++w.calls;
  Check(w.calls <= w.size + 1);
  // Gaps between start-code frames come without bytes: FrameStart null,
  // FrameLength the size of the gap.
  const bool gap = frame->MediaType == 0 && frame->SubType == 0xFFFFFFFFu && !frame->FrameStart;
  if (gap) Check(position->offset + uint64_t{frame->FrameLength} <= w.size);
  if (!gap) Touch(frame->FrameStart, frame->FrameLength);
  Touch(frame->Payload, frame->PayloadLength);
  Check(position->offset < w.size && position->offset >= w.start);
  Check(position->offset >= w.last);
  w.last = position->offset;
  if (w.stopAfter && w.calls == w.stopAfter) {
    w.stopped = true;
    return -1;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint8_t options = data[0];
  uint32_t low = uint32_t{data[1]} | uint32_t{data[2]} << 8 | uint32_t{data[3]} << 16 | uint32_t{data[4]} << 24;
  data += 5;
  size -= 5;
  int32_t high = 0;
  switch (options & 3) {
    case 0: low = 0; break;
    case 1: low %= static_cast<uint32_t>(size + 1); break;  // inside the file, or just at its end
    case 2: break;                                          // anywhere
    case 3: high = (options & 4) ? -1 : 1; break;           // negative, or beyond 4 GB
  }
  const std::string file = fuzzapi::WriteTempFile("file-walk", data, size);
  if (file.empty()) return 0;
  const char* name = file.c_str();

  Walk w{size, static_cast<uint64_t>(high) << 32 | low, static_cast<uint32_t>(options >> 3)};
  const int r = FSX_CallBackEx(name, Callback, &w, low, high);
  if (high < 0) {
    Check(r == -1 && w.calls == 0 && w.ends == 0);
  } else {
    Check(r == 0 || r == -2);
    if (r == -2) Check(w.calls == 0 && w.ends == 0);
    if (r == 0) Check(w.stopped ? w.ends == 0 : w.ends == 1);
  }
  unlink(name);
  return 0;
}
