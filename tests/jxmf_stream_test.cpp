// JXMF streams: frames around damage, sequence continuity and cadence, at
// every chunking, streamed and parsed as a file.
#include <gtest/gtest.h>

#include "support/Chunking.h"
#include "support/JxmfWriter.h"

namespace jx = fsxtest::jxmf;
using fsxtest::Bytes;
using fsxtest::Frame;

namespace {

// The sequence number, cut to its low byte, is also the second argument of Payload, so Key(1) and
// Key(3) ask for different fill and a mix-up between them can show in a payload comparison.
jx::Frame Key(uint32_t seq, size_t payload = 200) {
  return jx::Frame(jx::kKey)
      .Sequence(seq)
      .Size80(0, 704, 576)
      .Codec81(8, 25)
      .Check88(jx::Check::Crc32)
      .Payload(payload, static_cast<uint8_t>(seq));
}
// The fill argument is shifted by 100, so Key(3) and P(3) share a sequence number but pass 3 and
// 103. Unlike Key, no size or codec record is added, so a codec reported for this frame cannot
// come from the frame itself.
jx::Frame P(uint32_t seq, size_t payload = 120) {
  return jx::Frame(jx::kPredicted)
      .Sequence(seq)
      .Check88(jx::Check::WordSum)
      .Payload(payload, static_cast<uint8_t>(seq + 100));
}

// The frames of every chunking agree with one whole push and with a file
// parse (apart from damage the stream still carries at its end).
std::vector<Frame> Agreed(const Bytes& b) {
  // The single whole push is the reference for all the comparisons below, and its complete list,
  // damaged records included, is what the caller gets back.
  auto whole = jx::FeedDemuxer(b, fsxtest::Whole());
  auto good = fsxtest::Good(whole);
  for (const auto& plan : fsxtest::StandardPlans()) {
    auto got = jx::FeedDemuxer(b, plan);
    EXPECT_EQ(fsxtest::Diff(good, fsxtest::Good(got)), "") << plan.name;
    // Only the total of damaged bytes has to match, so a skip may be reported in differently sized
    // records when the chunking changes.
    EXPECT_EQ(fsxtest::DamagedBytes(whole), fsxtest::DamagedBytes(got)) << plan.name;
  }
  // Trying each split point parses the whole stream once per byte, so the work grows with the
  // square of the size. Longer streams rely on the standard plans alone.
  if (b.size() <= 1200) {
    for (size_t k = 1; k < b.size(); ++k)
      EXPECT_EQ(fsxtest::Diff(good, fsxtest::Good(jx::FeedDemuxer(b, fsxtest::SplitAt(k)))), "") << "split " << k;
  }
  // Only good frames are compared here: at the end of a file, left-over bytes become a damaged
  // record, while a stream goes on waiting for more, so the damage totals may differ.
  EXPECT_EQ(fsxtest::Diff(good, fsxtest::Good(jx::FeedDemuxer(b, fsxtest::Whole(), 0x180000, true))), "")
      << "whole file";
  // Through the handle: detection needs the first piece to show the magic.
  EXPECT_EQ(fsxtest::Diff(good, fsxtest::Good(fsxtest::ParseFileFrames(b))), "") << "parse file";
  for (const auto& plan : {fsxtest::Whole(), fsxtest::Fixed(4096)})
    EXPECT_EQ(fsxtest::Diff(good, fsxtest::Good(fsxtest::Feed(b, plan))), "") << "handle, " << plan.name;
  return whole;
}

// What one frame of a case must be. A damaged-data record counts the bytes
// skipped and the sync mark that ended the skip.
struct Want {
  uint32_t media;
  // Compared for equality, so 0 demands a frame without a single error flag. FSX_ERR_LENGTH and
  // FSX_ERR_NO_PAYLOAD also turn off the payload comparison and demand zero lengths instead.
  uint32_t flags;
  Bytes payload;  // exact payload bytes (checked when the frame has a payload)
};

struct StreamCase {
  const char* name;
  Bytes bytes;
  std::vector<Want> want;  // the frames that are not damaged data, in order
  uint64_t damaged;        // bytes reported as damaged data
};

// Cuts the expected payload out of the built frame: from the payload offset up to the 8 trailer
// bytes at the end. The frame must therefore have been built with its trailer in place.
Bytes PayloadBytes(const jx::Frame& f) {
  Bytes b = f.Build();
  size_t at = f.PayloadOffset();
  return Bytes(b.begin() + static_cast<long>(at), b.end() - 8);
}

}  // namespace

// Each case puts one kind of damage between intact frames numbered 1 to 4. Those must all come out
// unflagged, so the damage may neither swallow a neighbour nor disturb the sequence reference.
TEST(JxmfStream, FramesAroundDamage) {
  const jx::Frame k1 = Key(1), p2 = P(2), k3 = Key(3), p4 = P(4);
  const Bytes good = jx::Join({k1.Build(), p2.Build()});
  const Bytes tail = jx::Join({k3.Build(), p4.Build()});
  const Bytes garbage = jx::Pattern(37, 3);
  // A frame whose header fails its checksum, with a good frame inside it.
  Bytes inner = P(3).Build();
  // The payload is itself a complete frame, which is found only if the search resumes inside the
  // rejected frame instead of jumping over its declared length. The rejected number 8 must not
  // become the reference, or the inner frame 3 would be flagged.
  Bytes badSum = jx::Frame(jx::kKey).Sequence(8).Payload(inner).BadHeaderSum().Build();
  Bytes tooLarge = jx::Frame(jx::kKey).Payload(50).DeclaredLength(0x7FFFFFFF).Build();
  // A declared length of exactly 0x180000, the capacity also passed in Agreed, is already too
  // much: the frame is given up just like the one declaring 0x7FFFFFFF.
  Bytes capacity = jx::Frame(jx::kKey).Payload(50).DeclaredLength(0x180000).Build();
  Bytes tooShort = jx::Frame(jx::kKey).Size80(0, 704, 576).Payload(50).DeclaredLength(20).Build();
  // A length of 35 gets past the bare header minimum that 20 fails, but leaves no room for the
  // size record and the trailer as well.
  Bytes shortForRecords = jx::Frame(jx::kKey).Size80(0, 704, 576).Payload(50).DeclaredLength(35).Build();
  Bytes badPicture = jx::Frame(jx::kAux, 6).Picture("JPEG", jx::Pattern(80, 4)).PictureLengthDelta(3).Build();
  Bytes hugePicture = jx::Frame(jx::kAux, 6).Picture("JPEG", jx::Pattern(80, 4)).PictureLengthDelta(1 << 30).Build();
  const auto w = [](const jx::Frame& f, uint32_t media = 1) { return Want{media, 0, PayloadBytes(f)}; };
  const Want k1w = w(k1), p2w = w(p2), k3w = w(k3), p4w = w(p4);
  // A rejected length still yields one record, with media type 0 and no bytes, ahead of the
  // damaged data that follows it.
  const Want given_up{0, FSX_ERR_LENGTH, {}};

  // Damage totals count the skipped bytes plus the 4-byte mark ending the skip: 37 bytes of
  // garbage give 41. After a given-up frame the skip starts behind its own mark, so losing 4 and
  // gaining 4 leaves exactly the frame's size. The picture cases have no given-up record and count
  // their own mark too, hence size + 4. For the bad checksum, two skips end at a mark, which gives
  // size - inner + 4. Behind the lone magic the next mark follows at once, so nothing is skipped
  // and the total is 0.
  const std::vector<StreamCase> cases = {
      {"clean", jx::Join({good, tail}), {k1w, p2w, k3w, p4w}, 0},
      {"garbage before and between", jx::Join({garbage, good, garbage, tail}), {k1w, p2w, k3w, p4w}, 2 * (37 + 4)},
      {"header checksum wrong: no payload, the frame inside is found",
       jx::Join({good, badSum, tail}),
       {k1w, p2w, {0, FSX_ERR_NO_PAYLOAD, {}}, w(P(3)), k3w, p4w},
       badSum.size() - inner.size() + 4},
      {"length far beyond the buffer",
       jx::Join({good, tooLarge, tail}),
       {k1w, p2w, given_up, k3w, p4w},
       tooLarge.size()},
      {"length equal to the buffer", jx::Join({good, capacity, tail}), {k1w, p2w, given_up, k3w, p4w}, capacity.size()},
      {"length shorter than a header",
       jx::Join({good, tooShort, tail}),
       {k1w, p2w, given_up, k3w, p4w},
       tooShort.size()},
      {"length shorter than header, records and trailer",
       jx::Join({good, shortForRecords, tail}),
       {k1w, p2w, given_up, k3w, p4w},
       shortForRecords.size()},
      {"picture length contradicts the frame",
       jx::Join({good, badPicture, tail}),
       {k1w, p2w, k3w, p4w},
       badPicture.size() + 4},
      {"picture length far beyond the frame",
       jx::Join({good, hugePicture, tail}),
       {k1w, p2w, k3w, p4w},
       hugePicture.size() + 4},
      {"a lone magic: its header is the next frame's, which fails the sum",
       jx::Join({good, {'J', 'X', 'M', 'F'}, tail}),
       {k1w, p2w, {0, FSX_ERR_NO_PAYLOAD, {}}, k3w, p4w},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto frames = Agreed(c.bytes);
    auto g = fsxtest::Good(frames);
    // This has to be an assertion, because the loop below indexes both lists by the same position.
    ASSERT_EQ(g.size(), c.want.size());
    for (size_t i = 0; i < g.size(); ++i) {
      EXPECT_EQ(g[i].info.MediaType, c.want[i].media) << i;
      EXPECT_EQ(g[i].info.ErrorFlags, c.want[i].flags) << i;
      if (c.want[i].flags == FSX_ERR_LENGTH || c.want[i].flags == FSX_ERR_NO_PAYLOAD) {
        EXPECT_EQ(g[i].info.FrameLength, 0u) << i;
        EXPECT_EQ(g[i].info.PayloadLength, 0u) << i;
      } else {
        EXPECT_EQ(g[i].payload, c.want[i].payload) << i;
      }
    }
    EXPECT_EQ(fsxtest::DamagedBytes(frames), c.damaged);
  }
}

TEST(JxmfStream, TruncatedEnd) {
  const Bytes whole = jx::Join({Key(1).Build(), P(2).Build()});
  // Cutting 30 bytes removes the 8-byte trailer and the last 22 of the 120 payload bytes, so the
  // second frame's header is intact but its declared length runs past the end.
  const Bytes cut(whole.begin(), whole.end() - 30);
  // A file ends the stream: the cut frame is reported as damaged data.
  auto parsed = fsxtest::ParseFileFrames(cut);
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[1].info.ErrorFlags, FSX_ERR_SKIPPED | FSX_ERR_LENGTH);
  // The damaged record must start at the cut frame's own magic, which lies right behind the first
  // frame, and keep everything up to the end.
  EXPECT_EQ(parsed[1].frame, Bytes(cut.begin() + static_cast<long>(Key(1).Build().size()), cut.end()));
  // A stream waits for the rest of it.
  for (const auto& plan : fsxtest::StandardPlans()) EXPECT_EQ(jx::FeedDemuxer(cut, plan).size(), 1u) << plan.name;
}

TEST(JxmfStream, SequenceContinuity) {
  struct Row {
    const char* name;
    std::vector<std::pair<uint8_t, uint32_t>> frames;  // type, sequence number
    std::vector<uint32_t> flags;
  };
  const uint8_t K = jx::kKey, Pf = jx::kPredicted, B = jx::kBiPredicted;
  // A number may repeat or rise by one. In the backwards row, 5 after 7 is flagged but 6 after it
  // is not, so a flagged frame still becomes the new reference. Key frame 3 after 10 is accepted
  // and sets the reference, which makes the following 5 a gap. The wrap row needs unsigned 32-bit
  // arithmetic, where 0xFFFFFFFF + 1 is 0.
  const Row rows[] = {
      {"equal or one up", {{Pf, 5}, {Pf, 6}, {Pf, 6}, {B, 7}}, {0, 0, 0, 0}},
      {"gap", {{Pf, 5}, {Pf, 7}}, {0, FSX_ERR_SEQUENCE}},
      {"backwards", {{Pf, 7}, {Pf, 5}, {Pf, 6}}, {0, FSX_ERR_SEQUENCE, 0}},
      {"key frames set the reference, never flagged",
       {{Pf, 1}, {K, 9}, {Pf, 10}, {K, 3}, {Pf, 5}},
       {0, 0, 0, 0, FSX_ERR_SEQUENCE}},
      {"wrap to zero", {{Pf, 0xFFFFFFFFu}, {Pf, 0}}, {0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<Bytes> parts;
    for (auto [type, seq] : r.frames) parts.push_back(jx::Frame(type).Sequence(seq).Payload(30).Build());
    auto g = fsxtest::Good(Agreed(jx::Join(parts)));
    ASSERT_EQ(g.size(), r.flags.size());
    for (size_t i = 0; i < g.size(); ++i) EXPECT_EQ(g[i].info.ErrorFlags, r.flags[i]) << i;
  }
}

// Both reset modes run on the same handle, one after the other. Without the reset, 9 after 5 would
// be a gap and carry FSX_ERR_SEQUENCE.
TEST(JxmfStream, ResetForgetsTheSequenceReference) {
  FSX_HANDLE h = nullptr;
  ASSERT_EQ(FSX_CreateStream(0, &h), 0);
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    Bytes a = P(5).Build(), b = P(9).Build();
    ASSERT_EQ(FSX_InputData(h, a.data(), static_cast<int32_t>(a.size())), static_cast<int32_t>(a.size()));
    FSX_Reset(h, mode);
    ASSERT_EQ(FSX_InputData(h, b.data(), static_cast<int32_t>(b.size())), static_cast<int32_t>(b.size()));
    FSX_FrameInfo f;
    ASSERT_EQ(FSX_GetNextFrame(h, &f), 0);
    // Frame 5 was fed but not taken, so getting 9 first also shows that the reset discards what
    // was waiting.
    EXPECT_EQ(f.FrameNumber, 9u);
    EXPECT_EQ(f.ErrorFlags, 0u);
  }
  FSX_Destroy(h);
}

TEST(JxmfStream, CadenceOfTypeFbFrames) {
  struct Row {
    uint8_t rate;
    uint8_t reported;
  };
  for (Row r : {Row{12, 12}, Row{0, 25}}) {
    SCOPED_TRACE(int(r.rate));
    std::vector<Bytes> parts;
    // Two full periods and three frames more: rate 12 gives 51 frames with subtype 0 at 0, 24 and
    // 48, and rate 0, reported as 25, gives 103 with subtype 0 at 0, 50 and 100.
    const int n = 2 * r.reported * 2 + 3;
    for (int i = 0; i < n; ++i)
      parts.push_back(jx::Frame(jx::kCadenceKey).Size80(0, 704, 576).Codec81(8, r.rate).Payload(16).Build());
    // A size change starts the count again.
    for (int i = 0; i < 3; ++i)
      parts.push_back(jx::Frame(jx::kCadenceKey).Size80(0, 352, 288).Codec81(8, r.rate).Payload(16).Build());
    auto g = fsxtest::Good(Agreed(jx::Join(parts)));
    ASSERT_EQ(g.size(), static_cast<size_t>(n + 3));
    for (int i = 0; i < n + 3; ++i) {
      // The count restarts at the first frame of the new size. Had it run on, frame 51 at rate 12
      // would be 51 % 24 = 3 and get subtype 1 instead of 0.
      int k = i < n ? i : i - n;
      EXPECT_EQ(g[i].info.SubType, k % (2 * r.reported) == 0 ? 0u : 1u) << i;
      EXPECT_EQ(g[i].info.FrameRate, r.reported);
      EXPECT_EQ(g[i].info.Codec, 3u);
    }
  }
}

TEST(JxmfStream, PredictedFramesTakeTheLastKeyFramesCodec) {
  Bytes b = jx::Join({P(1).Build(), Key(2).Build(), P(3).Build(),
                      jx::Frame(jx::kKey).Sequence(4).Codec81(1, 25).Build(), P(5).Build()});
  auto g = fsxtest::Good(Agreed(b));
  ASSERT_EQ(g.size(), 5u);
  // The first predicted frame has no key frame before it and reports 5. Codec value 8 in Key(2) is
  // reported as 4 and carried to the frame after it, until the key frame with value 1 replaces it.
  const uint32_t want[] = {5, 4, 4, 1, 1};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(g[i].info.Codec, want[i]) << i;
}

TEST(JxmfStream, RecordingComesOutFrameForFrame) {
  const Bytes rec = jx::Recording(6);
  auto frames = Agreed(rec);
  EXPECT_EQ(fsxtest::DamagedBytes(frames), 0u);
  // The recording holds five frames for each of the 6 units asked for. The unfiltered list is
  // counted, so a damaged record would fail here too.
  ASSERT_EQ(frames.size(), 6u * 5);
  size_t at = 0;
  for (const auto& f : frames) {
    EXPECT_EQ(f.info.ErrorFlags, 0u);
    EXPECT_EQ(f.frame,
              Bytes(rec.begin() + static_cast<long>(at), rec.begin() + static_cast<long>(at + f.frame.size())));
    at += f.frame.size();
  }
  // Each frame was compared at the running offset, so ending exactly at the recording's size
  // proves that no byte was lost, repeated or reordered between frames.
  EXPECT_EQ(at, rec.size());
  // Taken by queue: video first, then audio.
  auto byQueue = fsxtest::Feed(rec, fsxtest::Fixed(1000), {0, -1, fsxtest::Take::VideoThenAudio});
  // Only the number is compared, since taking video before audio changes the order of the frames.
  ASSERT_EQ(byQueue.size(), frames.size());
}

TEST(JxmfStream, SmallBufferGivesUpFramesItCannotHold) {
  // 70000 payload bytes cannot fit in the 65536-byte capacity passed below. The frame itself is
  // undamaged, so its size alone causes the rejection, and the small frame behind it must still be
  // found.
  const Bytes big = Key(1, 70000).Build();
  const Bytes small = P(2).Build();
  const Bytes b = jx::Join({big, small});
  for (const auto& plan : fsxtest::StandardPlans()) {
    auto g = fsxtest::Good(jx::FeedDemuxer(b, plan, 65536));
    ASSERT_EQ(g.size(), 2u) << plan.name;
    EXPECT_EQ(g[0].info.ErrorFlags, FSX_ERR_LENGTH) << plan.name;
    EXPECT_EQ(g[0].info.FrameLength, 0u);
    EXPECT_EQ(g[1].payload, PayloadBytes(P(2))) << plan.name;
  }
}
