// The result of every export for every kind of bad or unready handle, and
// which results each export records as the handle's last error.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framesift.h"
#include "support/Chunking.h"
#include "support/JxmfWriter.h"
#include "win32/WindowsSkip.h"

namespace {

using fsxtest::Bytes;

// The first two kinds are values the handle table does not hold, the last two are live handles;
// the test body takes a different path for each pair.
enum class Target { Null, Destroyed, Stream, File };

// An 11-byte piece that no format recognises (detection needs 12 bytes).
const Bytes kGarbage(11, 0x11);

// The switch has no default, so the last return is reached only by a value outside the
// enumerators.
const char* Name(Target t) {
  switch (t) {
    case Target::Null: return "null";
    case Target::Destroyed: return "destroyed";
    case Target::Stream: return "stream";
    case Target::File: return "file";
  }
  return "?";
}

// One call and what it must leave behind. An empty recorded differs from 0: EnableError writes 0
// over an older error, while InputData refusing null data leaves the older error standing.
struct Case {
  const char* what;
  Target target;
  std::function<int(FSX_HANDLE)> call;
  int result;
  std::optional<int> recorded;  // the last error afterwards; none: unchanged
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// The suites below give no name generator, so their cases are only numbered and this text tells
// which one failed.
void PrintTo(const Case& c, std::ostream* os) { *os << Name(c.target) << ": " << c.what; }

// A handle of the target kind; file handles name an empty file.
FSX_HANDLE Make(Target t) {
  // Made on the first call and shared by every later one, so the path stays valid for all file
  // handles of the run.
  static const std::string empty = fsxtest::TempFile({});
  FSX_HANDLE h = nullptr;
  switch (t) {
    case Target::Null: return nullptr;
    // Gives back the value of a handle that once existed, which is not null but no longer known.
    // The test creates no other handle between this destroy and the call under test.
    case Target::Destroyed:
      EXPECT_EQ(FSX_CreateStream(1, &h), 0);
      EXPECT_EQ(FSX_Destroy(h), 0);
      return h;
    case Target::Stream: EXPECT_EQ(FSX_CreateStream(1, &h), 0); return h;
    case Target::File: EXPECT_EQ(FSX_CreateFile(empty.c_str(), &h), 0); return h;
  }
  return nullptr;
}

// Ways to put a known value into a live handle's last error first, so that
// "unchanged" and "recorded" can be told apart whatever the case records.
struct Sentinel {
  // set makes the call and answers its result; value tells what that result must be for the
  // target, which is also the last error it leaves.
  int (*set)(FSX_HANDLE);
  int (*value)(Target);
};
// One sentinel is not enough, because a case may record the very value already there. ParseFile on
// a stream handle records -14: after the first sentinel the last error is -14 either way, but
// after the second it goes from 0 to -14, which proves the recording. Cases that record 0 are
// proved by the first sentinel instead.
const Sentinel kSentinels[] = {
    // FSX_ParseFile: -14 on a stream handle, -12 on the empty file.
    {[](FSX_HANDLE h) { return FSX_ParseFile(h); }, [](Target t) { return t == Target::Stream ? -14 : -12; }},
    {[](FSX_HANDLE h) { return FSX_EnableError(h, 2); }, [](Target) { return 0; }},
};

// Outputs at namespace scope let the case lambdas stay without captures, and they outlive the
// functions that build the lists.
FSX_FrameInfo g_frame;
FSX_IndexRecord g_record;
uint8_t g_buffer[64];
uint32_t g_length;
const FSX_Timeout kNoWait = {0, 0};

int GetNextFrame(FSX_HANDLE h) { return FSX_GetNextFrame(h, &g_frame); }
int GetNextAudio(FSX_HANDLE h) { return FSX_GetNextAudio(h, &g_frame); }
int GetMediaFrame(FSX_HANDLE h) { return FSX_GetMediaFrame(h, &g_frame); }
int Input(FSX_HANDLE h) { return FSX_InputData(h, kGarbage.data(), static_cast<int32_t>(kGarbage.size())); }
int Remain(FSX_HANDLE h) {
  // The length is read as the room in the buffer and overwritten with the bytes copied, so it is
  // set again before each call.
  g_length = sizeof g_buffer;
  return FSX_GetRemainData(h, g_buffer, &g_length);
}

// Every export that takes a handle, on a handle that is not in the table.
std::vector<Case> UnknownHandleCases() {
  std::vector<Case> cases;
  for (Target t : {Target::Null, Target::Destroyed}) {
    // Captures the loop's t, so each call is listed once for a null and once for a destroyed
    // handle. Nothing is expected to be recorded, as no context exists to hold a last error.
    auto add = [&](const char* what, std::function<int(FSX_HANDLE)> call, int result) {
      cases.push_back({what, t, std::move(call), result, std::nullopt});
    };
    add("Destroy", FSX_Destroy, -17);
    add("InputData", Input, -17);
    // The handle is looked up before the data pointer is checked: the same call on a live stream
    // handle answers -13.
    add(
        "InputData null data", [](FSX_HANDLE h) { return FSX_InputData(h, nullptr, 4); }, -17);
    // A length of zero or below is answered with 0 before the handle is looked at, so even an
    // unknown handle gets no -17 here or in the next two cases.
    add(
        "InputData length 0", [](FSX_HANDLE h) { return FSX_InputData(h, kGarbage.data(), 0); }, 0);
    add(
        "InputData length -1, null data", [](FSX_HANDLE h) { return FSX_InputData(h, nullptr, -1); }, 0);
    add(
        "InputData length INT32_MIN", [](FSX_HANDLE h) { return FSX_InputData(h, kGarbage.data(), INT32_MIN); }, 0);
    add("GetNextFrame", GetNextFrame, -17);
    add(
        "GetNextFrame null out", [](FSX_HANDLE h) { return FSX_GetNextFrame(h, nullptr); }, -17);
    add("GetNextAudio", GetNextAudio, -17);
    add(
        "GetNextAudio null out", [](FSX_HANDLE h) { return FSX_GetNextAudio(h, nullptr); }, -17);
    add("GetMediaFrame", GetMediaFrame, -17);
    // Unlike GetNextFrame and GetNextAudio, which answer -17 here, this export tests its pointer
    // before the handle. A live handle gets the same -1.
    add(
        "GetMediaFrame null out (checked first)", [](FSX_HANDLE h) { return FSX_GetMediaFrame(h, nullptr); }, -1);
    add("ClearBuffer", FSX_ClearBuffer, -17);
    add("GetRemainData", Remain, -17);
    add(
        "GetRemainData both null", [](FSX_HANDLE h) { return FSX_GetRemainData(h, nullptr, nullptr); }, -17);
    add("GetLastError", FSX_GetLastError, -17);
    add(
        "CreateFileIndexEx", [](FSX_HANDLE h) { return FSX_CreateFileIndexEx(h, &kNoWait, 0); }, -17);
    add("WaitForCreateIndexComplete", FSX_WaitForCreateIndexComplete, -17);
    add("ParseFile", FSX_ParseFile, -17);
    add(
        "GetIndexByOffset", [](FSX_HANDLE h) { return FSX_GetIndexByOffset(h, 0, &g_record); }, -17);
    // Together with the live cases this fixes the order of the checks: handle (-17), then pointer
    // (-13), then the kind of handle (-14).
    add(
        "GetIndexByOffset null out", [](FSX_HANDLE h) { return FSX_GetIndexByOffset(h, 0, nullptr); }, -17);
    add(
        "EnableError", [](FSX_HANDLE h) { return FSX_EnableError(h, 1); }, -17);
    add(
        "GetFrameCount", [](FSX_HANDLE h) { return FSX_GetFrameCount(h, 0); }, -17);
    add(
        "Reset", [](FSX_HANDLE h) { return FSX_Reset(h, 0); }, -17);
  }
  return cases;
}

// Live handles whose format is still unknown, and file operations on them.
std::vector<Case> LiveHandleCases() {
  const auto S = Target::Stream;
  const auto F = Target::File;
  // Stands for a last error that the call must leave as it found it.
  const std::nullopt_t same = std::nullopt;
  // Whether a result is recorded depends on the export, not on the code: -16 from ClearBuffer or
  // GetRemainData is not recorded, -16 from GetIndexByOffset is. InputData's failures and the
  // answer 1 for nothing waiting leave the last error alone, while EnableError and Reset overwrite
  // it with 0.
  return {
      {"InputData null data", S, [](FSX_HANDLE h) { return FSX_InputData(h, nullptr, 4); }, -13, same},
      {"InputData length 0", S, [](FSX_HANDLE h) { return FSX_InputData(h, nullptr, 0); }, 0, same},
      {"InputData unrecognised bytes", S, Input, -20, same},
      {"InputData unrecognised bytes", F, Input, -20, same},
      {"GetNextFrame nothing waiting", S, GetNextFrame, 1, same},
      {"GetNextFrame null out", S, [](FSX_HANDLE h) { return FSX_GetNextFrame(h, nullptr); }, -13, -13},
      {"GetNextFrame null out", F, [](FSX_HANDLE h) { return FSX_GetNextFrame(h, nullptr); }, -13, -13},
      {"GetNextAudio nothing waiting", S, GetNextAudio, 1, same},
      {"GetNextAudio null out", S, [](FSX_HANDLE h) { return FSX_GetNextAudio(h, nullptr); }, -13, -13},
      {"GetMediaFrame nothing waiting", S, GetMediaFrame, 1, same},
      {"GetMediaFrame null out", S, [](FSX_HANDLE h) { return FSX_GetMediaFrame(h, nullptr); }, -1, same},
      {"ClearBuffer without a format", S, FSX_ClearBuffer, -16, same},
      {"GetRemainData without a format", S, Remain, -16, same},
      {"GetRemainData null buffer without a format", S,
       [](FSX_HANDLE h) { return FSX_GetRemainData(h, nullptr, &g_length); }, -16, same},
      {"GetFrameCount video", S, [](FSX_HANDLE h) { return FSX_GetFrameCount(h, 1); }, 0, same},
      {"GetFrameCount audio", S, [](FSX_HANDLE h) { return FSX_GetFrameCount(h, 2); }, 0, same},
      {"EnableError 1", S, [](FSX_HANDLE h) { return FSX_EnableError(h, 1); }, 0, 0},
      {"EnableError out of range", S, [](FSX_HANDLE h) { return FSX_EnableError(h, 7); }, 0, 0},
      {"Reset 0 without a format", S, [](FSX_HANDLE h) { return FSX_Reset(h, 0); }, 0, 0},
      {"Reset 1 without a format", F, [](FSX_HANDLE h) { return FSX_Reset(h, 1); }, 0, 0},
      {"ParseFile on a stream handle", S, FSX_ParseFile, -14, -14},
      {"ParseFile of an empty file", F, FSX_ParseFile, -12, -12},
      {"CreateFileIndexEx on a stream handle", S, [](FSX_HANDLE h) { return FSX_CreateFileIndexEx(h, nullptr, 0); },
       -14, -14},
      {"WaitForCreateIndexComplete on a stream handle", S, FSX_WaitForCreateIndexComplete, -14, -14},
      {"GetIndexByOffset on a stream handle", S, [](FSX_HANDLE h) { return FSX_GetIndexByOffset(h, 0, &g_record); },
       -14, -14},
      {"GetIndexByOffset null out (before the kind)", S,
       [](FSX_HANDLE h) { return FSX_GetIndexByOffset(h, 0, nullptr); }, -13, -13},
      {"GetIndexByOffset null out", F, [](FSX_HANDLE h) { return FSX_GetIndexByOffset(h, 0, nullptr); }, -13, -13},
      {"GetIndexByOffset before any build", F, [](FSX_HANDLE h) { return FSX_GetIndexByOffset(h, 0, &g_record); }, -16,
       -16},
  };
}

class ExportErrors : public testing::TestWithParam<Case> {};

TEST_P(ExportErrors, AnswerAndLastError) {
  const Case& c = GetParam();
  // No sentinel can be set on an unknown handle, and there is nothing to destroy afterwards, so
  // these cases end early.
  if (c.target == Target::Null || c.target == Target::Destroyed) {
    FSX_HANDLE h = Make(c.target);
    EXPECT_EQ(c.call(h), c.result);
    EXPECT_EQ(FSX_GetLastError(h), -17);  // still unknown: nothing recorded anywhere
    return;
  }
  // Each sentinel gets a new handle, so whatever the case did to the first one cannot reach the
  // second run.
  for (const Sentinel& s : kSentinels) {
    FSX_HANDLE h = Make(c.target);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(s.set(h), s.value(c.target));
    EXPECT_EQ(c.call(h), c.result);
    // Without a recorded value the sentinel's own must still be there. InputData with null data on
    // a stream handle expects -14 in the first round and 0 in the second; GetNextFrame with a null
    // out expects -13 in both.
    EXPECT_EQ(FSX_GetLastError(h), c.recorded.value_or(s.value(c.target))) << "sentinel " << s.value(c.target);
    EXPECT_EQ(FSX_Destroy(h), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(UnknownHandle, ExportErrors, testing::ValuesIn(UnknownHandleCases()));
INSTANTIATE_TEST_SUITE_P(LiveHandle, ExportErrors, testing::ValuesIn(LiveHandleCases()));

TEST(LastError, FreshIsZeroReadingDoesNotClearAndResetRecordsZero) {
  FSX_HANDLE h = nullptr;
  ASSERT_EQ(FSX_CreateStream(0, &h), 0);
  EXPECT_EQ(FSX_GetLastError(h), 0);
  // A file operation on a stream handle is an easy way to get a last error other than 0; the two
  // reads after it must agree.
  EXPECT_EQ(FSX_ParseFile(h), -14);
  EXPECT_EQ(FSX_GetLastError(h), -14);
  EXPECT_EQ(FSX_GetLastError(h), -14);
  EXPECT_EQ(FSX_Reset(h, 0), 0);
  EXPECT_EQ(FSX_GetLastError(h), 0);
  EXPECT_EQ(FSX_Destroy(h), 0);
}

TEST(CreateErrors, NullPointersAndMissingFiles) {
  const std::string file = fsxtest::TempFile(Bytes(16, 0x11));
  // Needs a slash in the path. Without one, rfind answers npos, substr keeps the whole path, and
  // the directory check below would open the file itself.
  const std::string dir = file.substr(0, file.rfind('/'));
  // A value that is not null, so the check below shows that a failed creation writes null to the
  // handle.
  FSX_HANDLE h = reinterpret_cast<FSX_HANDLE>(1);
  EXPECT_EQ(FSX_CreateStream(0, nullptr), -13);
  EXPECT_EQ(FSX_CreateFile(file.c_str(), nullptr), -13);
  EXPECT_EQ(FSX_CreateFile(nullptr, &h), -13);
  EXPECT_EQ(FSX_CreateFile((file + ".missing").c_str(), &h), -13);
  EXPECT_EQ(h, nullptr);
  // Set again because the failures above already left null, which would hide a creation that does
  // not touch it.
  h = reinterpret_cast<FSX_HANDLE>(1);
  EXPECT_EQ(FSX_CreateFile(dir.c_str(), &h), -13);  // a directory is no file
  EXPECT_EQ(h, nullptr);
  // The same file with good arguments succeeds, so the refusals above come from the arguments.
  ASSERT_EQ(FSX_CreateFile(file.c_str(), &h), 0);
  EXPECT_EQ(FSX_Destroy(h), 0);
}

TEST(CreateErrors, FileRemovedAfterCreationCannotBeParsed) {
  FSX_SKIP_ON_WINDOWS("a file the handle holds open cannot be removed");
  // 16 bytes are enough for detection to run, so the first parse fails for the format (-20) and
  // not for an empty file (-12).
  const std::string file = fsxtest::TempFile(Bytes(16, 0x11));
  FSX_HANDLE h = nullptr;
  ASSERT_EQ(FSX_CreateFile(file.c_str(), &h), 0);
  EXPECT_EQ(FSX_ParseFile(h), -20);  // there, but no known format
  ASSERT_EQ(std::remove(file.c_str()), 0);
  // The handle was created while the file existed, yet parsing still needs the name to lead to a
  // file.
  EXPECT_EQ(FSX_ParseFile(h), -13);
  EXPECT_EQ(FSX_GetLastError(h), -13);
  EXPECT_EQ(FSX_Destroy(h), 0);
}

// The carried-bytes rules need a handle with a format; they run once the
// JXMF format is recognised.
TEST(RemainData, CopyRulesOnAHandleWithAFormat) {
  using namespace fsxtest::jxmf;
  const Bytes whole = Frame(kKey).Sequence(1).Check88(Check::Crc32).Payload(300).Build();
  const Bytes next = Frame(kPredicted).Sequence(2).Check88(Check::Crc32).Payload(300).Build();
  Bytes piece = whole;
  // Only 40 bytes of a frame with a 300-byte payload: it cannot be completed, so these bytes stay
  // carried in the handle.
  piece.insert(piece.end(), next.begin(), next.begin() + 40);
  FSX_HANDLE h = nullptr;
  ASSERT_EQ(FSX_CreateStream(0, &h), 0);
  const int r = FSX_InputData(h, piece.data(), static_cast<int32_t>(piece.size()));
  if (r == -20) {
    FSX_Destroy(h);
    GTEST_SKIP() << "no format is recognised yet";
  }
  ASSERT_EQ(r, static_cast<int>(piece.size()));
  // An arbitrary start value, so that the 0 read below must have been written by the call.
  uint32_t n = 77;
  EXPECT_EQ(FSX_GetRemainData(h, nullptr, &n), 0);  // null buffer: length 0, even with bytes carried
  EXPECT_EQ(n, 0u);
  uint8_t buf[64] = {};
  EXPECT_EQ(FSX_GetRemainData(h, buf, nullptr), -13);
  EXPECT_EQ(FSX_GetRemainData(h, nullptr, nullptr), -13);
  n = 10;
  EXPECT_EQ(FSX_GetRemainData(h, buf, &n), 40);  // the full count; 10 copied
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(Bytes(buf, buf + 10), Bytes(next.begin(), next.begin() + 10));
  n = sizeof buf;
  // The earlier partial copy took nothing away: the count is still 40 and the copy starts at the
  // first carried byte again. With room for 64, all 40 are copied.
  EXPECT_EQ(FSX_GetRemainData(h, buf, &n), 40);
  EXPECT_EQ(n, 40u);
  EXPECT_EQ(Bytes(buf, buf + 40), Bytes(next.begin(), next.begin() + 40));
  EXPECT_EQ(FSX_ClearBuffer(h), 0);
  // The call before left 40 here; the full room is offered again so that the 0 comes from the
  // cleared bytes and not from a short buffer.
  n = sizeof buf;
  EXPECT_EQ(FSX_GetRemainData(h, buf, &n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(FSX_Destroy(h), 0);
}

}  // namespace
