// Format detection from the first bytes: which format each set of marks
// names, the priorities between them, the AVI parameters, and the file
// walk's smaller scan.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/AviStreamDemuxer.h"
#include "stream/FormatDetector.h"
#include "stream/StreamObject.h"
#include "support/JxmfWriter.h"

namespace jx = fsxtest::jxmf;
using fsx::FormatDetector;
using Bytes = std::vector<uint8_t>;

namespace {

// n filler bytes (no mark in them) with the given bytes placed at offsets.
Bytes At(size_t n, std::vector<std::pair<size_t, Bytes>> parts) {
  Bytes b(n, 0x11);
  // Nothing checks the bounds here, so offset plus length of a part must not exceed n: a 4-byte
  // mark at 46 in 50 bytes just fits. Where parts overlap, the later one wins.
  for (auto& [at, p] : parts) std::copy(p.begin(), p.end(), b.begin() + static_cast<long>(at));
  return b;
}
Bytes S(const std::string& s) { return Bytes(s.begin(), s.end()); }
void Le16(Bytes* b, size_t at, uint16_t v) {
  (*b)[at] = static_cast<uint8_t>(v);
  (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Lowest byte first, as RIFF stores its numbers. The caller must leave four bytes of room at the
// offset, since the index is not checked.
void Le32(Bytes* b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) (*b)[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// A block header (00 00 01 F2) for 704x576 at rate 25: v = b2 + 256 b3 with
// width (v >> 3 & 63) x 16 and height (v >> 9 & 127) x 16.
Bytes BlockMark() {
  // 704 / 16 = 44 and 576 / 16 = 36, so v = 352 + 18432 = 18784 = 0x4960, which gives b2 = 0x60
  // and b3 = 0x49. Back again: 18784 >> 3 & 63 = 44 and 18784 >> 9 = 36.
  uint32_t v = (704 / 16) << 3 | (576 / 16) << 9;
  return {0, 0, 1, 0xF2, 0, 25 << 3, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}
// A start-code picture header: rate in b1, width / 8 in b2, height / 8 in b3.
Bytes StartMark(uint8_t code, uint8_t widthByte = 704 / 8) { return {0, 0, 1, code, 0, 25, widthByte, 576 / 8}; }

// The head of an AVI file: RIFF, hdrl with avih, one video strl with the
// given FourCC, and an audio strl with its format record.
Bytes Avi(const std::string& fourcc, uint32_t sampleRate = 8000, uint16_t blockAlign = 2, uint32_t usPerFrame = 40000,
          bool vidsAtItsPlace = true) {
  // Fields not set below stay 0, among them the RIFF and LIST sizes, so detection cannot lean on
  // those. All offsets used here must stay below 400.
  Bytes b(400, 0);
  auto put = [&](size_t at, const std::string& s) { std::memcpy(b.data() + at, s.data(), s.size()); };
  put(0, "RIFF");
  put(8, "AVI LIST");
  put(20, "hdrlavih");
  // The avih tag sits at 24 and its size at 28, so the 56-byte body runs from 32 to 87. The frame
  // time is its first field; 40000 microseconds make 25 frames a second.
  Le32(&b, 28, 56);
  Le32(&b, 32, usPerFrame);
  Le32(&b, 64, 640);  // width
  Le32(&b, 68, 480);  // height
  // With strh at 100 the stream type "vids" lands at 108 and the FourCC at 112. Moved to 140, they
  // land at 148 and 152, where a look at the usual place misses them.
  size_t strh = vidsAtItsPlace ? 100 : 140;
  put(strh, "strh");
  put(strh + 8, "vids" + fourcc);
  put(250, "strhauds");
  // The record starts at 308, behind the tag and its size. Its bits-per-sample field at 322 is
  // left 0, so the sample depth the tests expect has to come from the block align.
  put(300, "strf");
  Le32(&b, 304, 18);
  Le16(&b, 308, 1);  // format tag
  Le16(&b, 310, 1);  // channels
  Le32(&b, 312, sampleRate);
  Le32(&b, 316, sampleRate * blockAlign);
  Le16(&b, 320, blockAlign);
  return b;
}

}  // namespace

TEST(DetectFormat, FirstBytesOfEachFormat) {
  const Bytes jxmf = jx::Frame(jx::kKey).Payload(100).Build();
  struct Row {
    const char* name;
    Bytes bytes;
    uint32_t streamType;
    int aviSelector;
  };
  // The limits in the later rows: a mark counts when it starts before size - 12 and inside the
  // first 65548 bytes. In 200 bytes the window ends at 188, so a mark at 190 is missed; 12 bytes
  // leave no window, 16 leave four bytes, just the magic. From 131,096 bytes on, which is twice
  // 65548, the earliest mark wins; in smaller input the priority between formats decides, whatever
  // the order of the marks.
  const Row rows[] = {
      {"JXMF frame", jxmf, 8, 0},
      {"block stream", At(200, {{0, BlockMark()}}), 5, 0},
      {"block mark with a bad size", At(200, {{0, {0, 0, 1, 0xF2, 0, 25 << 3, 0, 0}}}), 0, 0},
      {"JXNK", At(200, {{0, S("JXNK")}}), 3, 0},
      {"start code FD", At(200, {{0, StartMark(0xFD)}}), 4, 0},
      {"start code FB", At(200, {{0, StartMark(0xFB)}}), 4, 0},
      {"FD with a width of 592: no mark", At(200, {{0, StartMark(0xFD, 0x4A)}}), 0, 0},
      {"FC with a width of 592: a mark", At(200, {{0, StartMark(0xFC, 0x4A)}}), 4, 0},
      {"start code FA", At(200, {{0, StartMark(0xFA, 0)}}), 4, 0},
      {"start code FE", At(200, {{0, StartMark(0xFE, 0)}}), 4, 0},
      {"start code F0", At(200, {{0, {0, 0, 1, 0xF0}}}), 4, 0},
      {"program stream", At(200, {{0, {0, 0, 1, 0xBA}}}), 7, 0},
      {"AVI, other codec", Avi("XVID"), 1, 2},
      {"AVI, MJPEG", Avi("MJPG"), 3, 4},
      {"AVI, H264", Avi("H264"), 4, 3},
      {"AVI, h264", Avi("h264"), 4, 3},
      {"AVI, X264", Avi("X264"), 4, 3},
      {"AVI, x264", Avi("x264"), 4, 3},
      {"AVI, avc1", Avi("avc1"), 4, 3},
      {"AVI, AVC1", Avi("AVC1"), 4, 3},
      {"AVI, avc2 is no H.264 FourCC", Avi("avc2"), 1, 2},
      {"AVI, vids found by searching", Avi("H264", 8000, 2, 40000, false), 4, 3},
      {"RIFF that is not AVI",
       [] {
         // Just the form type at 8..11 changes; the header list and the H264 stream header stay,
         // so the refusal hangs on those four bytes.
         Bytes b = Avi("H264");
         std::memcpy(b.data() + 8, "WAVE", 4);
         return b;
       }(),
       0, 0},
      {"ASF and other bytes", At(200, {{0, {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11}}}), 0, 0},
      {"11 bytes", Bytes(jxmf.begin(), jxmf.begin() + 11), 0, 0},
      {"12 bytes of a JXMF frame: the window is empty", Bytes(jxmf.begin(), jxmf.begin() + 12), 0, 0},
      {"16 bytes of a JXMF frame", Bytes(jxmf.begin(), jxmf.begin() + 16), 8, 0},
      {"JXNK has priority over a program stream", At(2000, {{0, {0, 0, 1, 0xBA}}, {500, S("JXNK")}}), 3, 0},
      {"and JXMF over both", At(2000, {{0, {0, 0, 1, 0xBA}}, {500, S("JXNK")}, {1000, S("JXMF")}}), 8, 0},
      {"blocks over start codes", At(2000, {{0, StartMark(0xFD)}, {900, BlockMark()}}), 5, 0},
      {"a mark in the last 12 bytes is not seen", At(200, {{190, S("JXMF")}}), 0, 0},
      {"the first mark decides from 131,096 bytes on", At(200000, {{10, {0, 0, 1, 0xF0}}, {5000, BlockMark()}}), 4, 0},
      {"below that, every mark in the window counts", At(100000, {{10, {0, 0, 1, 0xF0}}, {5000, BlockMark()}}), 5, 0},
      {"a mark beyond the 65548-byte window is not seen", At(100000, {{70000, S("JXMF")}}), 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FormatDetector::Detected res = FormatDetector::Scan(r.bytes.data(), r.bytes.size());
    EXPECT_EQ(res.streamType, r.streamType);
    EXPECT_EQ(res.aviSelector, r.aviSelector);
  }
}

TEST(DetectFormat, AviParameters) {
  struct Row {
    const char* name;
    Bytes bytes;
    uint16_t sampleRate;
    uint8_t bits;
  };
  // 96000 cut to 16 bits would be 30464, which lies inside the accepted range and would pass
  // unnoticed; the range must be checked on the full 32-bit value. A rate out of range falls back
  // to 8000, and a depth other than 8 or 16 bits falls back to 8.
  const Row rows[] = {
      {"8-bit stereo: block align 2", Avi("H264", 8000, 2), 8000, 16},
      {"44100 stays", Avi("H264", 44100, 2), 44100, 16},
      {"96000 is out of range, not its low 16 bits", Avi("H264", 96000, 2), 8000, 16},
      {"below 4000", Avi("H264", 2000, 2), 8000, 16},
      {"block align 1", Avi("H264", 16000, 1), 16000, 8},
      {"block align 4: 32 bits is no choice", Avi("H264", 16000, 4), 16000, 8},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FormatDetector::Detected res = FormatDetector::Scan(r.bytes.data(), r.bytes.size());
    ASSERT_EQ(res.streamType, 4u);
    EXPECT_EQ(res.aviParams.SampleRate, r.sampleRate);
    EXPECT_EQ(res.aviParams.BitsPerSample, r.bits);
    // 1,000,000 / 40000 microseconds per frame = 25.
    EXPECT_EQ(res.aviParams.FrameRate, 25);
    EXPECT_EQ(res.aviParams.Width, 640);
    EXPECT_EQ(res.aviParams.Height, 480);
  }
  // Every read stays inside the bytes given: an AVI head cut short anywhere.
  Bytes avi = Avi("MJPG", 44100);
  for (size_t n = 0; n <= avi.size(); ++n) {
    Bytes cut(avi.begin(), avi.begin() + static_cast<long>(n));
    // Asks for a buffer that ends where the data ends, so that a memory checker can notice a read
    // past the cut. Spare capacity behind the vector would hide it.
    cut.shrink_to_fit();
    FormatDetector::Detected res = FormatDetector::Scan(cut.data(), cut.size());
    // Short cuts are not recognised as AVI, and then there are no parameters to hold to the range.
    if (res.aviSelector) {
      EXPECT_LE(res.aviParams.SampleRate, 48000);
    }
    // Called directly, so that cuts too short for Scan to recognise are tried as well. The size
    // test keeps the subtraction from wrapping: 2 - 4 in size_t would claim a huge length.
    FSX_FrameInfo p = FormatDetector::AviParams(cut.data(), cut.size(), 4, cut.size() > 4 ? cut.size() - 4 : 0);
    EXPECT_TRUE(p.BitsPerSample == 8 || p.BitsPerSample == 16);
    // A field the cut runs through is left 0, not read from its first byte:
    // the width is bytes 64..65 of the head, the height 68..69.
    EXPECT_EQ(p.Width, n >= 66 ? 640 : 0) << n;
    // At 66 to 69 bytes the width is whole and the height is not, so the two fields must be judged
    // separately.
    EXPECT_EQ(p.Height, n >= 70 ? 480 : 0) << n;
  }
}

TEST(DetectFormat, HandsTheStreamObjectToTheDemuxer) {
  struct Row {
    const char* name;
    Bytes bytes;
    uint32_t streamType;
  };
  const Row rows[] = {
      {"JXMF", jx::Frame(jx::kKey).Payload(100).Build(), 8},
      {"blocks", At(200, {{0, BlockMark()}}), 5},
      {"JXNK", At(200, {{0, S("JXNK")}}), 3},
      {"start codes", At(200, {{0, StartMark(0xFD)}}), 4},
      {"program stream", At(200, {{0, {0, 0, 1, 0xBA}}}), 7},
      {"AVI", Avi("MJPG"), 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fsx::StreamObject* so = fsx::StreamObject::Create(0);
    ASSERT_NE(so, nullptr);
    // The test holds its own reference while it looks at the object and the demuxer, and gives it
    // back as its last step; neither may be touched after Release.
    so->AddRef();
    EXPECT_EQ(FormatDetector::Detect(*so, r.bytes.data(), r.bytes.size()), 0);
    EXPECT_EQ(so->StreamType(), r.streamType);
    ASSERT_NE(so->CurrentDemuxer(), nullptr);
    // Type 3 comes from both a JXNK stream and an MJPG AVI. The leading 'R' of RIFF tells them
    // apart, and the cast is valid for the AVI case alone. Mode 4 is the selector that Scan
    // answers for MJPG.
    if (r.streamType == 3 && r.bytes[0] == 'R') {
      EXPECT_EQ(static_cast<fsx::AviStreamDemuxer*>(so->CurrentDemuxer())->Mode(), 4);
    }
    so->Release();
  }
}

TEST(DetectFormat, WalkFormat) {
  using fsx::WalkKind;
  struct Row {
    const char* name;
    Bytes bytes;
    WalkKind want;
  };
  // Unlike Scan, this search has no 12-byte margin at the end: FD at 46 fills the last four of 50
  // bytes and still counts. It also has no priorities, so FC at 0 beats JXMF at 10. F2 is
  // recognised but refused, which is a different answer from None.
  const Row rows[] = {
      {"JXMF", At(50, {{20, S("JXMF")}}), WalkKind::Jxmf},
      {"F2", At(50, {{3, {0, 0, 1, 0xF2}}}), WalkKind::Refused},
      {"FA", At(50, {{0, {0, 0, 1, 0xFA}}}), WalkKind::StartCode},
      {"FB", At(50, {{0, {0, 0, 1, 0xFB}}}), WalkKind::StartCode},
      {"FC", At(50, {{0, {0, 0, 1, 0xFC}}}), WalkKind::StartCode},
      {"FD", At(50, {{46, {0, 0, 1, 0xFD}}}), WalkKind::StartCode},
      {"F0 is not for the walk", At(50, {{0, {0, 0, 1, 0xF0}}}), WalkKind::None},
      {"FE is not for the walk", At(50, {{0, {0, 0, 1, 0xFE}}}), WalkKind::None},
      {"JXNK is not for the walk", At(50, {{0, S("JXNK")}}), WalkKind::None},
      {"the first mark decides", At(50, {{0, {0, 0, 1, 0xFC}}, {10, S("JXMF")}}), WalkKind::StartCode},
      {"nothing", Bytes(3, 0), WalkKind::None},
  };
  for (const Row& r : rows) EXPECT_EQ(FormatDetector::WalkFormat(r.bytes.data(), r.bytes.size()), r.want) << r.name;
}
