// Wraps the input as the payload and the extension records of an IVS frame
// and calls every decoder with several output sizes. Records point at exact
// copies of the bytes, so any read past them is caught.
#include <cstdint>
#include <cstring>
#include <vector>

#include "framesift.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte splits the input into frame bytes (from offset 0) and
  // the payload (the rest).
  size_t frameBytes = data[0] % (size - 1);
  std::vector<uint8_t> frame(data + 1, data + 1 + frameBytes);
  std::vector<uint8_t> payload(data + 1 + frameBytes, data + size);
  FSX_FrameInfo info{};
  info.MediaType = 3;
  info.SubType = 7;
  info.FrameStart = frame.empty() ? nullptr : frame.data();
  info.FrameLength = static_cast<uint32_t>(frame.size());
  info.Payload = payload.empty() ? nullptr : payload.data();
  info.PayloadLength = static_cast<uint32_t>(payload.size());
  for (int32_t outSize : {0, 7, 8, 16, 91, 92, 231, 232, 1000, 5000}) {
    std::vector<uint8_t> out(static_cast<size_t>(outSize));
    void* p = out.empty() ? nullptr : out.data();
    for (int kind = 0; kind < 4; ++kind) FSX_ParseIvsFrame(&info, p, outSize, kind);
  }
  return 0;
}
