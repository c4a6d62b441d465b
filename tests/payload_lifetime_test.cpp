// How long the bytes of a frame taken stay readable: until the next push on
// the handle, but for the frames whose payload is gathered into a work area
// when they are taken (program-stream video frames, block-stream pictures),
// which stay readable only until the next frame is taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framesift.h"
#include "support/Recordings.h"

namespace fsxtest {
namespace {

class PayloadLifetime : public testing::TestWithParam<Format> {};

TEST_P(PayloadLifetime, PayloadsStayUntilTheNextPushOrTake) {
  const Format& format = GetParam();
  const std::string name = format.name;
  const bool gathered = name == "ps" || name == "block";
  FSX_HANDLE h = nullptr;
  ASSERT_EQ(FSX_CreateStream(0, &h), 0);
  ASSERT_GT(FSX_InputData(h, format.first.data(), static_cast<int32_t>(format.first.size())), 0);
  // Each payload as it was when taken, and where it points.
  std::vector<FSX_FrameInfo> taken;
  std::vector<Bytes> copies;
  FSX_FrameInfo f;
  while (FSX_GetMediaFrame(h, &f) == 0) {
    taken.push_back(f);
    const bool bytes = f.Payload && f.PayloadLength && f.ErrorFlags != FSX_ERR_NO_PAYLOAD;
    copies.push_back(bytes ? Bytes(f.Payload, f.Payload + f.PayloadLength) : Bytes());
  }
  ASSERT_GT(taken.size(), 4u);
  size_t changed = 0;
  for (size_t i = 0; i < taken.size(); ++i) {
    if (copies[i].empty()) continue;
    changed += Bytes(taken[i].Payload, taken[i].Payload + taken[i].PayloadLength) != copies[i];
  }
  if (gathered)
    EXPECT_GT(changed, 0u) << "the work area is no longer reused: say so in framesift.h";
  else
    EXPECT_EQ(changed, 0u);
  EXPECT_EQ(FSX_Destroy(h), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, PayloadLifetime, testing::ValuesIn(Recordings()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fsxtest
