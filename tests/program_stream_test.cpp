// The program stream demuxer: packs, PES packets and the gathered video
// payloads, at every chunking.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "formats/ProgramStreamDemuxer.h"
#include "support/DirectFeed.h"
#include "support/PsWriter.h"

namespace {

using fsx::ProgramStreamDemuxer;
using fsxtest::Bytes;
using fsxtest::PsWriter;

std::unique_ptr<fsx::Demuxer> MakePs(uint8_t* b, uint32_t c) { return std::make_unique<ProgramStreamDemuxer>(b, c); }

std::vector<fsxtest::Frame> FeedPs(const Bytes& s, const fsxtest::ChunkPlan& plan, uint32_t capacity = 1u << 20) {
  return fsxtest::FeedDirect(MakePs, s, plan, capacity);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// An MPEG-4 picture start and filler: the payload of one video packet.
Bytes Picture(size_t n, uint8_t seed) { return Cat({{0x00, 0x00, 0x01, 0xB6}, PsWriter::Filler(n, seed)}); }

struct Sample {
  Bytes stream;
  std::vector<size_t> packs;  // offsets of the pack start codes
};

// Packs of every kind: video with a system header, video, audio followed by
// video in the same pack, private data, an empty pack before video, video
// followed by padding, and a last pack that ends nothing. (packs: the pack
// start codes, and the video packet after the audio one.)
Sample MakeSample() {
  PsWriter w;
  Sample s;
  auto pack = [&](bool sys = false) {
    s.packs.push_back(w.Size());
    w.Pack(sys);
  };
  pack(true);
  w.Pes(0xE0, Picture(40, 1), 3600);
  pack();
  w.Pes(0xE0, Picture(300, 2), 7200);
  w.Pes(0xE0, PsWriter::Filler(50, 3));  // a second packet of the same frame
  pack();
  w.Pes(0xC0, PsWriter::Filler(100, 4), 7200);
  s.packs.push_back(w.Size());  // a video frame begins at the video packet after it
  w.Pes(0xE0, Picture(20, 5));
  pack();
  w.Pes(0xBD, PsWriter::Filler(30, 6));
  pack();  // empty
  pack();
  w.Pes(0xE0, Picture(60, 7), 10800);
  pack();
  w.Pes(0xE0, Picture(25, 8), 14400);
  w.Pes(0xBE, PsWriter::Filler(12, 9));  // padding
  pack();
  s.stream = w.Data();
  return s;
}

TEST(ProgramStream, FramesOfEveryKind) {
  const Sample s = MakeSample();
  const auto frames = FeedPs(s.stream, fsxtest::Whole());
  auto at = [&](size_t pack) { return s.packs[pack]; };
  auto bytes = [&](size_t a, size_t b) { return Bytes(s.stream.begin() + a, s.stream.begin() + b); };

  EXPECT_EQ(fsxtest::DamagedBytes(frames), 0u);
  const auto good = fsxtest::Good(frames);
  ASSERT_EQ(good.size(), 7u);
  // Video with a system header: a key frame of one pack.
  EXPECT_EQ(good[0].info.MediaType, 1u);
  EXPECT_EQ(good[0].info.SubType, 0u);
  EXPECT_EQ(good[0].frame, bytes(at(0), at(1)));
  EXPECT_EQ(good[0].payload, Picture(40, 1));
  EXPECT_EQ(good[0].info.StreamType, 7u);
  EXPECT_EQ(good[0].info.ScanMode, 2u);
  EXPECT_EQ(good[0].info.ErrorFlags, 0u);
  // Both video packets of the second pack are gathered.
  EXPECT_EQ(good[1].info.SubType, 1u);
  EXPECT_EQ(good[1].payload, Cat({Picture(300, 2), PsWriter::Filler(50, 3)}));
  // Audio: the pack up to the end of its first packet.
  EXPECT_EQ(good[2].info.MediaType, 2u);
  EXPECT_EQ(good[2].info.Codec, 21u);
  EXPECT_EQ(good[2].info.SampleRate, 8000u);
  EXPECT_EQ(good[2].info.BitsPerSample, 16u);
  EXPECT_EQ(good[2].info.Channels, 1u);
  EXPECT_EQ(good[2].payload, PsWriter::Filler(100, 4));
  EXPECT_EQ(good[2].frame.size(), 14u + 9 + 5 + 100);
  // The video packet after it begins a video frame of its own, up to the
  // next pack.
  EXPECT_EQ(good[3].info.MediaType, 1u);
  EXPECT_EQ(good[3].info.SubType, 1u);
  EXPECT_EQ(good[3].frame, bytes(at(3), at(4)));
  EXPECT_EQ(good[3].payload, Picture(20, 5));
  EXPECT_EQ(good[3].info.ErrorFlags, 0u);
  // Private stream 1: a data frame whose payload starts 18 bytes in.
  EXPECT_EQ(good[4].info.MediaType, 3u);
  EXPECT_EQ(good[4].info.SubType, 11u);
  EXPECT_EQ(good[4].frame, bytes(at(4), at(5)));
  EXPECT_EQ(good[4].payload, bytes(at(4) + 18, at(5)));
  // An empty pack opens the frame that ends after the next video packet.
  EXPECT_EQ(good[5].frame, bytes(at(5), at(7)));
  EXPECT_EQ(good[5].payload, Picture(60, 7));
  // Padding after a video packet is no damage.
  EXPECT_EQ(good[6].payload, Picture(25, 8));
  EXPECT_EQ(good[6].info.ErrorFlags, 0u);
}

TEST(ProgramStream, SameFramesAtEveryChunking) {
  const Sample s = MakeSample();
  // Noise between packs and inside the stream's first bytes.
  Bytes noisy = Cat({PsWriter::Filler(37, 10), s.stream});
  noisy.insert(noisy.begin() + 37 + static_cast<long>(s.packs[3]), {0x00, 0x00, 0x01, 0x42, 0x99});
  for (const Bytes* stream : std::initializer_list<const Bytes*>{&s.stream, &noisy}) {
    // Damaged data is reported piece by piece: its total counts.
    const auto whole = FeedPs(*stream, fsxtest::Whole(), 65536);
    auto same = [&](const fsxtest::ChunkPlan& plan) {
      const auto got = FeedPs(*stream, plan, 65536);
      EXPECT_EQ(fsxtest::DamagedBytes(whole), fsxtest::DamagedBytes(got)) << plan.name;
      return fsxtest::Diff(fsxtest::Good(whole), fsxtest::Good(got));
    };
    for (const auto& plan : fsxtest::StandardPlans()) EXPECT_EQ(same(plan), "") << plan.name;
    if (stream != &s.stream) continue;
    for (size_t k = 1; k < stream->size(); ++k) ASSERT_EQ(same(fsxtest::SplitAt(k)), "") << "split at " << k;
  }
}

TEST(ProgramStream, PayloadLargerThanTheWorkAreaIsCutWithTheDamageFlag) {
  PsWriter w;
  w.Pack(true);
  Bytes all;
  for (int i = 0; i < 26; ++i) {
    Bytes p = PsWriter::Filler(65000, static_cast<uint8_t>(i));
    w.Pes(0xE0, p);
    all.insert(all.end(), p.begin(), p.end());
  }
  w.Pack();
  for (const auto& plan : {fsxtest::Whole(), fsxtest::Fixed(100000)}) {
    const auto frames = FeedPs(w.Data(), plan, 4u << 20);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].info.PayloadLength, ProgramStreamDemuxer::kWorkAreaSize);
    EXPECT_NE(frames[0].info.ErrorFlags & FSX_ERR_MALFORMED, 0u);
    EXPECT_TRUE(std::equal(frames[0].payload.begin(), frames[0].payload.end(), all.begin()));
  }
}

TEST(ProgramStream, DamagedPacketsInsideAFrame) {
  struct Case {
    const char* name;
    Bytes packet;
    Bytes gathered;
    bool damaged;
  };
  const Bytes pic = Picture(30, 1);
  const std::vector<Case> cases = {
      {"header data longer than the packet", PsWriter().PesRaw(0xE0, 4, 0, 9, Bytes(4, 0x55)).Data(), {}, true},
      {"bytes that start no packet after a video packet",
       Cat({PsWriter().Pes(0xE0, pic).Data(), {0x00, 0x00, 0x02, 0xBD, 0x00, 0x02, 0x55, 0x55}}), pic, true},
      {"private stream 1 after a video packet is passed over",
       Cat({PsWriter().Pes(0xE0, pic).Data(), {0x00, 0x00, 0x01, 0xBD, 0x00, 0x02, 0x55, 0x55}}), pic, false},
      {"audio too short for its header after video",
       Cat({PsWriter().Pes(0xE0, pic).Data(), {0x00, 0x00, 0x01, 0xC0, 0x00, 0x00}}), pic, true},
      {"audio after video is not gathered",
       Cat({PsWriter().Pes(0xE0, pic).Data(), PsWriter().Pes(0xC0, Bytes(9, 0x55)).Data()}), pic, false},
  };
  for (const Case& c : cases) {
    PsWriter w;
    w.Pack(true).Raw(c.packet).Pack();
    std::vector<fsxtest::Frame> video;
    for (const auto& f : FeedPs(w.Data(), fsxtest::Whole()))
      if (f.info.MediaType == FSX_MEDIA_VIDEO) video.push_back(f);
    ASSERT_EQ(video.size(), 1u) << c.name;
    EXPECT_EQ(video[0].payload, c.gathered) << c.name;
    EXPECT_EQ((video[0].info.ErrorFlags & FSX_ERR_MALFORMED) != 0, c.damaged) << c.name;
  }
}

TEST(ProgramStream, TimeStampBytesCountOnlyWhenFlagged) {
  setenv("TZ", "UTC", 1);
  tzset();
  // No PTS flag, and bytes where a time stamp would stand that read as one.
  PsWriter w;
  w.Pack(true).PesRaw(0xE0, 3 + 5 + 8, 0x00, 5, Cat({{0x21, 0x00, 0x05, 0xBF, 0x21}, Picture(4, 1)})).Pack();
  const auto frames = FeedPs(w.Data(), fsxtest::Whole());
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].info.Timestamp, 1262304000);  // 2010-01-01 00:00:00
  EXPECT_EQ(frames[0].info.Year, 2010u);
  EXPECT_EQ(frames[0].info.FrameRate, 25u);
}

TEST(ProgramStream, TimesAdvanceByTheFrameRate) {
  setenv("TZ", "UTC", 1);
  tzset();
  PsWriter w;
  for (int i = 0; i < 50; ++i) w.Pack(i == 0).Pes(0xE0, Picture(10, static_cast<uint8_t>(i)));
  w.Pack();
  const auto frames = FeedPs(w.Data(), fsxtest::Whole());
  ASSERT_EQ(frames.size(), 50u);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].info.FrameRate, 25u);
    EXPECT_EQ(frames[i].info.Timestamp, 1262304000 + static_cast<int32_t>((i + 1) / 25)) << i;
  }
}

TEST(ProgramStream, FrameTakenWithoutGatheringHasNoPayload) {
  const Sample s = MakeSample();
  std::vector<uint8_t> buffer((1u << 20) + 4);
  ProgramStreamDemuxer d(buffer.data(), 1u << 20);
  d.Input(s.stream.data(), static_cast<uint32_t>(s.stream.size()));
  FSX_FrameInfo* f = d.NextVideo();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->ErrorFlags, FSX_ERR_NO_PAYLOAD);
  EXPECT_EQ(f->Payload, nullptr);
  FSX_FrameInfo* a = d.NextAudio();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->StreamType, 0u);
}

TEST(ProgramStream, WholeFileEndsTheLastFrame) {
  PsWriter w;
  w.Pack(true).Pes(0xE0, Picture(40, 1)).Pack().Pes(0xE0, Picture(50, 2));
  const auto frames = fsxtest::FeedDirect(MakePs, w.Data(), fsxtest::Whole(), 1u << 20, true);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].payload, Picture(50, 2));
  // Pushed as a stream, the last frame waits for the next pack.
  EXPECT_EQ(FeedPs(w.Data(), fsxtest::Whole()).size(), 1u);
}

}  // namespace

// A run of empty packs longer than the capacity before a video packet: the
// frame of every pack too far from the pack start code that ends the video
// is rejected, and the first pack within the capacity of it begins the
// frame, a key frame only when a system header lies inside the frame. The
// same at every split, which resumes the scans in the middle of the run.
TEST(ProgramStream, RunOfEmptyPacksLongerThanTheCapacity) {
  constexpr uint32_t kSmall = 512;
  for (size_t keyAt : {30u, 95u}) {
    SCOPED_TRACE(keyAt);
    PsWriter w;
    std::vector<size_t> packs;
    for (size_t k = 0; k < 100; ++k) {
      packs.push_back(w.Size());
      w.Pack(k == keyAt);
    }
    w.Pes(0xE0, Picture(40, 1), 3600);
    const size_t end = w.Size();
    w.Pack();
    w.Pes(0xE0, Picture(30, 2), 7200);
    w.Pack();
    const Bytes& stream = w.Data();
    size_t first = 0;
    while (end - packs[first] > kSmall - 1) ++first;

    const auto whole = fsxtest::Good(FeedPs(stream, fsxtest::Whole(), kSmall));
    ASSERT_EQ(whole.size(), 2u);
    const FSX_FrameInfo& f = whole[0].info;
    EXPECT_EQ(f.MediaType, FSX_MEDIA_VIDEO);
    EXPECT_EQ(f.FrameLength, end - packs[first]);
    EXPECT_EQ(whole[0].frame,
              Bytes(stream.begin() + static_cast<long>(packs[first]), stream.begin() + static_cast<long>(end)));
    EXPECT_EQ(f.SubType, keyAt >= first ? 0u : 1u);

    for (const auto& plan : fsxtest::StandardPlans())
      EXPECT_EQ(fsxtest::Diff(whole, fsxtest::Good(FeedPs(stream, plan, kSmall))), "") << plan.name;
    for (size_t k = 1; k < stream.size(); k += 3)
      ASSERT_EQ(fsxtest::Diff(whole, fsxtest::Good(FeedPs(stream, fsxtest::SplitAt(k), kSmall))), "")
          << "split at " << k;
  }
}
