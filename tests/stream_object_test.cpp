// The stream object behind a handle: choosing the demuxer, whole-file
// parses (remapping, truncation, large files), resets and failures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/Platform.h"
#include "demux/Demuxer.h"
#include "stream/StreamObject.h"
#include "support/Chunking.h"
#include "support/JxmfWriter.h"
#include "win32/WindowsSkip.h"

namespace jx = fsxtest::jxmf;
using fsxtest::Bytes;
using fsxtest::Frame;

namespace {

jx::Frame Key(uint32_t seq, size_t payload) {
  return jx::Frame(jx::kKey)
      .Sequence(seq)
      .Size80(0, 704, 576)
      .Codec81(8, 25)
      .Check88(jx::Check::Crc32)
      .Payload(payload, static_cast<uint8_t>(seq));
}

// Takes every frame in arrival order with copies of its bytes; the bytes of
// damaged-data frames are copied only when asked (they may be gigabytes).
std::vector<Frame> TakeAll(FSX_HANDLE h, bool copyDamage = true) {
  std::vector<Frame> out;
  FSX_FrameInfo f;
  while (FSX_GetMediaFrame(h, &f) == 0) {
    Frame c;
    c.info = f;
    // A damaged frame left uncopied still goes into the list with its info, so its length can be
    // counted although its bytes are absent.
    bool copy = copyDamage || f.MediaType != FSX_MEDIA_DAMAGED;
    if (copy && f.FrameStart && f.FrameLength) c.frame.assign(f.FrameStart, f.FrameStart + f.FrameLength);
    if (f.Payload && f.PayloadLength) c.payload.assign(f.Payload, f.Payload + f.PayloadLength);
    out.push_back(std::move(c));
  }
  return out;
}

// Owns one public handle for the length of a test. The constructors use EXPECT because gtest's
// ASSERT macros return from the function, which a constructor does not allow; a failed creation is
// recorded and the test runs on.
struct Handle {
  FSX_HANDLE h = nullptr;
  explicit Handle(const std::string& file) { EXPECT_EQ(FSX_CreateFile(file.c_str(), &h), 0); }
  Handle() { EXPECT_EQ(FSX_CreateStream(0, &h), 0); }
  ~Handle() { FSX_Destroy(h); }
};

// Reaches the stream object directly, for calls such as Choose and CurrentDemuxer. It holds one
// reference and gives it back with Release instead of deleting the object.
struct Object {
  fsx::StreamObject* so = fsx::StreamObject::Create(0);
  Object() { so->AddRef(); }
  ~Object() { so->Release(); }
};

}  // namespace

TEST(StreamObject, BadPictureFrameInALargeInputLosesNoFrame) {
  // 10 good frames, a picture frame whose picture length contradicts its
  // frame length, 10 good frames: over 2 MiB, more than the buffer holds.
  std::vector<Bytes> parts;
  for (uint32_t i = 1; i <= 10; ++i) parts.push_back(Key(i, 110000).Build());
  parts.push_back(jx::Frame(jx::kAux, 6).Picture("JPEG", jx::Pattern(60000, 5)).PictureLengthDelta(-1).Build());
  for (uint32_t i = 11; i <= 20; ++i) parts.push_back(Key(i, 110000).Build());
  const Bytes b = jx::Join(parts);
  ASSERT_GT(b.size(), 2u << 20);
  // ASSERT_EQ leaves only this lambda, so a wrong count in one route keeps g[i] in range and still
  // lets the other routes run; "how" names the route that failed.
  auto check = [](const std::vector<Frame>& frames, const char* how) {
    auto g = fsxtest::Good(frames);
    ASSERT_EQ(g.size(), 20u) << how;
    for (uint32_t i = 0; i < 20; ++i) {
      EXPECT_EQ(g[i].info.FrameNumber, i + 1) << how;
      EXPECT_EQ(g[i].info.ErrorFlags, 0u) << how;
      EXPECT_EQ(g[i].payload, jx::Pattern(110000, static_cast<uint8_t>(i + 1))) << how;
    }
    // 60,048 bytes: the 60,000 of the picture and 48 more. A higher count would mean that the
    // damage had spread into a neighbouring frame.
    EXPECT_EQ(fsxtest::DamagedBytes(frames), 60000u + 24 + 12 + 8 + 4) << how;
  };
  check(fsxtest::ParseFileFrames(b), "parse file");
  check(fsxtest::Feed(b, fsxtest::Whole()), "one input");
  check(fsxtest::Feed(b, fsxtest::Fixed(1 << 20)), "pieces of 1 MiB");
}

TEST(StreamObject, ParseFileAfterTheFileWasEmptiedHasNoOldFrames) {
  FSX_SKIP_ON_WINDOWS("a file the handle holds open cannot be truncated");
  const Bytes b = jx::Join({Key(1, 500).Build(), Key(2, 500).Build()});
  const std::string path = fsxtest::TempFile(b);
  Handle h(path);
  // The two frames are left untaken on purpose. Draining them here would make the checks for old
  // frames pass whatever the second parse does.
  ASSERT_EQ(FSX_ParseFile(h.h), 0);
  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  EXPECT_EQ(FSX_ParseFile(h.h), -12);
  FSX_FrameInfo f;
  EXPECT_EQ(FSX_GetNextFrame(h.h, &f), 1);
  EXPECT_EQ(FSX_GetMediaFrame(h.h, &f), 1);
}

TEST(StreamObject, TruncatedFileParsedTwiceGivesTheSameFrames) {
  const Bytes whole = jx::Join({Key(1, 500).Build(), Key(2, 500).Build(), Key(3, 500).Build()});
  // Frame 3 carries 500 payload bytes, so dropping 200 from the end cuts into that frame and
  // leaves the first two whole.
  const Bytes cut(whole.begin(), whole.end() - 200);
  Handle h(fsxtest::TempFile(cut));
  ASSERT_EQ(FSX_ParseFile(h.h), 0);
  auto first = TakeAll(h.h);
  ASSERT_EQ(FSX_ParseFile(h.h), 0);
  auto second = TakeAll(h.h);
  // The running millisecond count of the hand-out goes on between parses.
  for (auto* list : {&first, &second})
    for (auto& f : *list) f.info.Millisecond = 0;
  EXPECT_EQ(fsxtest::Diff(first, second), "");
  ASSERT_EQ(first.size(), 3u);
  // The cut frame is handed out with both flags and the bytes that remain, not dropped. Its
  // expected size is the file less two whole frames, as the three are built alike.
  EXPECT_EQ(first[2].info.ErrorFlags, FSX_ERR_SKIPPED | FSX_ERR_LENGTH);
  EXPECT_EQ(first[2].frame.size(), cut.size() - 2 * Key(1, 500).Build().size());
}

TEST(StreamObject, ParseFileOfTwoGibibytesAndMore) {
  FSX_SKIP_ON_WINDOWS("a 32-bit Windows process has 2 GiB of address space, too little to map the file");
  if (sizeof(void*) == 4) GTEST_SKIP() << "a 32-bit process cannot map the file";
  // A sparse file: frames at the start, a hole of zeros past 2 GiB, frames
  // at the end.
  const Bytes head = jx::Join({Key(1, 300).Build(), Key(2, 300).Build()});
  const Bytes tail = jx::Join({Key(3, 300).Build(), Key(4, 300).Build()});
  const std::string path = fsxtest::TempFile(head);
  // 2,147,487,744, just past the largest signed 32-bit value, so an offset kept in an int32_t
  // would fail here. The shift is done in off_t because 1 << 31 does not fit an int.
  const off_t tailAt = (off_t{1} << 31) + 4096;
  {
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Writing past the end extends the file, and the gap reads back as zeros.
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), tailAt), static_cast<ssize_t>(tail.size()));
    close(fd);
  }
  Handle h(path);
  ASSERT_EQ(FSX_ParseFile(h.h), 0);
  auto frames = TakeAll(h.h, false);
  auto g = fsxtest::Good(frames);
  ASSERT_EQ(g.size(), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(g[i].info.FrameNumber, i + 1);
    EXPECT_EQ(g[i].info.ErrorFlags, 0u);
    EXPECT_EQ(g[i].payload, jx::Pattern(300, static_cast<uint8_t>(i + 1)));
  }
  // Four more than the length of the hole, although all four frames come out whole and without
  // error flags.
  EXPECT_EQ(fsxtest::DamagedBytes(frames), static_cast<uint64_t>(tailAt) - head.size() + 4);
  // The handle is still open; POSIX removes the name now and frees the storage once the last use
  // ends.
  std::remove(path.c_str());
}

TEST(StreamObject, FailedDemuxerCreationGoesBackToDetection) {
  Object o;
  o.so->Choose(5, nullptr);
  EXPECT_EQ(o.so->StreamType(), 0u);
  EXPECT_EQ(o.so->CurrentDemuxer(), nullptr);
  // Without a demuxer the calls answer differently: no frame, -16 for the buffer calls, a plain 0
  // for the count and -1 for the reset.
  EXPECT_EQ(o.so->NextVideo(), nullptr);
  EXPECT_EQ(o.so->ClearBuffer(), -16);
  uint32_t n = 4;
  uint8_t buf[4];
  EXPECT_EQ(o.so->RemainData(buf, &n), -16);
  EXPECT_EQ(o.so->FrameCount(1), 0);
  EXPECT_EQ(o.so->Reset(1), -1);
  // Detection still works afterwards.
  Bytes b = Key(1, 100).Build();
  EXPECT_EQ(o.so->Input(b.data(), static_cast<int32_t>(b.size())), static_cast<int32_t>(b.size()));
  EXPECT_EQ(o.so->StreamType(), 8u);
  ASSERT_NE(o.so->NextVideo(), nullptr);
}

TEST(StreamObject, DetectionNeedsTwelveBytesAndKeepsNothing) {
  Handle h;
  const Bytes b = Key(1, 100).Build();
  // One byte too few. The -16 that follows shows that no demuxer was chosen, and the caller has to
  // send these bytes again, as the next input does from the frame's first byte.
  EXPECT_EQ(FSX_InputData(h.h, b.data(), 11), -20);
  EXPECT_EQ(FSX_ClearBuffer(h.h), -16);
  EXPECT_EQ(FSX_InputData(h.h, b.data(), static_cast<int32_t>(b.size())), static_cast<int32_t>(b.size()));
  FSX_FrameInfo f;
  ASSERT_EQ(FSX_GetNextFrame(h.h, &f), 0);
  EXPECT_EQ(f.StreamType, 8u);
  EXPECT_EQ(f.FrameLength, b.size());
}

TEST(StreamObject, ResetToDetectionReusesThePersistentJxmfDemuxer) {
  Object o;
  const Bytes b = Key(1, 100).Build();
  ASSERT_EQ(o.so->Input(b.data(), static_cast<int32_t>(b.size())), static_cast<int32_t>(b.size()));
  fsx::Demuxer* first = o.so->CurrentDemuxer();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->ErrorMode(), 2);
  // The error mode reaches a demuxer only at the next detection.
  EXPECT_EQ(o.so->SetErrorMode(0), 0);
  // A refused mode must leave the accepted 0 in place; the check after the second detection would
  // show 3 otherwise.
  EXPECT_EQ(o.so->SetErrorMode(3), -1);
  EXPECT_EQ(first->ErrorMode(), 2);
  EXPECT_EQ(o.so->Reset(0), 0);
  EXPECT_EQ(o.so->StreamType(), 0u);
  // The frame from the first input was never taken, and the reset discards it.
  EXPECT_EQ(o.so->NextVideo(), nullptr);
  // Already back at detection, so a second reset to 0 is refused.
  EXPECT_EQ(o.so->Reset(0), -1);
  ASSERT_EQ(o.so->Input(b.data(), static_cast<int32_t>(b.size())), static_cast<int32_t>(b.size()));
  EXPECT_EQ(o.so->CurrentDemuxer(), first);
  EXPECT_EQ(first->ErrorMode(), 0);
  ASSERT_NE(o.so->NextVideo(), nullptr);
}

// Bytes the library read from files since the hook was set.
uint64_t g_read = 0;
size_t CountRead(uint64_t, size_t n) {
  g_read += n;
  return n;
}

// A format that begins after other bytes is found however far into the
// file: the parse begins at the window (65,548 bytes, one every 61,440) in
// which detection finds it and drops what lies before, so the frames are
// those of the recording alone behind one damaged-data record of less than a
// window, and a second parse on the handle, which knows the format, gives
// them again; a file in which no format is found answers -20 (read whole as
// damaged data where the handle knows a format). Every byte is read once.
TEST(StreamObject, ParseFileFindsTheFormatAfterOtherBytes) {
  const Bytes recording = jx::Recording(4);
  const std::vector<Frame> want = fsxtest::Good(fsxtest::ParseFileFrames(recording));
  Bytes noise(3u << 20);
  uint32_t x = 12345;
  for (uint8_t& v : noise) {
    x = x * 1103515245u + 12345u;
    v = static_cast<uint8_t>(x >> 24);
    if (v == 0x01) v = 0x02;  // no start code
  }
  for (const bool zeros : {true, false}) {
    for (const size_t junk : {size_t{0}, size_t{1000}, size_t{61439}, size_t{61440}, size_t{65533}, size_t{65540},
                              size_t{132000}, size_t{200000}, size_t{(1u << 20) + 12345}, size_t{3u << 20}}) {
      SCOPED_TRACE(std::to_string(junk) + (zeros ? " zero bytes" : " other bytes"));
      Bytes file = zeros ? Bytes(junk, 0) : Bytes(noise.begin(), noise.begin() + static_cast<ptrdiff_t>(junk));
      file.insert(file.end(), recording.begin(), recording.end());
      Handle h(fsxtest::TempFile(file));
      g_read = 0;
      fsx::os::SetReadHook(&CountRead);
      const int r = FSX_ParseFile(h.h);
      fsx::os::SetReadHook(nullptr);
      ASSERT_EQ(r, 0);
      EXPECT_EQ(g_read, file.size());
      const std::vector<Frame> got = TakeAll(h.h);
      EXPECT_EQ(fsxtest::Diff(want, fsxtest::Good(got)), "");
      const uint64_t skipped = fsxtest::DamagedBytes(got);  // with the 4 bytes of the mark after them
      if (skipped) {
        ASSERT_TRUE(got.front().damaged());
        EXPECT_LE(skipped, 65548u + 4);  // within the detection window
        EXPECT_EQ((junk + 4 - skipped) % 4096, 0u);
        EXPECT_EQ(Bytes(got.front().frame.begin(), got.front().frame.end() - 4),
                  Bytes(file.begin() + static_cast<ptrdiff_t>(junk + 4 - skipped),
                        file.begin() + static_cast<ptrdiff_t>(junk)));
      } else {
        EXPECT_EQ(junk % 4096, 0u);
      }
      ASSERT_EQ(FSX_ParseFile(h.h), 0);
      std::vector<Frame> again = TakeAll(h.h), first = got;
      for (auto* list : {&first, &again})
        for (Frame& f : *list) f.info.Millisecond = 0;  // the clock runs on
      EXPECT_EQ(fsxtest::Diff(first, again), "");
    }
    SCOPED_TRACE(zeros ? "zero bytes alone" : "other bytes alone");
    Handle h(fsxtest::TempFile(zeros ? Bytes(3u << 20, 0) : noise));
    g_read = 0;
    fsx::os::SetReadHook(&CountRead);
    EXPECT_EQ(FSX_ParseFile(h.h), -20);
    fsx::os::SetReadHook(nullptr);
    EXPECT_EQ(g_read, 3u << 20);
    EXPECT_EQ(FSX_GetFrameCount(h.h, 0), 0);
  }
  // A handle that knows its format cuts a file of none from its start.
  const std::string file = fsxtest::TempFile(recording);
  Handle h(file);
  ASSERT_EQ(FSX_ParseFile(h.h), 0);
  TakeAll(h.h);
  FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(noise.data(), 1, 100000, f), 100000u);
  ASSERT_EQ(std::fclose(f), 0);
  ASSERT_EQ(FSX_ParseFile(h.h), 0);
  const std::vector<Frame> junk = TakeAll(h.h);
  EXPECT_TRUE(fsxtest::Good(junk).empty());
  EXPECT_EQ(fsxtest::DamagedBytes(junk), 100000u);
}

TEST(StreamObject, ParseFileEdgeCases) {
  {
    Handle h(fsxtest::TempFile({}));
    EXPECT_EQ(FSX_ParseFile(h.h), -12);
  }
  {
    // Far more than the twelve bytes detection needs, so -20 here comes from the content, not the
    // length.
    Handle h(fsxtest::TempFile(Bytes(500, 0x11)));
    EXPECT_EQ(FSX_ParseFile(h.h), -20);
  }
  // Twice on one handle: mapped again, parsed by the demuxer chosen first.
  const Bytes b = jx::Recording(3);
  Handle h(fsxtest::TempFile(b));
  ASSERT_EQ(FSX_ParseFile(h.h), 0);
  auto first = TakeAll(h.h);
  ASSERT_EQ(FSX_ParseFile(h.h), 0);
  auto second = TakeAll(h.h);
  auto streamed = fsxtest::Feed(b, fsxtest::Fixed(777));
  // The second parse carries on the first one's millisecond count, so the field is cleared in all
  // three lists before they are compared.
  for (auto* list : {&first, &second, &streamed})
    for (auto& f : *list) f.info.Millisecond = 0;
  EXPECT_EQ(fsxtest::Diff(first, second), "");
  EXPECT_EQ(fsxtest::Diff(first, streamed), "");
}
