// The start-code frame demuxer on its own: header fields of every frame
// type, payload cuts at embedded start codes in each error mode, damaged
// data, and results that do not depend on how the stream is split.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <sstream>

#include "formats/StartCodeDemuxer.h"
#include "support/Chunking.h"
#include "support/ScopedTz.h"
#include "support/StartCodeWriter.h"
#include "win32/WindowsSkip.h"

namespace {

using fsxtest::Bytes;
using fsxtest::ChunkPlan;
using fsxtest::Frame;
using fsxtest::KeyHeader;
using fsxtest::PayloadBytes;
using fsxtest::StartCodeWriter;

constexpr uint32_t kCapacity = 65536;

Frame Copy(const FSX_FrameInfo& f) {
  Frame out;
  out.info = f;
  if (f.FrameStart && f.FrameLength) out.frame.assign(f.FrameStart, f.FrameStart + f.FrameLength);
  if (f.Payload && f.PayloadLength) out.payload.assign(f.Payload, f.Payload + f.PayloadLength);
  return out;
}

// Feeds the bytes to a demuxer at the given chunking and takes every frame
// in arrival order after each piece (each piece in its own allocation, freed
// after its frames are taken).
std::vector<Frame> Demux(const Bytes& bytes, const ChunkPlan& plan, int errorMode) {
  std::vector<uint8_t> buffer(kCapacity + 4);
  fsx::StartCodeDemuxer d(buffer.data(), kCapacity);
  d.SetErrorMode(errorMode);
  std::vector<Frame> out;
  size_t at = 0;
  for (size_t k : plan.Pieces(bytes.size())) {
    Bytes piece(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + k));
    EXPECT_EQ(d.Input(piece.data(), static_cast<uint32_t>(piece.size())), static_cast<int>(k));
    while (FSX_FrameInfo* f = d.NextAny()) out.push_back(Copy(*f));
    at += k;
  }
  return out;
}

// The whole stream as a file: the end of the data ends the stream.
std::vector<Frame> DemuxAll(const Bytes& bytes, int errorMode) {
  std::vector<uint8_t> buffer(kCapacity + 4);
  fsx::StartCodeDemuxer d(buffer.data(), kCapacity);
  d.SetErrorMode(errorMode);
  EXPECT_EQ(d.ParseAll(bytes.data(), bytes.size()), 0);
  std::vector<Frame> out;
  while (FSX_FrameInfo* f = d.NextAny()) out.push_back(Copy(*f));
  return out;
}

// Every standard plan and every split into two pieces.
std::vector<ChunkPlan> AllPlans(size_t n) {
  std::vector<ChunkPlan> plans = fsxtest::StandardPlans();
  for (size_t k = 1; k < n; ++k) plans.push_back(fsxtest::SplitAt(k));
  return plans;
}

// The frames are the same at every chunking (damaged data may come in more
// records when the bytes arrive in pieces: each piece reports what it could
// not use at once).
void ExpectSameAtEveryChunking(const Bytes& bytes, int errorMode) {
  const auto whole = Demux(bytes, fsxtest::Whole(), errorMode);
  for (const auto& plan : AllPlans(bytes.size())) {
    auto got = Demux(bytes, plan, errorMode);
    std::string diff = fsxtest::Diff(fsxtest::Good(whole), fsxtest::Good(got));
    ASSERT_TRUE(diff.empty()) << "error mode " << errorMode << ", " << plan.name << ":\n" << diff;
  }
}

// A complete predicted frame of 5 payload bytes, to be embedded in payloads.
Bytes InnerFrame() { return StartCodeWriter().Predicted(0xFC, PayloadBytes(5, 77)).bytes(); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A lone start code at the end: fewer than 16 bytes are never parsed, so it
// only tells error mode 1 that the frame before it ends at a start code.
const Bytes kEndMark = {0x00, 0x00, 0x01, 0xFC};

class StartCodeDemuxerTest : public ::testing::Test {
 protected:
  fsxtest::ScopedTz m_tz{"UTC0"};
};

// ---- header fields ------------------------------------------------------

struct FieldCase {
  const char* name;
  Bytes frame;
  // Expected fields of the first frame handed out.
  uint32_t media, sub, stream, codec, frameLength, payloadLength, number;
  uint16_t width, height;
  uint8_t rate, variant;
  uint32_t scan;
  uint16_t sampleRate;
  uint8_t bits, channels;
  uint32_t flags;
  size_t payloadAt;  // offset of the payload in the frame's bytes
};

std::vector<FieldCase> FieldCases() {
  const uint32_t date = fsxtest::PackDate(2013, 5, 6, 7, 8, 9);
  KeyHeader h264{.variant = 1, .rate = 25, .scan = 0, .width = 704, .height = 576, .date = date};
  KeyHeader cif{.variant = 3, .rate = 12, .scan = 0, .width = 352, .height = 288, .date = date};
  KeyHeader d1{.variant = 0, .rate = 30, .scan = 1, .width = 720, .height = 480, .date = date, .byte15 = 0xAA};
  return {
      {"FD key", StartCodeWriter().Key(0xFD, h264, PayloadBytes(40)).bytes(), 1, 0, 4, 4, 56, 40, 2, 704, 576, 25, 1, 0,
       0, 0, 0, 0, 16},
      {"FB key", StartCodeWriter().Key(0xFB, cif, PayloadBytes(33)).bytes(), 1, 0, 4, 1, 49, 33, 2, 352, 288, 12, 3, 2,
       0, 0, 0, 0, 16},
      {"FE key", StartCodeWriter().Key(0xFE, d1, PayloadBytes(17)).bytes(), 1, 0, 4, 3, 33, 17, 2, 720, 480, 30, 0, 1,
       0, 0, 0, 0, 16},
      {"FD key, empty payload", StartCodeWriter().Key(0xFD, h264, {}).bytes(), 1, 0, 4, 4, 16, 0, 2, 704, 576, 25, 1, 0,
       0, 0, 0, 0, 16},
      {"FC predicted", StartCodeWriter().Predicted(0xFC, PayloadBytes(21), fsxtest::kRealLength, 0x55).bytes(), 1, 1, 4,
       4, 29, 21, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8},
      {"FA predicted", StartCodeWriter().Predicted(0xFA, PayloadBytes(300)).bytes(), 1, 1, 4, 1, 308, 300, 2, 0, 0, 0,
       0, 0, 0, 0, 0, 0, 8},
      {"F0 audio 48000", StartCodeWriter().Audio(14, 9, PayloadBytes(64)).bytes(), 2, 0, 0, 14, 72, 64, 0, 0, 0, 0, 0,
       0, 48000, 16, 1, 0, 8},
      {"F0 audio codec 7, rate code 2", StartCodeWriter().Audio(7, 2, PayloadBytes(10)).bytes(), 2, 0, 0, 7, 18, 10, 0,
       0, 0, 0, 0, 0, 8000, 8, 1, 0, 8},
      {"F0 audio codec 30, unknown rate code", StartCodeWriter().Audio(30, 200, PayloadBytes(10)).bytes(), 2, 0, 0, 30,
       18, 10, 0, 0, 0, 0, 0, 0, 8000, 8, 1, 0, 8},
      {"F1 auxiliary", StartCodeWriter().Aux(PayloadBytes(20)).bytes(), 3, 0, 0, 0, 36, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0,
       0, 16},
      // Byte 4 not 8: the start code and 8 bytes, no length, flagged.
      {"F1 malformed", StartCodeWriter().Aux(PayloadBytes(20), 7).bytes(), 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0,
       FSX_ERR_MALFORMED, 8},
      // A 32-bit length that would wrap when the header is added: given up.
      {"F1 length near 4 GiB", StartCodeWriter().Aux(PayloadBytes(20), 8, 0xFFFFFFF8).bytes(), 3, 0, 0, 0, 0, 0, 0, 0,
       0, 0, 0, 0, 0, 0, 0, FSX_ERR_LENGTH, 16},
  };
}

TEST_F(StartCodeDemuxerTest, HeaderFieldsOfEveryFrameType) {
  for (const auto& c : FieldCases()) {
    // A frame after it, so that every error mode sees where it ends.
    Bytes stream = Cat({c.frame, StartCodeWriter().Predicted(0xFA, PayloadBytes(9, 5)).bytes(), kEndMark});
    for (int mode = 0; mode <= 2; ++mode) {
      SCOPED_TRACE(std::string(c.name) + ", error mode " + std::to_string(mode));
      auto frames = Demux(stream, fsxtest::Whole(), mode);
      ASSERT_FALSE(frames.empty());
      const FSX_FrameInfo& f = frames[0].info;
      EXPECT_EQ(f.MediaType, c.media);
      EXPECT_EQ(f.SubType, c.sub);
      EXPECT_EQ(f.StreamType, c.stream);
      EXPECT_EQ(f.Codec, c.codec);
      EXPECT_EQ(f.FrameLength, c.frameLength);
      EXPECT_EQ(f.PayloadLength, c.payloadLength);
      EXPECT_EQ(f.FrameNumber, c.number);
      EXPECT_EQ(f.Width, c.width);
      EXPECT_EQ(f.Height, c.height);
      EXPECT_EQ(f.FrameRate, c.rate);
      EXPECT_EQ(f.CodecVariant, c.variant);
      EXPECT_EQ(f.ScanMode, c.scan);
      EXPECT_EQ(f.SampleRate, c.sampleRate);
      EXPECT_EQ(f.BitsPerSample, c.bits);
      EXPECT_EQ(f.Channels, c.channels);
      EXPECT_EQ(f.ErrorFlags, c.flags);
      EXPECT_EQ(frames[0].frame, Bytes(c.frame.begin(), c.frame.begin() + c.frameLength));
      EXPECT_EQ(frames[0].payload, Bytes(c.frame.begin() + static_cast<long>(c.payloadAt),
                                         c.frame.begin() + static_cast<long>(c.payloadAt + c.payloadLength)));
      // Whatever the first frame was, the one after it still comes.
      ASSERT_GE(frames.size(), 2u);
      EXPECT_EQ(frames.back().info.MediaType, 1u);
      EXPECT_EQ(frames.back().info.Codec, 1u);
      EXPECT_EQ(frames.back().payload, PayloadBytes(9, 5));
      ExpectSameAtEveryChunking(stream, mode);
    }
  }
}

// ---- dates, scan modes, numbering --------------------------------------

TEST_F(StartCodeDemuxerTest, DateTimeYearsFrom2020AreMoved16YearsBack) {
  struct Case {
    const char* tz;
    int year;
    uint16_t wantYear;
    int64_t wantTimestamp;  // of wantYear-03-04 05:06:07 local time
  } cases[] = {
      {"UTC0", 2019, 2019, 1551675967}, {"UTC0", 2020, 2004, 1078376767},
      {"UTC0", 2021, 2005, 1109912767}, {"UTC0", 2063, 2047, 2435288767},  // past 2038: the low 32 bits
      {"UTC0", 2000, 2000, 952146367},  {"EST5", 2019, 2019, 1551675967 + 5 * 3600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tz) + " " + std::to_string(c.year));
    setenv("TZ", c.tz, 1);
    tzset();
    KeyHeader h{.date = fsxtest::PackDate(c.year, 3, 4, 5, 6, 7)};
    Bytes stream = Cat({StartCodeWriter().Key(0xFD, h, PayloadBytes(8)).bytes(), kEndMark});
    auto frames = Demux(stream, fsxtest::Whole(), 2);
    ASSERT_EQ(frames.size(), 1u);
    const FSX_FrameInfo& f = frames[0].info;
    EXPECT_EQ(f.Year, c.wantYear);
    EXPECT_EQ(f.Month, 3);
    EXPECT_EQ(f.Day, 4);
    EXPECT_EQ(f.Hour, 5);
    EXPECT_EQ(f.Minute, 6);
    EXPECT_EQ(f.Second, 7);
    EXPECT_EQ(static_cast<uint32_t>(f.Timestamp), static_cast<uint32_t>(c.wantTimestamp));
  }
}

TEST_F(StartCodeDemuxerTest, DaylightSavingIsLeftToTheCalendar) {
  FSX_SKIP_ON_WINDOWS("POSIX TZ rules; the Windows C runtime reads only an offset from TZ");
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  KeyHeader summer{.date = fsxtest::PackDate(2015, 7, 1, 12, 0, 0)};
  KeyHeader winter{.date = fsxtest::PackDate(2015, 1, 1, 12, 0, 0)};
  Bytes stream =
      Cat({StartCodeWriter().Key(0xFD, summer, PayloadBytes(8)).Key(0xFD, winter, PayloadBytes(8)).bytes(), kEndMark});
  auto frames = Demux(stream, fsxtest::Whole(), 2);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].info.Timestamp, 1435744800);  // 2015-07-01 10:00 UTC
  EXPECT_EQ(frames[1].info.Timestamp, 1420110000);  // 2015-01-01 11:00 UTC
}

TEST_F(StartCodeDemuxerTest, ScanModeRules) {
  struct Case {
    uint8_t code, variant, scan;
    uint16_t width, height;
    uint32_t want;
  } cases[] = {
      {0xFD, 0, 0, 704, 576, 0}, {0xFD, 0, 0, 704, 480, 0}, {0xFD, 0, 0, 352, 576, 0}, {0xFD, 0, 0, 352, 480, 0},
      {0xFD, 0, 0, 640, 480, 2}, {0xFD, 0, 0, 352, 288, 2}, {0xFD, 0, 0, 704, 288, 2}, {0xFB, 0, 0, 176, 144, 2},
      {0xFD, 0, 3, 640, 480, 3}, {0xFD, 0, 7, 704, 576, 7}, {0xFD, 2, 0, 704, 576, 1}, {0xFD, 2, 5, 640, 480, 1},
      {0xFB, 2, 0, 640, 480, 2}, {0xFE, 2, 4, 704, 576, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << int(c.code) << " variant " << int(c.variant) << " scan "
                                      << int(c.scan) << " " << std::dec << c.width << "x" << c.height);
    KeyHeader h{.variant = c.variant, .scan = c.scan, .width = c.width, .height = c.height};
    Bytes stream = Cat({StartCodeWriter().Key(c.code, h, PayloadBytes(8)).bytes(), kEndMark});
    auto frames = Demux(stream, fsxtest::Whole(), 0);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].info.ScanMode, c.want);
  }
}

TEST_F(StartCodeDemuxerTest, VideoFramesAreNumberedFrom2AndResetKeepsTheCount) {
  StartCodeWriter w;
  w.Key(0xFD, PayloadBytes(8)).Audio(14, 1, PayloadBytes(8)).Predicted(0xFC, PayloadBytes(8));
  w.Aux(PayloadBytes(8)).Predicted(0xFA, PayloadBytes(8)).Key(0xFE, PayloadBytes(8));
  Bytes stream = Cat({w.bytes(), kEndMark});
  std::vector<uint8_t> buffer(kCapacity + 4);
  fsx::StartCodeDemuxer d(buffer.data(), kCapacity);
  std::vector<uint32_t> numbers;
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(d.Input(stream.data(), static_cast<uint32_t>(stream.size())), static_cast<int>(stream.size()));
    while (FSX_FrameInfo* f = d.NextAny()) numbers.push_back(f->FrameNumber);
    d.Reset(1);
  }
  EXPECT_EQ(numbers, (std::vector<uint32_t>{2, 0, 3, 0, 4, 5, 6, 0, 7, 0, 8, 9}));
}

// ---- payload cuts -------------------------------------------------------

// One expected frame: its bytes are stream[at, at + frameLength) and its
// payload stream[payloadAt, payloadAt + payloadLength).
struct Want {
  uint32_t media;
  size_t at;
  uint32_t frameLength;
  size_t payloadAt;
  uint32_t payloadLength;
  uint32_t flags;
};

std::string Check(const Bytes& stream, const std::vector<Want>& want, const std::vector<Frame>& got) {
  std::ostringstream o;
  if (want.size() != got.size()) o << "want " << want.size() << " frames, got " << got.size() << "\n";
  for (size_t i = 0; i < std::min(want.size(), got.size()); ++i) {
    const Want& w = want[i];
    const FSX_FrameInfo& f = got[i].info;
    Bytes frame(stream.begin() + static_cast<long>(w.at), stream.begin() + static_cast<long>(w.at + w.frameLength));
    Bytes payload(stream.begin() + static_cast<long>(w.payloadAt),
                  stream.begin() + static_cast<long>(w.payloadAt + w.payloadLength));
    if (f.MediaType != w.media || f.FrameLength != w.frameLength || f.PayloadLength != w.payloadLength ||
        f.ErrorFlags != w.flags || got[i].frame != frame || (w.media != 0 && got[i].payload != payload)) {
      o << "frame " << i << ": want media " << w.media << " length " << w.frameLength << " payload " << w.payloadLength
        << " flags 0x" << std::hex << w.flags << std::dec << "; got media " << f.MediaType << " length "
        << f.FrameLength << " payload " << f.PayloadLength << " flags 0x" << std::hex << f.ErrorFlags << std::dec
        << (got[i].frame != frame ? " (frame bytes differ)" : "")
        << (got[i].payload != payload ? " (payload bytes differ)" : "") << "\n";
    }
  }
  return o.str();
}

struct CutCase {
  const char* name;
  Bytes stream;
  std::vector<Want> want[3];  // by error mode
};

std::vector<CutCase> CutCases() {
  std::vector<CutCase> cases;
  const Bytes inner = InnerFrame();  // 13 bytes
  const uint32_t d = FSX_ERR_SKIPPED, cut = FSX_ERR_LENGTH;
  {
    // A's payload: 10 bytes, a whole frame, 7 bytes; B follows at once.
    StartCodeWriter w;
    w.Key(0xFD, Cat({PayloadBytes(10, 1), inner, PayloadBytes(7, 2)})).Predicted(0xFC, PayloadBytes(20, 3));
    const size_t b = w.At(1);  // 46
    CutCase c{"embedded frame, followed by a start code", Cat({w.bytes(), kEndMark}), {}};
    std::vector<Want> whole = {{1, 0, 46, 16, 30, 0}, {1, b, 28, b + 8, 20, 0}};
    c.want[0] = whole;
    c.want[1] = whole;
    c.want[2] = {{1, 0, 26, 16, 10, cut}, {1, 26, 13, 34, 5, 0}, {0, 39, 11, 0, 0, d}, {1, b, 28, b + 8, 20, 0}};
    cases.push_back(c);
  }
  {
    // The same, with 5 bytes of garbage before B: in error mode 1 A does not
    // end at a start code, so it is cut.
    StartCodeWriter w;
    w.Key(0xFD, Cat({PayloadBytes(10, 1), inner, PayloadBytes(7, 2)})).Raw(PayloadBytes(5, 4));
    w.Predicted(0xFC, PayloadBytes(20, 3));
    const size_t b = w.At(2);  // 51
    CutCase c{"embedded frame, followed by garbage", Cat({w.bytes(), kEndMark}), {}};
    std::vector<Want> split = {
        {1, 0, 26, 16, 10, cut}, {1, 26, 13, 34, 5, 0}, {0, 39, 16, 0, 0, d}, {1, b, 28, b + 8, 20, 0}};
    c.want[0] = {{1, 0, 46, 16, 30, 0}, {0, 46, 9, 0, 0, d}, {1, b, 28, b + 8, 20, 0}};
    c.want[1] = split;
    c.want[2] = split;
    cases.push_back(c);
  }
  {
    // A states 40 payload bytes but has 20: B's start code lies inside.
    StartCodeWriter w;
    w.Predicted(0xFC, PayloadBytes(20, 1), 40).Predicted(0xFA, PayloadBytes(30, 2));
    const size_t b = w.At(1);  // 28
    CutCase c{"length runs past the next start code", Cat({w.bytes(), kEndMark}), {}};
    std::vector<Want> split = {{1, 0, 28, 8, 20, cut}, {1, b, 38, b + 8, 30, 0}};
    // Error mode 0 trusts the length: A swallows 20 bytes of B.
    c.want[0] = {{1, 0, 48, 8, 40, 0}, {0, 48, 22, 0, 0, d}};
    c.want[1] = split;
    c.want[2] = split;
    cases.push_back(c);
  }
  {
    // A start code at offset 0 of the payload leaves an empty payload.
    StartCodeWriter w;
    w.Predicted(0xFC, Cat({inner, PayloadBytes(3, 1)})).Predicted(0xFC, PayloadBytes(12, 2));
    const size_t b = w.At(1);  // 24
    CutCase c{"start code at the payload's start", Cat({w.bytes(), kEndMark}), {}};
    std::vector<Want> whole = {{1, 0, 24, 8, 16, 0}, {1, b, 20, b + 8, 12, 0}};
    c.want[0] = whole;
    c.want[1] = whole;
    c.want[2] = {{1, 0, 8, 8, 0, cut}, {1, 8, 13, 16, 5, 0}, {0, 21, 7, 0, 0, d}, {1, b, 20, b + 8, 12, 0}};
    cases.push_back(c);
  }
  {
    // A malformed F1 takes 12 bytes; the rest of it is damage.
    StartCodeWriter w;
    w.Aux(PayloadBytes(6, 1), 9).Predicted(0xFC, PayloadBytes(12, 2));
    const size_t b = w.At(1);  // 22
    CutCase c{"malformed auxiliary frame", Cat({w.bytes(), kEndMark}), {}};
    std::vector<Want> all = {{3, 0, 0, 8, 4, FSX_ERR_MALFORMED}, {0, 12, 14, 0, 0, d}, {1, b, 20, b + 8, 12, 0}};
    c.want[0] = c.want[1] = c.want[2] = all;
    cases.push_back(c);
  }
  {
    // Noise before the first frame and between frames.
    StartCodeWriter w;
    w.Raw(PayloadBytes(100, 1)).Audio(14, 9, PayloadBytes(30, 2)).Raw({0x00, 0x00, 0x01, 0xF2, 0x00, 0x00, 0x01});
    w.Aux(PayloadBytes(9, 3));
    const size_t a = w.At(1), x = w.At(3);  // 100, 138
    CutCase c{"damaged data around frames", Cat({w.bytes(), kEndMark}), {}};
    std::vector<Want> all = {
        {0, 0, 104, 0, 0, d}, {2, a, 38, a + 8, 30, 0}, {0, a + 38, 11, 0, 0, d}, {3, x, 25, x + 16, 9, 0}};
    c.want[0] = c.want[1] = c.want[2] = all;
    cases.push_back(c);
  }
  return cases;
}

TEST_F(StartCodeDemuxerTest, PayloadsAreCutAtEmbeddedStartCodesByErrorMode) {
  for (const auto& c : CutCases()) {
    for (int mode = 0; mode <= 2; ++mode) {
      SCOPED_TRACE(std::string(c.name) + ", error mode " + std::to_string(mode));
      EXPECT_EQ(Check(c.stream, c.want[mode], Demux(c.stream, fsxtest::Whole(), mode)), "");
      ExpectSameAtEveryChunking(c.stream, mode);
    }
  }
}

// The frame after one that is cut while it is still carried (its start code
// arrives in a later piece) comes out exactly as when the stream is whole.
TEST_F(StartCodeDemuxerTest, FrameAfterACutInCarriedBytesStillComes) {
  StartCodeWriter w;
  w.Key(0xFD, PayloadBytes(20, 1)).Predicted(0xFC, PayloadBytes(300, 2), 5000);
  w.Predicted(0xFA, PayloadBytes(40, 3)).Audio(14, 9, PayloadBytes(16, 4));
  Bytes stream = Cat({w.bytes(), kEndMark});
  auto whole = Demux(stream, fsxtest::Whole(), 2);
  ASSERT_EQ(whole.size(), 4u);
  EXPECT_EQ(whole[1].info.PayloadLength, 300u);
  EXPECT_EQ(whole[1].info.ErrorFlags, FSX_ERR_LENGTH);
  EXPECT_EQ(whole[2].payload, PayloadBytes(40, 3));
  EXPECT_EQ(whole[3].payload, PayloadBytes(16, 4));
  ExpectSameAtEveryChunking(stream, 2);
}

// In error mode 1 the last frame of a stream waits for the bytes after it;
// at the end of a file it is judged by what is there.
TEST_F(StartCodeDemuxerTest, ErrorMode1JudgesTheLastFrameOfAFileByWhatFollows) {
  Bytes cutMe = Cat({PayloadBytes(4, 1), InnerFrame()});
  struct Case {
    Bytes tail;
    uint32_t wantFirstPayload;
  } cases[] = {
      {{}, 17},                 // nothing follows: whole
      {{0x00, 0x00}, 17},       // the start of a start code
      {{0x00, 0x00, 0x02}, 4},  // not a start code: cut
      {{0x07}, 4},
  };
  for (const auto& c : cases) {
    Bytes stream = Cat({StartCodeWriter().Predicted(0xFC, cutMe).bytes(), c.tail});
    auto frames = DemuxAll(stream, 1);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].info.PayloadLength, c.wantFirstPayload) << ::testing::PrintToString(c.tail);
    // Pushed as a stream, the frame is not judged before its end is known.
    auto pushed = Demux(stream, fsxtest::Whole(), 1);
    EXPECT_TRUE(pushed.empty() || pushed[0].info.PayloadLength == c.wantFirstPayload);
  }
}

// In error mode 1 the bytes after a frame can only decide whether an
// embedded start code cuts its payload: a frame whose payload holds none is
// handed out by the call that completes it, at every chunking; one that
// holds one waits for the bytes after it (at the end of a file nothing
// follows, and it is taken whole).
TEST_F(StartCodeDemuxerTest, ErrorMode1HandsOutAFrameWithoutStartCodesAtOnce) {
  Bytes plain = {0x00, 0x00, 0x01, 0xFC, 0x18, 0x00, 0x00, 0x00};
  for (uint8_t b = 0x10; b <= 0x27; ++b) plain.push_back(b);
  const Bytes holding = Cat({PayloadBytes(6, 2), InnerFrame()});
  const Bytes stream = Cat({plain, StartCodeWriter().Audio(14, 9, PayloadBytes(40, 3)).bytes(),
                            StartCodeWriter().Predicted(0xFA, holding).bytes()});
  const size_t ends[] = {plain.size(), plain.size() + 48};  // where the first two frames end
  std::vector<ChunkPlan> plans = fsxtest::StandardPlans();
  for (size_t k = 1; k < stream.size(); ++k) plans.push_back(fsxtest::SplitAt(k));
  for (const ChunkPlan& plan : plans) {
    SCOPED_TRACE(plan.name);
    std::vector<uint8_t> buffer(kCapacity + 4);
    fsx::StartCodeDemuxer d(buffer.data(), kCapacity);
    d.SetErrorMode(1);
    std::vector<Frame> got;
    size_t at = 0;
    for (size_t n : plan.Pieces(stream.size())) {
      Bytes piece(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n));
      d.Input(piece.data(), static_cast<uint32_t>(n));
      while (FSX_FrameInfo* f = d.NextAny()) got.push_back(Copy(*f));
      at += n;
      // Every frame whose last byte has come is out, and nothing after it.
      const size_t done = (at >= ends[0]) + (at >= ends[1]);
      ASSERT_EQ(got.size(), done) << "after " << at << " bytes";
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].info.MediaType, 1u);
    EXPECT_EQ(got[0].info.SubType, 1u);
    EXPECT_EQ(got[0].info.Codec, 4u);
    EXPECT_EQ(got[0].info.FrameLength, 32u);
    EXPECT_EQ(got[0].payload, Bytes(plain.begin() + 8, plain.end()));
    EXPECT_EQ(got[1].payload, PayloadBytes(40, 3));
    // The third frame's payload holds a start code: it waits.
    uint32_t n = 0;
    EXPECT_EQ(d.RemainData(nullptr, &n), 0);
    EXPECT_EQ(static_cast<size_t>(d.Carried()), stream.size() - ends[1]);
  }
  const auto file = DemuxAll(stream, 1);
  ASSERT_EQ(file.size(), 3u);
  EXPECT_EQ(file[2].payload, holding);
  EXPECT_EQ(file[2].info.ErrorFlags, 0u);
}

// ---- the search -----------------------------------------------------------

TEST(StartCodeSearch, FindsWhatTheByteByByteSearchFinds) {
  std::mt19937 rng(7);
  std::vector<uint8_t> buffer(kCapacity + 4);
  fsx::StartCodeDemuxer d(buffer.data(), kCapacity);
  for (int round = 0; round < 2000; ++round) {
    size_t n = rng() % 40;
    Bytes p(n);
    // Mostly zeros, ones and code bytes, so that start codes are common.
    const uint8_t pool[] = {0x00, 0x00, 0x00, 0x01, 0xF0, 0xF1, 0xF2, 0xFA, 0xFE, 0xFF, 0x42};
    for (auto& b : p) b = pool[rng() % sizeof pool];
    uint32_t acc0 = (round % 3 == 0) ? 0xFFFFFFFFu : static_cast<uint32_t>(rng());
    uint32_t a = acc0, b = acc0;
    size_t fast = d.FindSync(p.data(), n, &a);
    size_t slow = d.Demuxer::FindSync(p.data(), n, &b);
    ASSERT_EQ(fast, slow) << "round " << round;
    ASSERT_EQ(a, b) << "round " << round;
  }
}

// ---- split dependences of the input loop (disabled until it is mended) ---

// A frame whose header is complete in the last 15 bytes of the data at hand
// is parsed when the scan came to it from further back, but waits when its
// start code began the call's bytes.
TEST_F(StartCodeDemuxerTest, FrameInTheLast15BytesDoesNotDependOnTheSplit) {
  StartCodeWriter w;
  w.Key(0xFD, PayloadBytes(50, 1)).Raw(PayloadBytes(15, 2)).Predicted(0xFA, {}).Raw(PayloadBytes(6, 3));
  const Bytes& stream = w.bytes();
  for (int mode = 0; mode <= 2; ++mode) {
    auto whole = Demux(stream, fsxtest::Whole(), mode);
    auto split = Demux(stream, fsxtest::SplitAt(w.At(2) + 4), mode);
    EXPECT_EQ(fsxtest::Diff(fsxtest::Good(whole), fsxtest::Good(split)), "") << "error mode " << mode;
  }
}

// In error mode 2 a frame too long for the rest of the buffer is cut at a
// start code in the bytes at hand when it lies in one piece, but given up
// (lengths 0) when its header straddles two pieces.
TEST_F(StartCodeDemuxerTest, LongFrameIsCutAtEverySplit) {
  StartCodeWriter w;
  w.Key(0xFD, PayloadBytes(10, 1)).Raw(PayloadBytes(5, 5)).Predicted(0xFC, PayloadBytes(3, 2), kCapacity - 10);
  w.Aux(PayloadBytes(4, 3)).Predicted(0xFC, PayloadBytes(20, 4));
  Bytes stream = Cat({w.bytes(), kEndMark});
  auto whole = fsxtest::Good(Demux(stream, fsxtest::Whole(), 2));
  ASSERT_EQ(whole.size(), 4u);
  EXPECT_EQ(whole[1].info.PayloadLength, 3u);
  // The first piece ends 6 bytes into the long frame's header.
  auto split = fsxtest::Good(Demux(stream, fsxtest::SplitAt(w.At(2) + 6), 2));
  EXPECT_EQ(fsxtest::Diff(whole, split), "");
}

// A start code inside a payload that grows over three pieces is found
// wherever the first piece ends around it, also when its four bytes are
// split between the pieces: the search of the whole payload goes on where
// the searches of the partial payload stopped.
TEST_F(StartCodeDemuxerTest, EmbeddedStartCodeIsFoundWhereverThePiecesEnd) {
  StartCodeWriter w;
  w.Key(0xFD, PayloadBytes(40, 1));
  w.Predicted(0xFC, Cat({PayloadBytes(1000, 2), InnerFrame(), PayloadBytes(1987, 3)}));
  w.Predicted(0xFA, PayloadBytes(60, 4));
  const Bytes stream = Cat({w.bytes(), kEndMark});
  const size_t mark = w.At(1) + 8 + 1000;  // the embedded start code
  for (int mode = 0; mode <= 2; ++mode) {
    const auto whole = fsxtest::Good(Demux(stream, fsxtest::Whole(), mode));
    ASSERT_EQ(whole.size(), mode == 2 ? 4u : 3u) << "error mode " << mode;
    for (size_t first = mark - 20; first <= mark + 6; ++first) {
      for (size_t second : {size_t{1}, size_t{500}, size_t{1500}}) {
        ChunkPlan plan{"pieces of " + std::to_string(first) + ", " + std::to_string(second) + " and the rest",
                       {first, second, 0}};
        EXPECT_EQ(fsxtest::Diff(whole, fsxtest::Good(Demux(stream, plan, mode))), "")
            << "error mode " << mode << ", " << plan.name;
      }
    }
  }
}

// Frames of a quarter and half the buffer and more, each growing over many
// pieces behind frames already handed out, at piece sizes that leave them at
// every place in the buffer: the frames of the whole stream.
TEST_F(StartCodeDemuxerTest, LargeFramesGrowingOverManyPiecesAreTheWholeStreamsFrames) {
  StartCodeWriter w;
  uint32_t seed = 1;
  for (size_t n : {3000u, 17000u, 200u, 30000u, 16383u, 40000u, 1000u, 9000u, 60000u, 500u, 25000u}) {
    w.Predicted(0xFC, PayloadBytes(n, seed));
    w.Audio(14, 9, PayloadBytes(100, seed + 1000));
    ++seed;
  }
  const Bytes stream = Cat({w.bytes(), kEndMark});
  for (int mode = 1; mode <= 2; ++mode) {
    const auto whole = fsxtest::Good(Demux(stream, fsxtest::Whole(), mode));
    ASSERT_EQ(whole.size(), 22u);
    for (size_t piece : {997u, 4096u, 9000u, 16384u, 20011u, 65536u}) {
      EXPECT_EQ(fsxtest::Diff(whole, fsxtest::Good(Demux(stream, fsxtest::Fixed(piece), mode))), "")
          << "error mode " << mode << ", pieces of " << piece;
    }
    EXPECT_EQ(fsxtest::Diff(whole, fsxtest::Good(Demux(stream, fsxtest::Random(7, 30000), mode))), "")
        << "error mode " << mode << ", random pieces";
  }
}

}  // namespace
