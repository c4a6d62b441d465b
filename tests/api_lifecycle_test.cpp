// Handle creation, the stream buffer sizes, the 1000-slot table and
// destruction.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framesift.h"
#include "stream/StreamObject.h"
#include "support/Chunking.h"
#include "win32/WindowsSkip.h"

namespace {

// The handle is the StreamObject's address.
uint32_t CapacityOf(FSX_HANDLE h) { return static_cast<fsx::StreamObject*>(h)->Capacity(); }

struct SizeCase {
  uint32_t requested;
  int result;
  uint32_t capacity;  // when created
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << "size " << c.requested; }

class BufferSize : public testing::TestWithParam<SizeCase> {};

TEST_P(BufferSize, RaisedDefaultedOrRefused) {
  const SizeCase& c = GetParam();
  FSX_HANDLE h = reinterpret_cast<FSX_HANDLE>(1);
  ASSERT_EQ(FSX_CreateStream(c.requested, &h), c.result);
  if (c.result != 0) {
    EXPECT_EQ(h, nullptr);
    return;
  }
  EXPECT_EQ(CapacityOf(h), c.capacity);
  EXPECT_EQ(FSX_Destroy(h), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BufferSize,
                         testing::Values(SizeCase{0, 0, 0x180000}, SizeCase{1, 0, 65536}, SizeCase{8, 0, 65536},
                                         SizeCase{65535, 0, 65536}, SizeCase{65536, 0, 65536},
                                         SizeCase{65537, 0, 65537}, SizeCase{0x7FFFFFF1u, -18, 0},
                                         SizeCase{0x80000000u, -18, 0}, SizeCase{0xFFFFFFFFu, -18, 0}));

TEST(Lifecycle, DestroyTwiceAndEveryCallAfterwards) {
  FSX_HANDLE h = nullptr;
  ASSERT_EQ(FSX_CreateStream(0, &h), 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(FSX_Destroy(h), 0);
  EXPECT_EQ(FSX_Destroy(h), -17);
  FSX_FrameInfo f;
  EXPECT_EQ(FSX_GetNextFrame(h, &f), -17);
  EXPECT_EQ(FSX_GetLastError(h), -17);
}

TEST(Lifecycle, TheWholeFileNameIsKept) {
  FSX_SKIP_ON_WINDOWS("file names are limited to 260 characters");
  // A name longer than 255 characters, and a different, empty file whose
  // name is its first 255 characters: the handle must use the first.
  char pattern[] = "/tmp/framesift-name-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string sub = dir + "/" + std::string(200, 'd');
  ASSERT_TRUE(std::filesystem::create_directory(sub));
  const std::string full = sub + "/" + std::string(300 - sub.size() - 1, 'n');
  ASSERT_LT(sub.size() + 1, 255u);  // the cut falls inside the last name part
  const std::string cut = full.substr(0, 255);
  for (const auto& [name, size] : {std::pair{full, 64}, std::pair{cut, 0}}) {
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    for (int i = 0; i < size; ++i) std::fputc(0x11, f);
    std::fclose(f);
  }
  FSX_HANDLE h = nullptr;
  ASSERT_EQ(FSX_CreateFile(full.c_str(), &h), 0);
  EXPECT_EQ(FSX_ParseFile(h), -20);  // 64 unknown bytes; the empty one would be -12
  EXPECT_EQ(FSX_Destroy(h), 0);
  std::filesystem::remove_all(dir);
}

TEST(Lifecycle, ThousandSlotsThenRefusedThenAFreedSlotIsReused) {
  std::vector<FSX_HANDLE> handles;
  FSX_HANDLE h = nullptr;
  while (handles.size() < 2000 && FSX_CreateStream(1, &h) == 0) handles.push_back(h);
  ASSERT_EQ(handles.size(), 1000u);  // nothing else is open in this process
  h = reinterpret_cast<FSX_HANDLE>(1);
  EXPECT_EQ(FSX_CreateStream(1, &h), -18);  // built, then released: nothing leaks
  EXPECT_EQ(h, nullptr);
  const std::string file = fsxtest::TempFile({1, 2, 3});
  h = reinterpret_cast<FSX_HANDLE>(1);
  EXPECT_EQ(FSX_CreateFile(file.c_str(), &h), -18);
  EXPECT_EQ(h, nullptr);

  // Every handle is distinct and still answers.
  for (size_t i = 0; i < handles.size(); ++i) ASSERT_EQ(FSX_GetLastError(handles[i]), 0) << i;

  ASSERT_EQ(FSX_Destroy(handles[500]), 0);
  ASSERT_EQ(FSX_CreateFile(file.c_str(), &h), 0);
  handles[500] = h;
  EXPECT_EQ(FSX_CreateStream(1, &h), -18);
  for (FSX_HANDLE x : handles) EXPECT_EQ(FSX_Destroy(x), 0);
  ASSERT_EQ(FSX_CreateStream(1, &h), 0);
  EXPECT_EQ(FSX_Destroy(h), 0);
}

}  // namespace
