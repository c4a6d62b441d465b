// Memory that runs out: every scenario runs once counting the allocations
// it makes, then once for each of them with that allocation failing. Each
// run must answer the documented code (success, or the call's failure
// code), leave the handle usable (what it does next is what a handle that
// never failed does) or cleanly destroyable, and leak nothing
// (LeakSanitizer checks after every run in the sanitizer build).
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define FSX_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FSX_LEAK_CHECKS 1
#endif
#endif
#ifdef FSX_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

#include <functional>
#include <string>
#include <vector>

#include "alloc/AllocationCounter.h"
#include "framesift.h"
#include "stream/ImagePool.h"
#include "support/Chunking.h"
#include "support/IvsWriter.h"
#include "support/JxmfWriter.h"
#include "support/Recordings.h"
#include "support/WalkCalls.h"

namespace {

using fsxalloc::Armed;
using fsxtest::Bytes;
using fsxtest::Frame;
namespace jx = fsxtest::jxmf;

// Runs scenario(0) counting the allocations of its armed part, then
// scenario(n) for n = 1 .. that count; answers the count.
uint64_t ForEveryAllocation(const std::function<void(uint64_t failAt)>& scenario) {
  scenario(0);
  const uint64_t total = fsxalloc::Disarm();
  for (uint64_t n = 1; n <= total; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total) + " fails");
    scenario(n);
#ifdef FSX_LEAK_CHECKS
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "leak after allocation " << n << " failed";
#endif
    if (testing::Test::HasFailure()) break;  // one failing n tells enough
  }
  return total;
}

// The call's answer with allocation number failAt refused while it runs.
template <typename Call>
int CallArmed(uint64_t failAt, Call call) {
  Armed armed(failAt);
  return call();
}

using fsxtest::TakeAll;

// The frames of one push of bytes on a fresh handle, no allocation failing.
std::vector<Frame> Reference(const Bytes& bytes, uint32_t bufferSize = 0) {
  FSX_HANDLE h = nullptr;
  EXPECT_EQ(FSX_CreateStream(bufferSize, &h), 0);
  EXPECT_EQ(FSX_InputData(h, bytes.data(), static_cast<int32_t>(bytes.size())), static_cast<int>(bytes.size()));
  std::vector<Frame> frames = TakeAll(h);
  FSX_Destroy(h);
  return frames;
}

// Stream handles of the smallest, the default and a 16 MiB buffer, and a
// file handle: 0 and a handle that works, or -18 and none.
TEST(OutOfMemory, CreatingHandles) {
  const Bytes b = fsxtest::JxmfRecording(0);
  const std::string file = fsxtest::TempFile(b);
  const auto push = [&](FSX_HANDLE h) {
    EXPECT_EQ(FSX_InputData(h, b.data(), static_cast<int32_t>(b.size())), static_cast<int>(b.size()));
  };
  const auto parse = [](FSX_HANDLE h) { EXPECT_EQ(FSX_ParseFile(h), 0); };
  struct Creation {
    std::string name;
    std::function<int(FSX_HANDLE*)> create;
    std::function<void(FSX_HANDLE)> use;
  };
  const Creation creations[] = {
      {"stream, buffer 1", [](FSX_HANDLE* h) { return FSX_CreateStream(1, h); }, push},
      {"stream, default buffer", [](FSX_HANDLE* h) { return FSX_CreateStream(0, h); }, push},
      {"stream, buffer 16 MiB", [](FSX_HANDLE* h) { return FSX_CreateStream(16u << 20, h); }, push},
      {"file", [&](FSX_HANDLE* h) { return FSX_CreateFile(file.c_str(), h); }, parse},
  };
  for (const Creation& c : creations) {
    SCOPED_TRACE(c.name);
    const uint64_t n = ForEveryAllocation([&](uint64_t failAt) {
      FSX_HANDLE h = reinterpret_cast<FSX_HANDLE>(1);
      const int r = CallArmed(failAt, [&] { return c.create(&h); });
      if (r == 0) {
        c.use(h);
        EXPECT_EQ(TakeAll(h).size(), 12u);
        EXPECT_EQ(FSX_Destroy(h), 0);
      } else {
        EXPECT_EQ(r, -18);
        EXPECT_EQ(h, nullptr);
      }
    });
    EXPECT_GT(n, 0u);
  }
}

class FirstPush : public testing::TestWithParam<fsxtest::Format> {};

// The first push of each format: length and every frame, or -1 and nothing
// waiting; either way the same handle then cuts the stream as a fresh one.
TEST_P(FirstPush, AnswersLengthOrMinusOneAndTheHandleGoesOn) {
  const Bytes& b = GetParam().first;
  const std::vector<Frame> want = Reference(b);
  ASSERT_FALSE(want.empty());
  const int length = static_cast<int>(b.size());
  const uint64_t n = ForEveryAllocation([&](uint64_t failAt) {
    FSX_HANDLE h = nullptr;
    ASSERT_EQ(FSX_CreateStream(0, &h), 0);
    const int r = CallArmed(failAt, [&] { return FSX_InputData(h, b.data(), length); });
    if (r == length) {
      EXPECT_EQ(fsxtest::Diff(want, TakeAll(h)), "");
    } else {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(FSX_GetFrameCount(h, 0), 0);
      EXPECT_EQ(FSX_GetFrameCount(h, 2), 0);
      FSX_FrameInfo f;
      EXPECT_EQ(FSX_GetMediaFrame(h, &f), 1);
      // The handle forgot the stream: pushed again, it comes whole.
      EXPECT_EQ(FSX_InputData(h, b.data(), length), length);
      EXPECT_EQ(fsxtest::Diff(want, TakeAll(h)), "");
    }
    EXPECT_EQ(FSX_Destroy(h), 0);
  });
  EXPECT_GT(n, 0u);
}

// FSX_ParseFile of each format: 0 and every frame, or -12 and nothing.
TEST_P(FirstPush, ParseFileAnswersZeroOrMinusTwelve) {
  const std::string file = fsxtest::TempFile(GetParam().first);
  int result = 0;
  const std::vector<Frame> want = fsxtest::ParseNamedFile(file, &result);
  ASSERT_EQ(result, 0);
  ForEveryAllocation([&](uint64_t failAt) {
    FSX_HANDLE h = nullptr;
    ASSERT_EQ(FSX_CreateFile(file.c_str(), &h), 0);
    fsx::ImagePool::Clear();  // the copy's memory is asked for, not taken from an earlier parse
    const int r = CallArmed(failAt, [&] { return FSX_ParseFile(h); });
    if (r == 0) {
      EXPECT_EQ(fsxtest::Diff(want, TakeAll(h)), "");
    } else {
      EXPECT_EQ(r, -12);
      EXPECT_EQ(FSX_GetFrameCount(h, 0), 0);
      EXPECT_EQ(FSX_ParseFile(h), 0);  // the handle goes on
      EXPECT_EQ(fsxtest::Diff(want, TakeAll(h)), "");
    }
    EXPECT_EQ(FSX_Destroy(h), 0);
  });
}

// The index build of each format: the entry count, or -12; the next build
// on the same handle lists every entry.
TEST_P(FirstPush, IndexBuildAnswersItsCountOrMinusTwelve) {
  const std::string file = fsxtest::TempFile(GetParam().first);
  FSX_HANDLE ref = nullptr;
  ASSERT_EQ(FSX_CreateFile(file.c_str(), &ref), 0);
  const int want = FSX_CreateFileIndexEx(ref, nullptr, 1);
  FSX_Destroy(ref);
  ASSERT_GE(want, 0);
  ForEveryAllocation([&](uint64_t failAt) {
    FSX_HANDLE h = nullptr;
    ASSERT_EQ(FSX_CreateFile(file.c_str(), &h), 0);
    const int r = CallArmed(failAt, [&] { return FSX_CreateFileIndexEx(h, nullptr, 1); });
    if (r != want) {
      EXPECT_EQ(r, -12);
      EXPECT_EQ(FSX_GetLastError(h), -12);
      FSX_IndexRecord rec;
      EXPECT_EQ(FSX_GetIndexByOffset(h, 0, &rec), -16);
      EXPECT_EQ(FSX_CreateFileIndexEx(h, nullptr, 1), want);
    }
    EXPECT_EQ(FSX_Destroy(h), 0);
  });
}

// The walk of each format: 0 and every call, or 1 and the calls before the
// memory ran out (followed by the end-of-walk call, when any was made).
using Calls = fsxtest::WalkCalls;

int FSX_CALL Record(const FSX_FrameInfo* f, const FSX_IndexRecord* r, void* user) {
  // The copies are the test's, not the library's: not counted, never refused.
  fsxalloc::Paused paused;
  return fsxtest::RecordWalkCall(f, r, user);
}

// The walk's answer: the result and every call of a walk that never
// failed, or 1 and the calls before the memory ran out (followed by the
// end-of-walk call, when any was made).
void ExpectWalkOrItsStart(const Calls& want, int wantResult, const Calls& got, int r) {
  if (r == wantResult) {
    EXPECT_EQ(fsxtest::Diff(want.frames, got.frames), "");
    EXPECT_EQ(got.ends, want.ends);
    return;
  }
  EXPECT_EQ(r, 1);
  ASSERT_LE(got.frames.size(), want.frames.size());
  EXPECT_EQ(fsxtest::Diff(std::vector<Frame>(want.frames.begin(), want.frames.begin() + got.frames.size()), got.frames),
            "");
  EXPECT_EQ(got.ends, got.frames.empty() ? 0 : 1);
}

TEST_P(FirstPush, WalkAnswersZeroOrOne) {
  const std::string file = fsxtest::TempFile(GetParam().first);
  Calls want;
  const int wantResult = FSX_CallBack(file.c_str(), Record, &want);
  ForEveryAllocation([&](uint64_t failAt) {
    Calls got;
    const int r = CallArmed(failAt, [&] { return FSX_CallBack(file.c_str(), Record, &got); });
    ExpectWalkOrItsStart(want, wantResult, got, r);
  });
}

// Pushes after the first, which complete a frame carried from the piece
// before and cut more frames than the first did: the second push fails at
// each allocation in turn. It answers its length and the frames of a handle
// that never failed, or -1 with nothing waiting, and the handle, which
// forgot the stream, cuts it whole when it comes again.
TEST_P(FirstPush, LaterPushesCarryingFramesAnswerLengthOrMinusOne) {
  const Bytes& b = GetParam().first;
  const size_t first = b.size() / 10, second = b.size() / 2;
  const std::vector<size_t> pieces = {first, second, b.size() - first - second};
  const auto push = [&](FSX_HANDLE h, size_t at, size_t n) {
    return FSX_InputData(h, b.data() + at, static_cast<int32_t>(n));
  };
  std::vector<Frame> want;
  {
    FSX_HANDLE h = nullptr;
    ASSERT_EQ(FSX_CreateStream(0, &h), 0);
    for (size_t at = 0, i = 0; i < pieces.size(); at += pieces[i++]) {
      ASSERT_EQ(push(h, at, pieces[i]), static_cast<int>(pieces[i]));
      TakeAll(h, fsxtest::Take::Any, &want);
    }
    FSX_Destroy(h);
  }
  const std::vector<Frame> whole = Reference(b);
  ForEveryAllocation([&](uint64_t failAt) {
    FSX_HANDLE h = nullptr;
    ASSERT_EQ(FSX_CreateStream(0, &h), 0);
    std::vector<Frame> got;
    ASSERT_EQ(push(h, 0, first), static_cast<int>(first));
    TakeAll(h, fsxtest::Take::Any, &got);
    const int r = CallArmed(failAt, [&] { return push(h, first, second); });
    if (r == static_cast<int>(second)) {
      TakeAll(h, fsxtest::Take::Any, &got);
      ASSERT_EQ(push(h, first + second, pieces[2]), static_cast<int>(pieces[2]));
      TakeAll(h, fsxtest::Take::Any, &got);
      EXPECT_EQ(fsxtest::Diff(want, got), "");
    } else {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(FSX_GetFrameCount(h, 0), 0);
      EXPECT_EQ(FSX_GetFrameCount(h, 2), 0);
      ASSERT_EQ(push(h, 0, b.size()), static_cast<int>(b.size()));
      EXPECT_EQ(fsxtest::Diff(whole, TakeAll(h)), "");
    }
    EXPECT_EQ(FSX_Destroy(h), 0);
  });
}

// The key-frame index (mode 0), and a build asked for with a time-out of 0
// and then waited for: the count, or -12 (from either call) and no index;
// the next build lists every entry.
TEST_P(FirstPush, KeyFrameIndexAndTheWaitAfterATimeOut) {
  const std::string file = fsxtest::TempFile(GetParam().first);
  int want[2] = {0, 0};
  for (int mode = 0; mode < 2; ++mode) {
    FSX_HANDLE ref = nullptr;
    ASSERT_EQ(FSX_CreateFile(file.c_str(), &ref), 0);
    want[mode] = FSX_CreateFileIndexEx(ref, nullptr, mode);
    FSX_Destroy(ref);
    ASSERT_GE(want[mode], 0);
  }
  const auto after = [&](FSX_HANDLE h, int mode, int r) {
    if (r == want[mode]) return;
    EXPECT_EQ(r, -12);
    FSX_IndexRecord rec;
    EXPECT_EQ(FSX_GetIndexByOffset(h, 0, &rec), -16);
    EXPECT_EQ(FSX_CreateFileIndexEx(h, nullptr, mode), want[mode]);
  };
  {
    SCOPED_TRACE("key frames");
    ForEveryAllocation([&](uint64_t failAt) {
      FSX_HANDLE h = nullptr;
      ASSERT_EQ(FSX_CreateFile(file.c_str(), &h), 0);
      after(h, 0, CallArmed(failAt, [&] { return FSX_CreateFileIndexEx(h, nullptr, 0); }));
      EXPECT_EQ(FSX_Destroy(h), 0);
    });
  }
  SCOPED_TRACE("a time-out of 0, then the wait");
  ForEveryAllocation([&](uint64_t failAt) {
    FSX_HANDLE h = nullptr;
    ASSERT_EQ(FSX_CreateFile(file.c_str(), &h), 0);
    const int r = CallArmed(failAt, [&] {
      const FSX_Timeout none{0, 0};
      const int first = FSX_CreateFileIndexEx(h, &none, 1);
      if (first != FSX_ETIMEOUT) return first;
      return FSX_WaitForCreateIndexComplete(h);
    });
    after(h, 1, r);
    EXPECT_EQ(FSX_Destroy(h), 0);
  });
}

// The walk from an offset, and the walk with a key: 0 and every call, or 1
// and the calls before the memory ran out.
TEST_P(FirstPush, WalkFromAnOffsetAndWithAKey) {
  const Bytes& b = GetParam().first;
  const std::string file = fsxtest::TempFile(b);
  const uint32_t from = static_cast<uint32_t>(b.size() / 3);
  static const uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  for (bool key : {false, true}) {
    SCOPED_TRACE(key ? "with a key" : "from an offset");
    const auto walk = [&](Calls* calls) {
      return key ? FSX_CallBackAndAES(file.c_str(), Record, calls, 0, 0, kKey)
                 : FSX_CallBackEx(file.c_str(), Record, calls, from, 0);
    };
    Calls want;
    const int wantResult = walk(&want);
    ForEveryAllocation([&](uint64_t failAt) {
      Calls got;
      const int r = CallArmed(failAt, [&] { return walk(&got); });
      ExpectWalkOrItsStart(want, wantResult, got, r);
    });
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, FirstPush, testing::ValuesIn(fsxtest::Recordings()),
                         [](const testing::TestParamInfo<fsxtest::Format>& i) { return std::string(i.param.name); });

// The side area: a large frame completed early in a push, then another that
// starts at its end and does not finish in the push; it waits in the side
// area (twice the buffer), allocated then.
TEST(OutOfMemory, SideArea) {
  const uint32_t capacity = 65536;
  Bytes b;
  for (int i = 0; i < 2; ++i) {
    const Bytes f = jx::Frame(jx::kPredicted)
                        .Sequence(static_cast<uint32_t>(i + 1))
                        .Check88(jx::Check::Crc32)
                        .Payload(47000, static_cast<uint8_t>(i))
                        .Build();
    b.insert(b.end(), f.begin(), f.end());
  }
  for (int i = 0; i < 2; ++i) {
    const Bytes f = jx::Frame(jx::kPredicted).Sequence(static_cast<uint32_t>(i + 3)).Payload(300, 9).Build();
    b.insert(b.end(), f.begin(), f.end());
  }
  const size_t first = 32000, second = 48000;  // most of frame 1; the rest of it and most of frame 2
  const std::vector<Frame> want = Reference(b, capacity);
  ASSERT_EQ(want.size(), 4u);
  size_t largest = 0;
  ForEveryAllocation([&](uint64_t failAt) {
    FSX_HANDLE h = nullptr;
    ASSERT_EQ(FSX_CreateStream(capacity, &h), 0);
    std::vector<Frame> got;
    ASSERT_EQ(FSX_InputData(h, b.data(), static_cast<int32_t>(first)), static_cast<int>(first));
    got = TakeAll(h);
    const int r = CallArmed(failAt, [&] { return FSX_InputData(h, b.data() + first, static_cast<int32_t>(second)); });
    if (failAt == 0) largest = fsxalloc::Largest();
    if (r == static_cast<int>(second)) {
      for (Frame& f : TakeAll(h)) got.push_back(f);
      const int rest = static_cast<int>(b.size() - first - second);
      EXPECT_EQ(FSX_InputData(h, b.data() + first + second, rest), rest);
      for (Frame& f : TakeAll(h)) got.push_back(f);
      EXPECT_EQ(fsxtest::Diff(want, got), "");
    } else {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(FSX_GetFrameCount(h, 0), 0);
    }
    EXPECT_EQ(FSX_Destroy(h), 0);
  });
  EXPECT_GE(largest, 2u * capacity) << "the push did not reach the side area";
}

// FSX_ParseFile asks for memory by what it keeps: a file in which no format
// is found, one piece however large the file is; a format after other
// bytes, a copy of the part from the window where it is found; and the
// next parse, on any handle, the memory of the copies released before.
TEST(Memory, ParseFileAsksForWhatItKeeps) {
  const Bytes recording = jx::Recording(60, 3, 20000);
  ASSERT_GT(recording.size(), 2u << 20);
  Bytes late(24u << 20, 0);
  late.insert(late.end(), recording.begin(), recording.end());
  const std::string zeros = fsxtest::TempFile(Bytes(24u << 20, 0)), behind = fsxtest::TempFile(late),
                    alone = fsxtest::TempFile(recording);
  // The largest allocation of a parse on a new handle, and its answer.
  auto largest = [](const std::string& file, int* r) {
    FSX_HANDLE h = nullptr;
    EXPECT_EQ(FSX_CreateFile(file.c_str(), &h), 0);
    fsxalloc::Arm(0);
    *r = FSX_ParseFile(h);
    fsxalloc::Disarm();
    EXPECT_EQ(FSX_Destroy(h), 0);
    return fsxalloc::Largest();
  };
  int r = 0;
  fsx::ImagePool::Clear();
  EXPECT_LT(largest(zeros, &r), 2u << 20);
  EXPECT_EQ(r, -20);
  fsx::ImagePool::Clear();
  EXPECT_LT(largest(behind, &r), recording.size() + (4u << 20));
  EXPECT_EQ(r, 0);
  fsx::ImagePool::Clear();
  EXPECT_GE(largest(alone, &r), recording.size());
  EXPECT_EQ(r, 0);
  EXPECT_LT(largest(alone, &r), recording.size() / 2);  // the released copy serves
  EXPECT_EQ(r, 0);
}

// The IVS decoder allocates nothing: it cannot fail for memory.
TEST(OutOfMemory, IvsDecoder) {
  const Bytes list = fsxtest::ivs::List(0x01).Object(17, 1, fsxtest::ivs::Points(4)).Build();
  const Bytes b = jx::Frame(jx::kAux, 5).Sequence(1).Ivs84({0x01020304, 0x0A0B0C0D}).Payload(list).Build();
  FSX_HANDLE h = nullptr;
  ASSERT_EQ(FSX_CreateStream(0, &h), 0);
  ASSERT_EQ(FSX_InputData(h, b.data(), static_cast<int32_t>(b.size())), static_cast<int>(b.size()));
  FSX_FrameInfo f;
  ASSERT_EQ(FSX_GetNextFrame(h, &f), 0);
  FSX_IvsObjectInfo objects[4];
  FSX_IvsTableRef table;
  FSX_IvsObjectInfoEx ex[4];
  const uint64_t n = ForEveryAllocation([&](uint64_t failAt) {
    Armed armed(failAt);
    EXPECT_EQ(FSX_ParseIvsFrame(&f, objects, sizeof objects, 0), 1);
    EXPECT_EQ(FSX_ParseIvsFrame(&f, &table, sizeof table, 1), 0);
    EXPECT_EQ(FSX_ParseIvsFrame(&f, ex, sizeof ex, 2), 232);
  });
  EXPECT_EQ(n, 0u);
  FSX_Destroy(h);
}

}  // namespace
