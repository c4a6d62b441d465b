// The block stream demuxer: units cut from the host's bytes whatever the
// split, runs of consecutive block numbers fed to the picture cutter, gaps and
// rejected units, and frames handed out re-wrapped in the start-code layout
// with their header bytes exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "formats/BlockStreamDemuxer.h"
#include "support/BlockWriter.h"
#include "support/Chunking.h"
#include "support/CutterRig.h"
#include "support/DirectFeed.h"
#include "support/JxnkWriter.h"
#include "support/StartCodeWriter.h"

namespace {

using fsx::BlockStreamDemuxer;
using fsxtest::BlockHeader;
using fsxtest::BlockWriter;
using fsxtest::Bytes;
using fsxtest::ChunkPlan;
using fsxtest::Frame;

constexpr uint32_t kCapacity = 1u << 18;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// MPEG-4 pieces of the video stream: a header group (visual object
// sequence, visual object, video object, video object layer) and pictures.
const Bytes kGroup = fsxtest::mpeg4::HeaderGroup();
Bytes Vop(size_t n, uint32_t seed) { return Cat({{0x00, 0x00, 0x01, 0xB6}, fsxtest::PayloadBytes(n, seed)}); }

// A video stream of key and predicted pictures: 'pictures' of them, a
// header group before every fourth.
Bytes VideoStream(int pictures, size_t size, uint32_t seed) {
  Bytes s;
  for (int i = 0; i < pictures; ++i) {
    if (i % 4 == 0) s = Cat({s, kGroup});
    s = Cat({s, Vop(size + static_cast<size_t>(i * 37 % 200), seed + static_cast<uint32_t>(i))});
  }
  return s;
}

// One unit as the picture cutter is to receive it.
struct Event {
  enum Kind { kFeed, kRestart, kAudio } kind;
  Bytes payload;                // kFeed: the block's 1024 bytes; kAudio: the payload
  BlockHeader header{};         // kFeed
  uint32_t number = 0;          // kFeed
  uint8_t codec = 0, rate = 0;  // kAudio
};

// The frames the picture cutter makes of the events in one go, as the
// block demuxer hands them out: video and audio only. The last frame stays
// unfinished unless 'drain'.
std::vector<Frame> Reference(const std::vector<Event>& events, bool drain) {
  fsxtest::CutterRig d;
  std::vector<Bytes> audio;  // payload storage
  audio.reserve(events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    if (e.kind == Event::kRestart) {
      d.Cutter().Restart();
    } else if (e.kind == Event::kAudio) {
      fsx::FrameNode* n = d.AudioQueue().Acquire();
      audio.push_back(e.payload);
      n->info.MediaType = FSX_MEDIA_AUDIO;
      n->info.StreamType = 5;
      n->info.Codec = e.codec;
      n->info.Channels = 1;
      fsx::Demuxer::SetAudioFormat(&n->info, e.rate);
      n->info.Payload = audio.back().data();
      n->info.PayloadLength = static_cast<uint32_t>(e.payload.size());
      d.QueueFilled(n);
    } else {
      FSX_FrameInfo t{};
      BlockWriter w;
      w.Block(e.number, e.payload, e.header);
      BlockStreamDemuxer::DescribeBlock(w.bytes().data(), &t);
      fsx::LocalTimeCache calendar;
      BlockStreamDemuxer::SetRecordingTime(e.header.time, calendar, &t);
      d.Cutter().SetTemplate(t);
      d.Cutter().Feed(e.payload.data(), e.payload.size());
    }
  }
  // A whole-file parse closes the last frame where the data ends.
  if (drain) d.Cutter().Finish();
  std::vector<Frame> out;
  while (FSX_FrameInfo* f = d.NextAny()) {
    if (f->MediaType != FSX_MEDIA_VIDEO && f->MediaType != FSX_MEDIA_AUDIO) continue;
    out.push_back(fsxtest::CopyFrame(*f));
  }
  return out;
}

enum class Order { Any, VideoThenAudio, AudioThenVideo };

// Feeds the bytes at the plan (each piece in its own allocation) and takes
// every frame after each piece.
// A demuxer to use again after a reset (for many runs), or none: a fresh one.
std::vector<Frame> Demux(const Bytes& bytes, const ChunkPlan& plan, Order order = Order::Any,
                         BlockStreamDemuxer* reuse = nullptr) {
  std::vector<uint8_t> buffer(reuse ? 0 : kCapacity + 4);
  std::unique_ptr<BlockStreamDemuxer> own;
  if (!reuse) own = std::make_unique<BlockStreamDemuxer>(buffer.data(), kCapacity);
  BlockStreamDemuxer& d = reuse ? *reuse : *own;
  d.Reset(1);
  std::vector<Frame> out;
  auto take = [&] {
    if (order == Order::Any) {
      while (FSX_FrameInfo* f = d.NextAny()) out.push_back(fsxtest::CopyFrame(*f));
      return;
    }
    // The counts name exactly the frames each hand-out gives.
    const uint32_t counts[2] = {d.FrameCount(1), d.FrameCount(2)};
    for (int pass = 0; pass < 2; ++pass) {
      const bool video = (pass == 0) == (order == Order::VideoThenAudio);
      uint32_t taken = 0;
      while (FSX_FrameInfo* f = video ? d.NextVideo() : d.NextAudio()) {
        out.push_back(fsxtest::CopyFrame(*f));
        ++taken;
      }
      EXPECT_EQ(taken, counts[video ? 0 : 1]) << (video ? "video" : "audio");
    }
    EXPECT_EQ(d.FrameCount(1) + d.FrameCount(2), 0u);
  };
  size_t at = 0;
  for (size_t n : plan.Pieces(bytes.size())) {
    Bytes piece(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n));
    EXPECT_EQ(d.Input(piece.data(), static_cast<uint32_t>(n)), static_cast<int>(n));
    take();
    at += n;
  }
  return out;
}

std::vector<Frame> DemuxFile(const Bytes& bytes) {
  std::vector<uint8_t> buffer(kCapacity + 4);
  BlockStreamDemuxer d(buffer.data(), kCapacity);
  EXPECT_EQ(d.ParseAll(bytes.data(), bytes.size()), 0);
  std::vector<Frame> out;
  while (FSX_FrameInfo* f = d.NextAny()) out.push_back(fsxtest::CopyFrame(*f));
  return out;
}

// The header a frame is re-wrapped with.
Bytes ExpectedHeader(const FSX_FrameInfo& f) {
  const uint32_t p = f.PayloadLength;
  if (f.MediaType == FSX_MEDIA_AUDIO)
    return {0, 0, 1, 0xF0, 12, 2, static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8)};
  const Bytes length = {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p >> 16),
                        static_cast<uint8_t>(p >> 24)};
  if (f.SubType == 1) return Cat({{0, 0, 1, 0xFA}, length});
  const uint32_t date = fsxtest::PackDate(f.Year, f.Month, f.Day, f.Hour, f.Minute, f.Second);
  return Cat({{0, 0, 1, 0xFB, 0, static_cast<uint8_t>((f.FrameRate & 0x1F) | 0x40), static_cast<uint8_t>(f.Width / 8),
               static_cast<uint8_t>(f.Height / 8), static_cast<uint8_t>(date), static_cast<uint8_t>(date >> 8),
               static_cast<uint8_t>(date >> 16), static_cast<uint8_t>(date >> 24)},
              length});
}

// Compares handed-out frames with the picture cutter's: the same payloads and
// kinds, each behind its start-code header. Answers the first difference.
std::string Compare(const std::vector<Frame>& want, const std::vector<Frame>& got) {
  std::vector<Frame> w;
  for (const Frame& f : want)
    if (f.info.MediaType == FSX_MEDIA_AUDIO || f.info.PayloadLength > 0) w.push_back(f);
  std::vector<Frame> g;
  for (const Frame& f : got)
    if (f.info.MediaType == FSX_MEDIA_AUDIO || f.info.PayloadLength > 0) g.push_back(f);
  if (w.size() != g.size()) return "want " + std::to_string(w.size()) + " frames, got " + std::to_string(g.size());
  for (size_t i = 0; i < w.size(); ++i) {
    const std::string at = "frame " + std::to_string(i) + ": ";
    if (w[i].info.MediaType != g[i].info.MediaType || w[i].info.SubType != g[i].info.SubType) return at + "kind";
    if (w[i].payload != g[i].payload) return at + "payload";
    const Bytes header = ExpectedHeader(g[i].info);
    if (g[i].frame != Cat({header, g[i].payload})) return at + "re-wrapped bytes";
    if (g[i].info.MediaType == FSX_MEDIA_VIDEO && g[i].info.SubType == 0 &&
        (w[i].info.Width != g[i].info.Width || w[i].info.Year != g[i].info.Year))
      return at + "template fields";
  }
  return "";
}

std::vector<ChunkPlan> AllPlans(size_t n, size_t step = 1) {
  std::vector<ChunkPlan> plans = fsxtest::StandardPlans();
  for (size_t k = 1; k < n; k += step) plans.push_back(fsxtest::SplitAt(k));
  return plans;
}

// A block stream with its events.
struct Stream {
  BlockWriter w;
  std::vector<Event> events;
  void Block(uint32_t number, const Bytes& payload, bool fed = true, const BlockHeader& h = {}) {
    w.Block(number, payload, h);
    if (fed) events.push_back({Event::kFeed, BlockWriter::Padded(payload), h, number});
  }
  void Video(const Bytes& s, uint32_t first, const BlockHeader& h = {}) {
    for (size_t at = 0; at < s.size(); at += BlockWriter::kPayload) {
      const size_t n = std::min(BlockWriter::kPayload, s.size() - at);
      Block(first++, Bytes(s.begin() + static_cast<long>(at), s.begin() + static_cast<long>(at + n)), true, h);
    }
  }
  void Audio(uint8_t codec, uint8_t rate, const Bytes& payload) {
    w.Audio(codec, rate, payload);
    events.push_back({Event::kAudio, payload, {}, 0, codec, rate});
  }
  void Restart() { events.push_back({Event::kRestart, {}}); }
};

struct Case {
  const char* name;
  Stream stream;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  {
    Stream s;
    s.Restart();
    s.Video(VideoStream(5, 200, 1), 7);
    s.Audio(14, 8, fsxtest::PayloadBytes(100, 3));
    s.Video(VideoStream(4, 150, 20), 9);
    s.w.Raw({0, 0, 1, 0xF2});  // the end of the last block is judged by the start code after it
    cases.push_back({"blocks and audio", std::move(s)});
  }
  {
    // 7, 8, 8, 9: the repeated block is fed again.
    const Bytes v = VideoStream(8, 200, 5);
    Stream s;
    s.Restart();
    s.Block(7, Bytes(v.begin(), v.begin() + 1024));
    s.Block(8, Bytes(v.begin() + 1024, v.begin() + 2048));
    s.Block(8, Bytes(v.begin() + 1024, v.begin() + 2048));
    s.Block(9, Bytes(v.begin() + 2048, v.end()));
    s.Block(10, VideoStream(1, 50, 9));
    s.w.Raw({0, 0, 1, 0xF2});
    cases.push_back({"numbers 7 8 8 9", std::move(s)});
  }
  {
    // 7, 9, 10: 9 is dropped and restarts the picture cutter, 10 starts a run.
    const Bytes v = VideoStream(8, 200, 6);
    Stream s;
    s.Restart();
    s.Block(7, Bytes(v.begin(), v.begin() + 1024));
    s.Restart();
    s.Block(9, Bytes(v.begin() + 1024, v.begin() + 2048), false);
    s.Restart();
    s.Block(10, Bytes(v.begin() + 2048, v.end()));
    s.Block(11, VideoStream(4, 100, 9));
    s.Block(12, VideoStream(1, 10, 9));
    s.w.Raw({0, 0, 1, 0xF0, 1});
    cases.push_back({"numbers 7 9 10", std::move(s)});
  }
  {
    // Noise after a block: the block is not followed by a start code and is
    // rejected; the noise is skipped; the next block starts a new run.
    Stream s;
    s.Restart();
    s.Video(VideoStream(6, 300, 30), 1);
    s.Block(5, VideoStream(2, 100, 40), false);
    s.Restart();
    s.w.Raw(Cat({{0x00, 0x00, 0x07}, fsxtest::PayloadBytes(77, 4)}));  // begins like a start code
    s.Restart();
    s.Video(VideoStream(6, 300, 50), 6);
    s.Audio(7, 3, fsxtest::PayloadBytes(20, 5));
    s.Block(99, Vop(10, 1), false);  // numbered out of the run: dropped
    s.Restart();
    cases.push_back({"damage between units", std::move(s)});
  }
  {
    // A block cut short inside the sequence: its stated 1024 bytes run into
    // the next block, so it is not followed by a start code; the rescan finds
    // the next block's start code inside it.
    const Bytes v = VideoStream(10, 250, 60);
    Stream s;
    s.Restart();
    s.Video(Bytes(v.begin(), v.begin() + 2048), 1);
    const Bytes cut = BlockWriter::Padded(Bytes(v.begin() + 2048, v.begin() + 3072));
    BlockWriter broken;
    broken.Block(3, cut);
    s.w.Raw(Bytes(broken.bytes().begin(), broken.bytes().begin() + 16 + 600));
    s.Restart();
    s.Restart();
    s.Video(Bytes(v.begin() + 3072, v.end()), 4);
    s.w.Raw({0, 0, 1, 0xF0});
    cases.push_back({"broken inner block", std::move(s)});
  }
  {
    // As a file, the last picture ends with the data, also when an audio
    // frame comes after its last block.
    Stream s;
    s.Restart();
    s.Video(VideoStream(5, 200, 70), 1);
    s.Audio(14, 8, fsxtest::PayloadBytes(60, 8));
    s.w.Raw({0, 0, 1, 0xF2});
    cases.push_back({"audio after the last block", std::move(s)});
  }
  return cases;
}

TEST(BlockStream, FramesOfEveryCaseWholeAndAsAFile) {
  for (const Case& c : Cases()) {
    const Bytes& bytes = c.stream.w.bytes();
    const auto ref = Reference(c.stream.events, false);
    EXPECT_EQ(Compare(ref, Demux(bytes, fsxtest::Whole())), "") << c.name;
    EXPECT_EQ(Compare(Reference(c.stream.events, true), DemuxFile(bytes)), "") << c.name << " as a file";
  }
}

TEST(BlockStream, FramesDoNotDependOnTheSplit) {
  const auto cases = Cases();
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const Bytes& bytes = c.stream.w.bytes();
    const auto whole = Demux(bytes, fsxtest::Whole());
    ASSERT_FALSE(whole.empty()) << c.name;
    // One demuxer for all the runs, reset before each.
    std::vector<uint8_t> buffer(kCapacity + 4);
    BlockStreamDemuxer d(buffer.data(), kCapacity);
    // Every split point of the first stream, every 23rd of the others.
    for (const auto& plan : AllPlans(bytes.size(), i == 0 ? 1 : 23)) {
      const std::string diff = fsxtest::Diff(whole, Demux(bytes, plan, Order::Any, &d));
      ASSERT_TRUE(diff.empty()) << c.name << ", " << plan.name << ":\n" << diff;
    }
  }
}

// A unit that ends 0 to 3 bytes before the end of a piece is judged only
// once the bytes after it are in, and a start code split there is found.
TEST(BlockStream, UnitsEndingNearTheEndOfAPiece) {
  Stream s;
  s.Restart();
  s.Video(VideoStream(8, 300, 70), 1);
  s.Audio(14, 8, fsxtest::PayloadBytes(40, 7));
  s.Video(VideoStream(4, 300, 80), 4);
  s.w.Raw({0, 0, 1, 0xF2});
  const Bytes& bytes = s.w.bytes();
  const auto ref = Reference(s.events, false);
  for (size_t unit = 1; unit + 1 < s.w.Count(); ++unit) {
    const size_t end = s.w.At(unit);
    for (size_t back = 0; back <= 4; ++back) {
      for (const ChunkPlan& plan : {fsxtest::SplitAt(end - back), fsxtest::SplitAt(end + back)}) {
        ASSERT_EQ(Compare(ref, Demux(bytes, plan)), "") << "unit " << unit << ", " << plan.name;
      }
    }
    // Pieces that end at the unit, then a byte at a time over its end.
    ChunkPlan plan{"around " + std::to_string(end), {end - 2, 1, 1, 1, 1, 4096}};
    ASSERT_EQ(Compare(ref, Demux(bytes, plan)), "") << plan.name;
  }
}

// Long audio frames in a small stream buffer. What is taken must follow
// from the bytes alone: a frame that waits for its bytes waits at every
// split, also when it begins behind a frame completed from the carried
// bytes (which this input's frames still point into), and a frame too long
// to be held with the 4 bytes that judge it is given up whole as well.
TEST(BlockStream, LongAudioFramesInASmallBuffer) {
  constexpr uint32_t kSmall = 4096;
  struct LongCase {
    const char* name;
    Bytes bytes;
    std::vector<uint32_t> audio;  // payload lengths of the frames taken
  };
  std::vector<LongCase> cases;
  {
    // The second frame states 3,000 bytes and the data ends 1,500 bytes in;
    // a short frame inside those bytes is not a unit of the stream.
    BlockWriter inner;
    inner.Raw(fsxtest::PayloadBytes(300, 2)).Audio(16, 8, fsxtest::PayloadBytes(40, 3)).Raw({0, 0, 1, 0xF0, 1, 2});
    const Bytes tail = Cat({inner.bytes(), fsxtest::PayloadBytes(1500 - inner.size(), 4)});
    BlockWriter w;
    w.Audio(14, 8, fsxtest::PayloadBytes(2900, 1)).Audio(15, 8, tail, 3000);
    cases.push_back({"waiting behind a completed frame", w.bytes(), {2900}});
  }
  {
    BlockWriter w;
    w.Audio(14, 8, fsxtest::PayloadBytes(kSmall - 16 - 3, 5))
        .Audio(15, 8, fsxtest::PayloadBytes(40, 6))
        .Raw({0, 0, 1, 0xF2});
    cases.push_back({"longer than the buffer holds", w.bytes(), {40}});
  }
  std::vector<uint8_t> buffer(kSmall + 4);
  BlockStreamDemuxer d(buffer.data(), kSmall);
  for (const LongCase& c : cases) {
    const auto whole = Demux(c.bytes, fsxtest::Whole(), Order::Any, &d);
    std::vector<uint32_t> audio;
    for (const Frame& f : whole)
      if (f.info.MediaType == FSX_MEDIA_AUDIO) audio.push_back(f.info.PayloadLength);
    EXPECT_EQ(audio, c.audio) << c.name;
    for (const auto& plan : AllPlans(c.bytes.size())) {
      const std::string diff = fsxtest::Diff(whole, Demux(c.bytes, plan, Order::Any, &d));
      ASSERT_TRUE(diff.empty()) << c.name << ", " << plan.name << ":\n" << diff;
    }
  }
}

// A gap in the numbering or a rejected block drops only the unfinished
// frame: frames closed earlier in the same input stay.
TEST(BlockStream, RestartKeepsFramesClosedInTheSameInput) {
  const Bytes a = VideoStream(12, 300, 90), b = VideoStream(6, 300, 100);
  for (bool gap : {true, false}) {
    Stream s;
    s.Restart();
    s.Video(a, 1);
    const auto closedBefore = Reference(s.events, false);
    const uint32_t next = static_cast<uint32_t>(s.w.Count()) + 1;
    if (gap) {
      // The first block after the gap (in the middle of the video) is not
      // fed; the one after it starts a new run.
      const Bytes c = Cat({Vop(1100, 8), b});
      s.Restart();
      s.Block(next + 5, Bytes(c.begin(), c.begin() + 1024), false);
      s.Restart();
      s.Video(Bytes(c.begin() + 1024, c.end()), next + 6);
    } else {
      s.Block(next, VideoStream(1, 20, 3), false);
      s.w.Raw({0x12, 0x34});  // not a start code after it: rejected
      s.Restart();
      s.Restart();
      s.Video(b, next + 1);
    }
    s.w.Raw({0, 0, 1, 0xF2});
    const auto got = Demux(s.w.bytes(), fsxtest::Whole());
    const char* name = gap ? "gap" : "rejected block";
    EXPECT_EQ(Compare(Reference(s.events, false), got), "") << name;
    // Every frame closed before the restart is still handed out.
    ASSERT_GE(closedBefore.size(), 11u);
    ASSERT_GT(got.size(), closedBefore.size()) << name;
    const std::vector<Frame> head(got.begin(), got.begin() + static_cast<long>(closedBefore.size()));
    EXPECT_EQ(Compare(closedBefore, head), "") << name;
  }
}

// Recordings joined end to end (cat a.blk b.blk): the numbering starts
// again, and the second recording is cut as it is alone, from its first key
// picture on; the first keeps its last picture. After a gap, a block that
// begins the video's headers starts the run itself.
TEST(BlockStream, RecordingsJoinedEndToEndAreCutAsRecordings) {
  Stream a, b;
  a.Video(VideoStream(12, 300, 90), 1);
  a.Audio(14, 8, fsxtest::PayloadBytes(60, 1));
  b.Video(VideoStream(9, 280, 100), 1);
  b.Audio(14, 8, fsxtest::PayloadBytes(60, 2));
  const auto alone = [](const Bytes& x) { return DemuxFile(x); };
  const auto aFrames = alone(a.w.bytes()), bFrames = alone(b.w.bytes());
  std::vector<Frame> want = aFrames;
  want.insert(want.end(), bFrames.begin(), bFrames.end());
  const Bytes joined = Cat({a.w.bytes(), b.w.bytes()});
  const auto got = DemuxFile(joined);
  EXPECT_EQ(Compare(want, got), "");
  for (const Frame& f : got) EXPECT_EQ(f.info.ErrorFlags, 0u) << fsxtest::Diff({}, {f});
  // Pushed in pieces: the same frames, but the last picture, which waits
  // (a start code after the last unit judges it).
  std::vector<Frame> waiting = got;
  waiting.pop_back();
  EXPECT_EQ(Compare(waiting, Demux(Cat({joined, {0, 0, 1, 0xF2}}), fsxtest::Fixed(4000))), "");

  // Numbered on after a gap: the picture in progress goes (its end is
  // lost), the second recording's frames come whole.
  Stream later;
  later.Video(VideoStream(9, 280, 100), 500);
  later.Audio(14, 8, fsxtest::PayloadBytes(60, 2));
  const auto afterGap = DemuxFile(Cat({a.w.bytes(), later.w.bytes()}));
  ASSERT_GT(afterGap.size(), bFrames.size());
  const std::vector<Frame> tail(afterGap.end() - static_cast<long>(bFrames.size()), afterGap.end());
  EXPECT_EQ(Compare(bFrames, tail), "");
}

// Pictures before the stream's first headers are error frames; the line
// that says so goes to standard error once per handle, until a reset.
TEST(BlockStream, ErrorFrameLineOncePerHandleUntilAReset) {
  Stream s;
  s.Video(Cat({Vop(900, 1), Vop(700, 2), Vop(800, 3), Vop(600, 4), VideoStream(4, 300, 5)}), 1);
  s.w.Raw({0, 0, 1, 0xF2});
  std::vector<uint8_t> buffer(kCapacity + 4);
  BlockStreamDemuxer d(buffer.data(), kCapacity);
  testing::internal::CaptureStderr();
  const auto first = Demux(s.w.bytes(), fsxtest::Fixed(1000), Order::Any, &d);  // Demux resets first
  const std::string once = testing::internal::GetCapturedStderr();
  int flagged = 0;
  for (const Frame& f : first) flagged += f.info.ErrorFlags == FSX_ERR_LENGTH;
  EXPECT_GE(flagged, 3);
  EXPECT_EQ(once, "find error frame\n");
  testing::internal::CaptureStderr();
  Demux(s.w.bytes(), fsxtest::Whole(), Order::Any, &d);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "find error frame\n");
}

// Bytes that are no unit come out as damaged-data records of exactly those
// bytes (a unit not followed by a start code is none: the block before junk
// goes with it); a unit cut short by the end of a file as a truncated
// record of its bytes.
TEST(BlockStream, BytesOfNoUnitAreDamageAndACutUnitIsTruncated) {
  BlockWriter w;
  w.Video(VideoStream(6, 300, 1), 1);
  const size_t junkAt = w.size() - BlockWriter::kBlock;
  const Bytes junk = Cat({{0x00, 0x00, 0x01}, fsxtest::PayloadBytes(74, 9)});
  w.Raw(junk);
  const uint32_t next = w.Video(VideoStream(4, 300, 2), 7);
  const size_t cutAt = w.size();
  w.Video(VideoStream(2, 900, 3), next);
  const Bytes file(w.bytes().begin(), w.bytes().begin() + static_cast<long>(cutAt + 600));
  std::vector<Bytes> damage;
  std::vector<uint32_t> flags;
  for (const Frame& f : DemuxFile(file))
    if (f.damaged()) {
      damage.push_back(f.frame);
      flags.push_back(f.info.ErrorFlags);
    }
  const Bytes skipped(file.begin() + static_cast<long>(junkAt),
                      file.begin() + static_cast<long>(junkAt + BlockWriter::kBlock + junk.size()));
  EXPECT_EQ(damage, (std::vector<Bytes>{skipped, Bytes(file.begin() + static_cast<long>(cutAt), file.end())}));
  EXPECT_EQ(flags, (std::vector<uint32_t>{FSX_ERR_SKIPPED, FSX_ERR_SKIPPED | FSX_ERR_LENGTH}));
  // Pushed, the cut unit waits for the rest of its bytes.
  const auto pushed = Demux(file, fsxtest::Fixed(333));
  EXPECT_EQ(fsxtest::DamagedBytes(pushed), skipped.size());
}

TEST(BlockStream, ReWrappedHeaderBytes) {
  setenv("TZ", "UTC0", 1);
  tzset();
  Stream s;
  s.Restart();
  BlockHeader h;
  h.rate = 25;
  h.width = 704;
  h.height = 576;
  h.time = 1000000000;  // 2001-09-09 01:46:40 UTC
  s.Video(Cat({kGroup, Vop(500, 1), Vop(200, 2), Vop(30, 3)}), 1, h);
  s.Audio(14, 8, fsxtest::PayloadBytes(5, 1));
  s.w.Raw({0, 0, 1, 0xF2});
  const auto got = Demux(s.w.bytes(), fsxtest::Whole(), Order::Any);
  ASSERT_EQ(got.size(), 3u);
  // Key picture: 00 00 01 FB, a 16-byte header whose byte 5 has bits 5-7 = 2.
  const uint32_t date = fsxtest::PackDate(2001, 9, 9, 1, 46, 40);
  const uint32_t p0 = 28 + 504;
  EXPECT_EQ(Bytes(got[0].frame.begin(), got[0].frame.begin() + 16),
            (Bytes{0, 0, 1, 0xFB, 0, 25 | 0x40, 704 / 8, 576 / 8, static_cast<uint8_t>(date),
                   static_cast<uint8_t>(date >> 8), static_cast<uint8_t>(date >> 16), static_cast<uint8_t>(date >> 24),
                   static_cast<uint8_t>(p0), static_cast<uint8_t>(p0 >> 8), 0, 0}));
  EXPECT_EQ(got[0].payload, Cat({kGroup, Vop(500, 1)}));
  EXPECT_EQ(got[0].info.FrameLength, p0 + 16);
  EXPECT_EQ(got[0].info.Payload, got[0].info.FrameStart + 16);
  EXPECT_EQ(got[0].frame[5] >> 5, 2);
  // Predicted picture: 00 00 01 FA and an 8-byte header.
  EXPECT_EQ(got[1].frame, Cat({{0, 0, 1, 0xFA, 204, 0, 0, 0}, Vop(200, 2)}));
  EXPECT_EQ(got[1].info.Payload, got[1].info.FrameStart + 8);
  // Audio: 00 00 01 F0 0C 02 and the 16-bit length, whatever its codec.
  EXPECT_EQ(got[2].frame, Cat({{0, 0, 1, 0xF0, 0x0C, 0x02, 5, 0}, fsxtest::PayloadBytes(5, 1)}));
  EXPECT_EQ(got[2].info.Codec, 14u);
  EXPECT_EQ(got[2].info.SampleRate, 44100u);
}

TEST(BlockStream, RecordingTimeIsReadAsLocalStandardTime) {
  setenv("TZ", "EET-2", 1);  // two hours east of UTC, no daylight saving
  tzset();
  BlockWriter w;
  BlockHeader h;
  h.time = 1000000000;
  w.Block(1, {}, h);
  FSX_FrameInfo f{};
  BlockStreamDemuxer::DescribeBlock(w.bytes().data(), &f);
  fsx::LocalTimeCache calendar;
  BlockStreamDemuxer::SetRecordingTime(h.time, calendar, &f);
  EXPECT_EQ(f.Timestamp, 999992800);
  EXPECT_EQ(f.Year, 2001);
  EXPECT_EQ(f.Month, 9);
  EXPECT_EQ(f.Day, 9);
  EXPECT_EQ(f.Hour, 1);
  EXPECT_EQ(f.Minute, 46);
  EXPECT_EQ(f.Second, 40);
  // And so in a key frame handed out.
  Stream s;
  s.Video(Cat({kGroup, Vop(100, 1), Vop(50, 2)}), 1, h);
  s.w.Raw({0, 0, 1, 0xF2});
  const auto got = Demux(s.w.bytes(), fsxtest::Whole());
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].info.Timestamp, 999992800);
  EXPECT_EQ(got[0].info.Hour, 1);
  setenv("TZ", "UTC0", 1);
  tzset();
}

TEST(BlockStream, UnitFields) {
  BlockWriter w;
  BlockHeader h;
  h.rate = 30;
  h.width = 1008;
  h.height = 2032;
  h.lowBits = 7;  // bits not read
  w.Block(0xFFFFFFFEu, {}, h).Audio(30, 9, fsxtest::PayloadBytes(300, 1));
  FSX_FrameInfo v{}, a{};
  BlockStreamDemuxer::DescribeBlock(w.bytes().data(), &v);
  BlockStreamDemuxer::DescribeAudio(w.bytes().data() + w.At(1), &a);
  EXPECT_EQ(v.FrameRate, 30);
  EXPECT_EQ(v.Width, 1008);
  EXPECT_EQ(v.Height, 2032);
  EXPECT_EQ(v.FrameNumber, 0xFFFFFFFEu);
  EXPECT_EQ(v.FrameLength, 1040u);
  EXPECT_EQ(v.StreamType, 5u);
  EXPECT_EQ(a.Codec, 30u);
  EXPECT_EQ(a.SampleRate, 48000);
  EXPECT_EQ(a.BitsPerSample, 8);
  EXPECT_EQ(a.PayloadLength, 300u);
  EXPECT_EQ(a.FrameLength, 316u);
  EXPECT_EQ(a.Payload, w.bytes().data() + w.At(1) + 16);
}

// Taking the audio first must not disturb the video frames still waiting.
TEST(BlockStream, EveryTakingOrderGivesTheSameFrames) {
  Stream s;
  s.Restart();
  s.Video(VideoStream(6, 400, 1), 1);
  s.Audio(14, 8, fsxtest::PayloadBytes(100, 3));
  s.Video(VideoStream(6, 400, 11), 4);
  s.Audio(14, 8, fsxtest::PayloadBytes(90, 4));
  s.Video(VideoStream(3, 400, 21), 8);
  s.w.Raw({0, 0, 1, 0xF2});
  const Bytes& bytes = s.w.bytes();
  // FSX_GetMediaFrame stamps audio with the video clock after a key picture
  // of StreamType 1 (one opened at a block's second sync code), and
  // FSX_GetNextAudio hands audio out unchanged: audio is compared without
  // its time fields.
  auto only = [](const std::vector<Frame>& v, uint32_t media) {
    std::vector<Frame> out;
    for (const Frame& f : v) {
      if (f.info.MediaType != media) continue;
      out.push_back(f);
      if (media != FSX_MEDIA_AUDIO) continue;
      FSX_FrameInfo& i = out.back().info;
      i.Year = i.Month = i.Day = i.Hour = i.Minute = i.Second = i.Millisecond = 0;
      i.Timestamp = 0;
    }
    return out;
  };
  for (const ChunkPlan& plan : {fsxtest::Whole(), fsxtest::Fixed(1500), fsxtest::Fixed(333)}) {
    const auto any = Demux(bytes, plan, Order::Any);
    ASSERT_EQ(only(any, FSX_MEDIA_AUDIO).size(), 2u);
    for (Order order : {Order::VideoThenAudio, Order::AudioThenVideo}) {
      const auto got = Demux(bytes, plan, order);
      for (uint32_t media : {FSX_MEDIA_VIDEO, FSX_MEDIA_AUDIO})
        EXPECT_EQ(fsxtest::Diff(only(any, media), only(got, media)), "") << plan.name << " media " << media;
    }
  }
}

TEST(BlockStream, ResetDropsEverythingWaiting) {
  Stream s;
  s.Video(VideoStream(6, 300, 1), 1);
  std::vector<uint8_t> buffer(kCapacity + 4);
  BlockStreamDemuxer d(buffer.data(), kCapacity);
  const Bytes& bytes = s.w.bytes();
  d.Input(bytes.data(), static_cast<uint32_t>(bytes.size() - 5));
  d.Reset(1);
  EXPECT_EQ(d.NextAny(), nullptr);
  EXPECT_EQ(d.Carried(), 0u);
  // The stream goes on afresh.
  d.Input(bytes.data(), static_cast<uint32_t>(bytes.size()));
  int frames = 0;
  while (d.NextAny()) ++frames;
  EXPECT_GT(frames, 0);
}

TEST(BlockStream, EmptyAudioFrameKeepsTheFrameInProgress) {
  const Bytes v = VideoStream(6, 300, 1);
  Stream with, without;
  for (Stream* s : {&with, &without}) {
    s->Restart();
    s->Block(1, Bytes(v.begin(), v.begin() + 1024));
    if (s == &with) s->w.Audio(14, 8, {});
    s->Block(2, Bytes(v.begin() + 1024, v.end()));
    s->w.Raw({0, 0, 1, 0xF2});
  }
  EXPECT_EQ(fsxtest::Diff(Demux(without.w.bytes(), fsxtest::Whole()), Demux(with.w.bytes(), fsxtest::Whole())), "");
}

// Through the public interface: detection picks the demuxer from a valid
// block header.
TEST(BlockStream, StreamThroughTheInterface) {
  Stream s;
  s.Restart();
  s.Video(VideoStream(8, 300, 1), 1);
  s.Audio(14, 8, fsxtest::PayloadBytes(100, 3));
  s.Video(VideoStream(4, 300, 11), 4);
  s.w.Raw({0, 0, 1, 0xF2});
  const auto direct = Demux(s.w.bytes(), fsxtest::Whole());
  std::vector<ChunkPlan> plans = {fsxtest::Whole(), fsxtest::Fixed(4096), fsxtest::Fixed(100)};
  for (size_t k : {40, 1040, 1041, 1043, 1044, 2080}) plans.push_back(fsxtest::SplitAt(k));
  for (const auto& plan : plans) {
    const auto got = fsxtest::Feed(s.w.bytes(), plan);
    ASSERT_EQ(got.size(), direct.size()) << plan.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].frame, direct[i].frame) << plan.name << " frame " << i;
      EXPECT_EQ(got[i].payload, direct[i].payload) << plan.name << " frame " << i;
    }
  }
}

// A key picture whose start code is the second sync code of its block
// (each block's payload is one input to the picture cutter) begins at that code
// with StreamType 1; its header group belongs only to the frame before it.
// Through the interface, at every chunking and either way of taking frames.
TEST(BlockStream, KeyPictureAtABlocksSecondSyncCodeBeginsAtItsCode) {
  const Bytes key1 = Vop(300, 1), p1 = Vop(200, 2), p2 = Vop(98, 3), key2 = Vop(890, 4), p3 = Vop(500, 5);
  const Bytes block1 = BlockWriter::Padded(Cat({kGroup, key1, p1}));  // padded with 0xFF
  BlockWriter w;
  w.Block(1, block1);
  w.Block(2, Cat({p2, kGroup, key2}));  // 1024 bytes: the key picture fills the block
  w.Block(3, p3);
  w.Block(4, fsxtest::PayloadBytes(1024, 6));
  w.Raw({0, 0, 1, 0xF2});
  const Bytes& bytes = w.bytes();
  ASSERT_EQ(p2.size() + kGroup.size() + key2.size(), BlockWriter::kPayload);
  std::vector<ChunkPlan> plans = {fsxtest::Whole(), fsxtest::AfterFirst(64, fsxtest::Fixed(1)),
                                  fsxtest::AfterFirst(64, fsxtest::Fixed(7)),
                                  fsxtest::AfterFirst(64, fsxtest::Random(3, 300))};
  for (size_t k = 64; k < bytes.size(); k += 97) plans.push_back(fsxtest::SplitAt(k));
  for (const fsxtest::Take take : {fsxtest::Take::Any, fsxtest::Take::VideoThenAudio}) {
    for (const ChunkPlan& plan : plans) {
      SCOPED_TRACE(plan.name);
      std::vector<Frame> video;
      for (const Frame& f : fsxtest::Feed(bytes, plan, {.take = take}))
        if (f.info.MediaType == FSX_MEDIA_VIDEO) video.push_back(f);
      ASSERT_EQ(video.size(), 4u);
      EXPECT_EQ(video[0].payload, Cat({kGroup, key1}));
      EXPECT_EQ(video[0].info.SubType, 0u);
      EXPECT_EQ(video[0].info.StreamType, 0u);
      EXPECT_EQ(video[1].payload, Bytes(block1.begin() + static_cast<long>(kGroup.size() + key1.size()), block1.end()));
      EXPECT_EQ(video[2].payload, Cat({p2, kGroup}));  // 130 bytes
      EXPECT_EQ(video[3].info.SubType, 0u);
      EXPECT_EQ(video[3].info.StreamType, 1u);
      EXPECT_EQ(video[3].info.PayloadLength, 894u);
      EXPECT_EQ(video[3].payload, key2);
    }
  }
}

// A video stream of several MiB, the payload of every picture frame but
// the last (from its header group, or its start code, to the next picture)
// and where the last frame starts.
struct LargeVideo {
  Bytes stream;
  std::vector<Bytes> payloads;
  size_t lastStart = 0;
};
LargeVideo MakeLargeVideo(int pictures, size_t size) {
  LargeVideo v;
  std::vector<size_t> starts, codes;
  for (int i = 0; i < pictures; ++i) {
    starts.push_back(v.stream.size());
    if (i % 4 == 0) v.stream.insert(v.stream.end(), kGroup.begin(), kGroup.end());
    codes.push_back(v.stream.size());
    if (i % 4 != 0) starts.back() = codes.back();
    const Bytes vop = Vop(size + static_cast<size_t>(i * 37 % 200), 500 + static_cast<uint32_t>(i));
    v.stream.insert(v.stream.end(), vop.begin(), vop.end());
  }
  for (int i = 0; i + 1 < pictures; ++i)
    v.payloads.emplace_back(v.stream.begin() + static_cast<long>(starts[i]),
                            v.stream.begin() + static_cast<long>(codes[i + 1]));
  v.lastStart = starts.back();
  return v;
}

// The frames one input (or a whole file) closes may fill more than the
// picture cutter's first buffer: none is lost, whatever the split.
TEST(BlockStream, LargeInputsKeepEveryPicture) {
  const LargeVideo v = MakeLargeVideo(1200, 3800);  // about 4.6 MiB
  BlockWriter w;
  w.Video(v.stream, 1);
  const Bytes& bytes = w.bytes();
  ASSERT_GT(v.stream.size(), 4 * size_t{BlockStreamDemuxer::kSubCapacity});
  auto check = [&](const std::vector<Frame>& got, size_t expected, const std::string& name) {
    ASSERT_EQ(got.size(), expected) << name;
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].info.MediaType, FSX_MEDIA_VIDEO) << name << " frame " << i;
      ASSERT_EQ(got[i].info.ErrorFlags, 0u) << name << " frame " << i;
      if (i < v.payloads.size()) {
        ASSERT_EQ(got[i].payload, v.payloads[i]) << name << " frame " << i;
      }
    }
  };
  const auto file = DemuxFile(bytes);
  check(file, v.payloads.size() + 1, "as a file");
  // The last frame runs to the end of the data (the last block's filler).
  const Bytes last(v.stream.begin() + static_cast<long>(v.lastStart), v.stream.end());
  ASSERT_GE(file.back().payload.size(), last.size());
  EXPECT_TRUE(std::equal(last.begin(), last.end(), file.back().payload.begin()));
  for (const ChunkPlan& plan : {fsxtest::Whole(), fsxtest::Fixed(4096), fsxtest::Fixed(1039), fsxtest::Fixed(1500007),
                                fsxtest::Random(11, 300000)})
    check(Demux(bytes, plan), v.payloads.size(), plan.name);
}

// The grown buffer serves the inputs after it: once the frames are taken it
// is compacted, so equal inputs do not grow it again.
TEST(BlockStream, GrownBufferIsReused) {
  const LargeVideo v = MakeLargeVideo(600, 3800);
  std::vector<uint8_t> buffer(kCapacity + 4);
  BlockStreamDemuxer d(buffer.data(), kCapacity);
  uint32_t number = 1, grown = 0;
  for (int round = 0; round < 4; ++round) {
    BlockWriter w;
    number = w.Video(v.stream, number);  // the stream goes on
    ASSERT_EQ(d.Input(w.bytes().data(), static_cast<uint32_t>(w.size())), static_cast<int>(w.size()));
    size_t frames = 0;
    while (d.NextAny()) ++frames;
    EXPECT_EQ(frames, round == 0 ? v.payloads.size() : v.payloads.size() + 1) << round;
    if (round == 0) grown = d.Cutter().Capacity();
    EXPECT_EQ(d.Cutter().Capacity(), grown) << round;
  }
  EXPECT_GT(grown, BlockStreamDemuxer::kSubCapacity);
}

}  // namespace
