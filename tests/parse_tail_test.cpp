// A stream pushed in pieces to a file handle, whose carried bytes are then
// parsed as a whole file (FSX_ParseFile of a file holding just them), gives
// the frames of the parse of the whole file (damaged-data records may be
// split where the pieces were, covering the same bytes): the end of the file ends the
// stream, and the handle keeps what it learnt of the stream before (a block
// stream's picture open in its assembly comes out complete). This is how a
// host, the framesift tool among them, reads a file in pieces of bounded
// memory and still finishes its last frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framesift.h"
#include "support/BlockWriter.h"
#include "support/Chunking.h"
#include "support/DirectFeed.h"
#include "support/JxnkWriter.h"
#include "support/PsWriter.h"
#include "support/Recordings.h"
#include "support/StartCodeWriter.h"

namespace {

using fsxtest::Bytes;
using fsxtest::Frame;

using fsxtest::TakeAll;

// Pushes the bytes at the plan to a file handle of a scratch file, then
// writes what the handle carries into the scratch file and parses it.
std::vector<Frame> PushThenParseTheTail(const Bytes& bytes, const fsxtest::ChunkPlan& plan) {
  const std::string scratch = fsxtest::TempFile({0});
  std::vector<Frame> out;
  FSX_HANDLE h = nullptr;
  EXPECT_EQ(FSX_CreateFile(scratch.c_str(), &h), 0);
  size_t at = 0;
  for (size_t n : plan.Pieces(bytes.size())) {
    EXPECT_EQ(FSX_InputData(h, bytes.data() + at, static_cast<int32_t>(n)), static_cast<int>(n));
    for (Frame& f : TakeAll(h)) out.push_back(f);
    at += n;
  }
  // A one-byte target answers how many bytes are carried.
  uint8_t probe = 0;
  uint32_t length = 1;
  const int carried = FSX_GetRemainData(h, &probe, &length);
  EXPECT_GE(carried, 0);
  if (carried > 0) {
    Bytes tail(static_cast<size_t>(carried));
    length = static_cast<uint32_t>(tail.size());
    EXPECT_EQ(FSX_GetRemainData(h, tail.data(), &length), carried);
    FILE* f = std::fopen(scratch.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(tail.data(), 1, tail.size(), f);
    std::fclose(f);
    EXPECT_EQ(FSX_ParseFile(h), 0);
    for (Frame& f : TakeAll(h)) out.push_back(f);
  }
  FSX_Destroy(h);
  return out;
}

// A block stream of many pictures, each longer than a block, so that a
// picture is open at every cut of the pieces below.
Bytes LongBlockStream() {
  fsxtest::BlockWriter w;
  w.Video(fsxtest::Mpeg4Pictures(40, 10, [](uint32_t i) { return fsxtest::PayloadBytes(1500 + 211 * (i % 7), i); }), 7);
  return w.bytes();
}

// A program stream whose last pack an audio packet opens, a video packet
// following it there: the carried bytes begin at that video packet, which
// the file they are parsed as goes on with; no end code after it.
Bytes PackRestAtTheEnd() {
  fsxtest::PsWriter w;
  const fsxtest::Bytes pic = {0x00, 0x00, 0x01, 0xB6};
  for (uint8_t i = 0; i < 6; ++i) {
    w.Pack(i == 0).Pes(0xC0, fsxtest::PsWriter::Filler(300, i));
    w.Pes(0xE0, fsxtest::Concat({pic, fsxtest::PsWriter::Filler(900, static_cast<uint8_t>(i + 10))}));
    w.Pes(0xC1, fsxtest::PsWriter::Filler(200, static_cast<uint8_t>(i + 20)));
  }
  return w.Data();
}

struct Case {
  std::string name;
  Bytes bytes;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> Cases() {
  std::vector<Case> out;
  for (const fsxtest::Format& f : fsxtest::Recordings()) out.push_back({f.name, f.first});
  out.push_back({"long_block", LongBlockStream()});
  // AVI files whose stream numbers come from their headers (audio first),
  // and MJPEG: a frame chunk is taken once it is whole, so what is carried
  // at the end is a chunk the end cuts short, which no parse gives.
  out.push_back({"avi_audio_first", fsxtest::ReadClip("corpus/ff-avi-audio-first-mpeg4.avi")});
  out.push_back({"avi_mjpeg", fsxtest::ReadClip("corpus/gst-avi-mjpeg-pcm.avi")});
  out.push_back({"avi_cut", fsxtest::CutAviRecording()});  // a recording cut short inside a chunk
  // Program streams of two audio streams, the last pack holding only the
  // second's packet (ffmpeg's vob), and of many packets to a pack
  // (mpegpsmux); a pack an audio packet opens at the end; a file cut short
  // inside a packet.
  out.push_back({"ps_two_audio_vob", fsxtest::ReadClip("corpus/ff-vob-two-audio-h264.vob")});
  out.push_back({"ps_two_audio_mpegpsmux", fsxtest::ReadClip("corpus/gst-ps-two-audio-h264.mpg")});
  out.push_back({"ps_pack_rest", PackRestAtTheEnd()});
  fsxtest::Bytes cut = fsxtest::ReadClip("corpus/gst-ps-h264-mp2.mpg");
  cut.resize(13000);
  out.push_back({"ps_cut", cut});
  return out;
}

class ParseTail : public testing::TestWithParam<Case> {};

TEST_P(ParseTail, GivesTheFramesOfTheWholeFile) {
  const Bytes& b = GetParam().bytes;
  const std::vector<Frame> whole = fsxtest::ParseFileFrames(b);
  ASSERT_FALSE(whole.empty());
  for (const auto& plan : {fsxtest::Fixed(1000), fsxtest::Fixed(4096), fsxtest::Fixed(b.size() / 2 + 17),
                           fsxtest::Random(5, 3000), fsxtest::Whole()}) {
    SCOPED_TRACE(plan.name);
    const std::vector<Frame> got = PushThenParseTheTail(b, plan);
    EXPECT_EQ(fsxtest::Diff(fsxtest::Good(whole), fsxtest::Good(got)), "");
    EXPECT_EQ(fsxtest::DamagedBytes(whole), fsxtest::DamagedBytes(got));
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ParseTail, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.name; });

// A parse of a whole file on a handle that parsed it before gives the same
// frames (the end of the first parse ended its stream: nothing of it goes on).
TEST(ParseTail, ASecondParseOfTheSameFileGivesTheSameFrames) {
  const std::string file = fsxtest::TempFile(LongBlockStream());
  FSX_HANDLE h = nullptr;
  ASSERT_EQ(FSX_CreateFile(file.c_str(), &h), 0);
  ASSERT_EQ(FSX_ParseFile(h), 0);
  const std::vector<Frame> first = TakeAll(h);
  ASSERT_GT(first.size(), 30u);
  ASSERT_EQ(FSX_ParseFile(h), 0);
  EXPECT_EQ(fsxtest::Diff(first, TakeAll(h)), "");
  FSX_Destroy(h);
}

}  // namespace
