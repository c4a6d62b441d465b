// Inputs the fuzz targets found (tests/data/fuzz/), each replayed the way
// its target reads it: the option bytes first, then the stream, fed to the
// demuxer whole and in the pieces the options choose. The frames other than
// damaged data must not depend on the pieces. Cases whose fault is still
// open are listed with the reason and run only on request (they are
// DISABLED_ until the demuxer they name is mended).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "formats/BlockStreamDemuxer.h"
#include "formats/ProgramStreamDemuxer.h"
#include "formats/StartCodeDemuxer.h"
#include "support/DirectFeed.h"

namespace {

using fsxtest::Bytes;
using fsxtest::Frame;

constexpr uint32_t kCapacity = 65536;

// A fuzz input unpacked: the stream and the piece size its options chose.
struct Replay {
  fsxtest::MakeDemuxer make;
  Bytes stream;
  size_t step;
};

void Append(Bytes* b, std::initializer_list<uint8_t> tail, size_t filler = 0, uint8_t fill = 0xFF) {
  b->insert(b->end(), tail);
  b->insert(b->end(), filler, fill);
}

// fuzz_start_code_stream: error mode, piece size, stream, 16 bytes of 0xFF.
Replay StartCode(const Bytes& in) {
  const int mode = in.at(0) % 3;
  Replay r{[mode](uint8_t* b, uint32_t c) {
             auto d = std::make_unique<fsx::StartCodeDemuxer>(b, c);
             d->SetErrorMode(mode);
             return std::unique_ptr<fsx::Demuxer>(std::move(d));
           },
           Bytes(in.begin() + 2, in.end()), size_t{in.at(1)} % 64 + 1};
  Append(&r.stream, {}, 16);
  return r;
}

// fuzz_ps_stream: piece size, stream, a pack start code and 16 bytes of 0xFF.
Replay Program(const Bytes& in) {
  Replay r{[](uint8_t* b, uint32_t c) {
             return std::unique_ptr<fsx::Demuxer>(std::make_unique<fsx::ProgramStreamDemuxer>(b, c));
           },
           Bytes(in.begin() + 1, in.end()), size_t{in.at(0)} % 64 + 1};
  Append(&r.stream, {0x00, 0x00, 0x01, 0xBA}, 16);
  return r;
}

// fuzz_block_stream: 16-bit piece size, order, stream, a block start code
// (the stream kept is the one the target built from its input's unit list).
Replay Block(const Bytes& in) {
  Replay r{[](uint8_t* b, uint32_t c) {
             return std::unique_ptr<fsx::Demuxer>(std::make_unique<fsx::BlockStreamDemuxer>(b, c));
           },
           Bytes(in.begin() + 3, in.end()), (size_t{in.at(0)} << 8 | in.at(1)) % 3000 + 1};
  Append(&r.stream, {0x00, 0x00, 0x01, 0xF2});
  return r;
}

void ExpectSameAtEveryPiece(const char* file, const std::function<Replay(const Bytes&)>& unpack) {
  const Bytes in = fsxtest::ReadClip((std::string("fuzz/") + file).c_str());
  ASSERT_GT(in.size(), 3u) << file;
  const Replay r = unpack(in);
  const auto whole = fsxtest::Good(fsxtest::FeedDirect(r.make, r.stream, fsxtest::Whole(), kCapacity));
  for (size_t step : {r.step, size_t{1}, size_t{7}, size_t{4096}}) {
    SCOPED_TRACE(testing::Message() << file << " in pieces of " << step);
    const auto cut = fsxtest::Good(fsxtest::FeedDirect(r.make, r.stream, fsxtest::Fixed(step), kCapacity));
    EXPECT_EQ(fsxtest::Diff(whole, cut), "");
  }
}

// An audio header near the end of the stream states 65,448 bytes, just under
// the capacity. In pieces it begins behind two frames kept in the stream
// buffer and does not fit behind them: it must wait in the side area, as it
// waits when the stream comes whole, not be given up.
TEST(RegressFuzz, StartCodeFrameNearTheCapacityBehindKeptFrames) {
  ExpectSameAtEveryPiece("start_code_stream-near-capacity-audio.bin", StartCode);
}

// Program stream audio packets after a video frame: in pieces they began
// behind frames kept in the stream buffer and were given up (lengths 0, the
// length bit), two more than whole.
TEST(RegressFuzz, ProgramStreamAudioPacketsAtAnyPieces) {
  ExpectSameAtEveryPiece("ps_stream-chunking-audio.bin", Program);
}

// A packet of another stream whose length runs past the next pack start
// code: in pieces the scan behind that later pack resumed where the scan
// behind the first one (which had jumped over the packet) had stopped, and
// missed the video packet the whole stream gives a frame for.
TEST(RegressFuzz, ProgramStreamPacketLongerThanItsPack) {
  ExpectSameAtEveryPiece("ps_stream-packet-longer-than-its-pack.bin", Program);
}

// Audio packets too short for their own header inside a video frame: the
// audio frames made of them read past the packet (and the frame).
TEST(RegressFuzz, ProgramStreamShortAudioPacketInAVideoFrame) {
  ExpectSameAtEveryPiece("ps_stream-short-audio-packet-in-a-video-frame.bin", Program);
}

// An MPEG-1 pack header whose first byte (its kind) came in the next piece:
// the scan behind it had taken the pack for MPEG-2 and remembered so, and
// read the audio packet's header in the wrong syntax.
TEST(RegressFuzz, ProgramStreamPackKindAfterAPieceEnd) {
  ExpectSameAtEveryPiece("ps_stream-pack-kind-at-a-piece-end.bin", Program);
}

// Block stream of blocks and audio frames (00 00 01 F0) with damage between
// them, at a capacity of 64 KiB: audio frames of 65,535 bytes, and shorter
// ones that wait for their bytes behind units completed from the carried
// bytes, were given up in pieces but waited for (or taken) whole.
TEST(RegressFuzz, BlockStreamAudioFramesAtAnyPieces) { ExpectSameAtEveryPiece("block_stream-chunking.bin", Block); }

// fuzz_parse_file: chunks, then an AVI file's headers naming other stream
// numbers. A second FSX_ParseFile of the handle read the first chunks by
// the numbers the first parse had learnt.
TEST(RegressFuzz, SecondParseOfAnAviFileGivesTheSameFrames) {
  const Bytes in = fsxtest::ReadClip("fuzz/parse_file-avi-headers-after-chunks.bin");
  ASSERT_FALSE(in.empty());
  const std::string path = fsxtest::TempFile(in, ".avi");
  FSX_HANDLE h = nullptr;
  ASSERT_EQ(FSX_CreateFile(path.c_str(), &h), 0);
  std::vector<Frame> parses[2];
  for (auto& frames : parses) {
    ASSERT_EQ(FSX_ParseFile(h), 0);
    frames = fsxtest::TakeAll(h);
    for (Frame& f : frames) f.info.Millisecond = 0;  // the hand-out's count goes on
  }
  FSX_Destroy(h);
  EXPECT_FALSE(parses[0].empty());
  EXPECT_EQ(fsxtest::Diff(parses[0], parses[1]), "");
}

}  // namespace
