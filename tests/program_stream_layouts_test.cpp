// The program stream demuxer on the layouts of ordinary muxers: many
// packets of any streams in one pack, stream ids other than 0xE0/0xC0,
// padding and private stream 2, the program end code and files joined end
// to end, and packs that continue a picture. Every case at every split.
#include <gtest/gtest.h>

#include "formats/ProgramStreamDemuxer.h"
#include "support/DirectFeed.h"
#include "support/JxnkWriter.h"
#include "support/PsWriter.h"

namespace {

using fsxtest::Bytes;
using fsxtest::Concat;
using fsxtest::Frame;
using fsxtest::PsWriter;

std::unique_ptr<fsx::Demuxer> MakePs(uint8_t* b, uint32_t c) {
  return std::make_unique<fsx::ProgramStreamDemuxer>(b, c);
}

const Bytes kEnd = {0x00, 0x00, 0x01, 0xB9};
Bytes Picture(size_t n, uint8_t seed) { return Concat({{0x00, 0x00, 0x01, 0xB6}, PsWriter::Filler(n, seed)}); }
Bytes Packet(uint8_t id, size_t n) {
  return PsWriter().PesRaw(id, static_cast<uint16_t>(n + 3), 0, 0, PsWriter::Filler(n, id)).Data();
}

// The frames of a stream pushed whole as a file (closed at the end of the
// data); the same pushed at every split point and at the standard plans
// (damaged data is reported piece by piece: its total counts; frames kept
// waiting for a pack start code that never comes are compared as the
// file's prefix).
std::vector<Frame> FramesAtEverySplit(const Bytes& s) {
  const auto file = fsxtest::FeedDirect(MakePs, s, fsxtest::Whole(), 1u << 20, true);
  const auto whole = fsxtest::FeedDirect(MakePs, s, fsxtest::Whole());
  const auto fileGood = fsxtest::Good(file), wholeGood = fsxtest::Good(whole);
  EXPECT_LE(wholeGood.size(), fileGood.size());
  EXPECT_EQ(fsxtest::Diff(
                std::vector<Frame>(fileGood.begin(),
                                   fileGood.begin() + static_cast<long>(std::min(wholeGood.size(), fileGood.size()))),
                wholeGood),
            "");
  auto same = [&](const fsxtest::ChunkPlan& plan) {
    const auto got = fsxtest::FeedDirect(MakePs, s, plan);
    std::string d = fsxtest::Diff(wholeGood, fsxtest::Good(got));
    if (fsxtest::DamagedBytes(got) != fsxtest::DamagedBytes(whole)) d += "damaged bytes differ";
    return d;
  };
  for (const auto& plan : fsxtest::StandardPlans()) EXPECT_EQ(same(plan), "") << plan.name;
  for (size_t k = 1; k < s.size(); ++k) {
    const std::string d = same(fsxtest::SplitAt(k));
    if (!d.empty()) {
      ADD_FAILURE() << "split at " << k << ":\n" << d;
      break;
    }
  }
  return file;
}

struct Streams {
  Bytes video, audio;
  std::string kinds;  // v (video), k (key video), a (audio), d (data), x (damaged data)
};
Streams Read(const std::vector<Frame>& frames) {
  Streams s;
  for (const Frame& f : frames) {
    if (f.damaged())
      s.kinds += 'x';
    else if (f.info.MediaType == FSX_MEDIA_AUDIO)
      s.kinds += 'a';
    else if (f.info.MediaType == FSX_MEDIA_AUX)
      s.kinds += 'd';
    else
      s.kinds += f.info.SubType == 0 ? 'k' : 'v';
    Bytes& to = f.info.MediaType == FSX_MEDIA_AUDIO ? s.audio : s.video;
    if (f.info.MediaType == FSX_MEDIA_AUDIO || f.info.MediaType == FSX_MEDIA_VIDEO)
      to.insert(to.end(), f.payload.begin(), f.payload.end());
  }
  return s;
}

uint32_t Flags(const std::vector<Frame>& frames) {
  uint32_t flags = 0;
  for (const Frame& f : frames) flags |= f.info.ErrorFlags;
  return flags;
}

// A muxer that packs tens of packets of both streams into one pack, with
// stream ids 0xE2 and 0xC1, a stream map, padding, private stream 2 and
// the packets of a second video and audio stream, which are not cut.
TEST(ProgramStreamLayouts, ManyPacketsOfAnyStreamsInOnePack) {
  const Bytes v[] = {Picture(300, 1), PsWriter::Filler(200, 2), Picture(150, 3), PsWriter::Filler(90, 4),
                     Picture(120, 5)};
  Bytes a[7];
  for (uint8_t k = 0; k < 7; ++k) a[k] = PsWriter::Filler(40 + 10 * k, static_cast<uint8_t>(20 + k));
  const Bytes psm = {0x00, 0x00, 0x01, 0xBC, 0x00, 0x06, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00};
  PsWriter w;
  w.Pack(true).Raw(psm).Pes(0xE2, v[0], 3000).Pes(0xC1, a[0], 3000).Raw(Packet(0xE0, 30)).Pes(0xC1, a[1]);
  w.Raw(Packet(0xC0, 25)).Pes(0xE2, v[1]).Raw(Packet(0xBE, 20)).Pes(0xC1, a[2]);
  w.Pack().Pes(0xC1, a[3]).Raw(Packet(0xBF, 12)).Pes(0xE2, v[2], 6000).Pes(0xC1, a[4]).Pes(0xE2, v[3]);
  w.Pack().Pes(0xC1, a[5]).Raw(Packet(0xBE, 16)).Pes(0xC1, a[6]);
  w.Pack().Pes(0xE2, v[4], 9000).Raw(kEnd);
  const auto frames = FramesAtEverySplit(w.Data());
  const Streams s = Read(frames);
  // Audio inside a video frame comes just before it; a pack an audio packet
  // opens gives its audio at once and a video frame from its first video
  // packet on.
  EXPECT_EQ(s.kinds, "aaakaavaav");
  EXPECT_EQ(s.video, Concat({v[0], v[1], v[2], v[3], v[4]}));
  EXPECT_EQ(s.audio, Concat({a[0], a[1], a[2], a[3], a[4], a[5], a[6]}));
  EXPECT_EQ(Flags(frames), 0u);
  // Time stamps of stream 0xE2 give the frame rate.
  for (const Frame& f : frames) {
    if (f.info.MediaType == FSX_MEDIA_VIDEO && f.info.SubType == 1) {
      EXPECT_EQ(f.info.FrameRate, 30u);
    }
  }
  // Every audio frame ends with its packet's payload.
  for (const Frame& f : frames) {
    if (f.info.MediaType == FSX_MEDIA_AUDIO) {
      EXPECT_TRUE(std::equal(f.payload.rbegin(), f.payload.rend(), f.frame.rbegin()));
    }
  }
}

// The program end closes the frame in progress, pushed in pieces too; a
// second recording after it is read as a new start with its own streams.
TEST(ProgramStreamLayouts, EndCodeClosesTheFrameAndJoinedFilesReadOn) {
  PsWriter w;
  w.Pack(true).Pes(0xE0, Picture(80, 1)).Pack().Pes(0xC0, PsWriter::Filler(50, 2)).Pack().Pes(0xE0, Picture(60, 3));
  w.Raw(kEnd);
  w.Pack(true).Pes(0xE3, Picture(70, 4)).Pes(0xC3, PsWriter::Filler(30, 5)).Pack().Pes(0xC3, PsWriter::Filler(20, 6));
  w.Raw(kEnd);
  const auto frames = FramesAtEverySplit(w.Data());
  const Streams s = Read(frames);
  EXPECT_EQ(s.kinds,
            "kavak"
            "a");
  EXPECT_EQ(s.video, Concat({Picture(80, 1), Picture(60, 3), Picture(70, 4)}));
  EXPECT_EQ(s.audio, Concat({PsWriter::Filler(50, 2), PsWriter::Filler(30, 5), PsWriter::Filler(20, 6)}));
  EXPECT_EQ(Flags(frames), 0u);
  // Pushed as a stream, nothing waits: the end codes closed every frame.
  EXPECT_EQ(fsxtest::FeedDirect(MakePs, w.Data(), fsxtest::Whole()).size(), frames.size());
}

// Padding and private stream 2 after an audio packet, a pack of padding
// only, and a pack that holds nothing before the end: no damage.
TEST(ProgramStreamLayouts, FillerIsNoDamage) {
  PsWriter w;
  w.Pack().Pes(0xC0, PsWriter::Filler(64, 1)).Raw(Packet(0xBE, 100));
  w.Pack().Raw(Packet(0xBE, 2000));
  w.Pack(true).Raw(Packet(0xBF, 40)).Raw(Packet(0xBF, 30));  // a navigation pack
  w.Pack().Pes(0xE0, Picture(50, 2)).Raw(Packet(0xBE, 10));
  w.Pack().Raw(Packet(0xBE, 10)).Raw(kEnd);
  const auto frames = FramesAtEverySplit(w.Data());
  const Streams s = Read(frames);
  EXPECT_EQ(s.kinds, "ak");
  EXPECT_EQ(s.video, Picture(50, 2));
  EXPECT_EQ(Flags(frames), 0u);
}

// A picture written over several packs: the packs after the first hold no
// picture or slice start code and continue it, with the stream's codec and
// no flag. A stream whose codec was never recognised keeps the flag, and
// MPEG-1/2 video (a group-of-pictures header) is no codec of this format.
TEST(ProgramStreamLayouts, PacksThatContinueAPicture) {
  struct Case {
    const char* name;
    Bytes first;     // the payload of the first pack
    uint32_t codec;  // of every frame
    bool flagged;    // 0x400 on every frame
  };
  const Bytes h264 =
      Concat({{0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x0A}, {0x00, 0x00, 0x01, 0x65}, PsWriter::Filler(60, 1)});
  const Bytes mpeg2 = Concat({{0x00, 0x00, 0x01, 0xB3, 0x0A, 0x00, 0x78, 0x13},
                              {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08},
                              {0x00, 0x00, 0x01, 0x00, 0x00, 0x0F},
                              {0x00, 0x00, 0x01, 0x01},
                              PsWriter::Filler(60, 2)});
  const Case cases[] = {
      {"MPEG-4", Picture(60, 3), 1, false},
      {"H.264", h264, 4, false},
      {"never recognised", PsWriter::Filler(60, 4), 1, true},
      {"MPEG-2", mpeg2, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PsWriter w;
    w.Pack(true)
        .Pes(0xE0, c.first)
        .Pack()
        .Pes(0xE0, PsWriter::Filler(500, 5))
        .Pack()
        .Pes(0xE0, PsWriter::Filler(80, 6));
    w.Raw(kEnd);
    const auto frames = FramesAtEverySplit(w.Data());
    ASSERT_EQ(frames.size(), 3u);
    for (const Frame& f : frames) {
      EXPECT_EQ(f.info.Codec, c.codec);
      EXPECT_EQ((f.info.ErrorFlags & FSX_ERR_CODEC) != 0, c.flagged);
      EXPECT_EQ(f.info.ErrorFlags & ~FSX_ERR_CODEC, 0u);
    }
  }
}

// Packets too short for their header, and a length that runs past the end
// of the data: no crash, nothing read beyond the bytes, the damage
// reported, the same at every split.
TEST(ProgramStreamLayouts, DamagedPacketsInThePackRest) {
  PsWriter w;
  w.Pack().Pes(0xC0, PsWriter::Filler(30, 1)).PesRaw(0xC0, 2, 0, 9, {}).Raw(Packet(0xBE, 5));
  w.Pack().Pes(0xE0, Picture(40, 3)).Pack();
  w.Pack().Pes(0xC0, PsWriter::Filler(30, 2)).Raw({0x00, 0x00, 0x01, 0xE0, 0xFF, 0xFF, 0x80, 0x00, 0x00});
  w.Raw(PsWriter::Filler(100, 4));
  const auto frames = FramesAtEverySplit(w.Data());
  const Streams s = Read(frames);
  EXPECT_EQ(s.kinds, "axvax");
  EXPECT_EQ(s.video, Picture(40, 3));
  EXPECT_EQ(s.audio, Concat({PsWriter::Filler(30, 1), PsWriter::Filler(30, 2)}));
}

// A packet header that does not hold together is no packet: it never hides
// the next pack start code. The frame it is in ends there, flagged, and the
// next pack is a frame of its own.
TEST(ProgramStreamLayouts, HeaderThatDoesNotHoldTogetherHidesNoPack) {
  struct Case {
    const char* name;
    Bytes bad;  // right before the next pack, inside the length it claims
  };
  const Case cases[] = {
      {"audio whose length bytes are the next pack's start code", {0x00, 0x00, 0x01, 0xC0}},
      {"audio whose header data is longer than the packet",
       Concat({{0x00, 0x00, 0x01, 0xC0, 0x00, 0x20, 0x80, 0x80, 0x40}, PsWriter::Filler(10, 7)})},
      {"another video stream's, the same", {0x00, 0x00, 0x01, 0xE1, 0x00, 0x10, 0x80, 0x00, 0x30, 0x55}},
      {"video whose header data is longer than the packet", {0x00, 0x00, 0x01, 0xE0, 0x00, 0x30, 0x80, 0x00, 0x40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PsWriter w;
    w.Pack(true).Pes(0xE0, Picture(80, 1)).Raw(c.bad);
    w.Pack().Pes(0xE0, Picture(60, 2)).Pack().Pes(0xC0, PsWriter::Filler(30, 3)).Raw(kEnd);
    const auto frames = FramesAtEverySplit(w.Data());
    const Streams s = Read(frames);
    EXPECT_EQ(s.kinds, "kva");
    EXPECT_EQ(s.video, Concat({Picture(80, 1), Picture(60, 2)}));
    EXPECT_EQ(s.audio, PsWriter::Filler(30, 3));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].info.ErrorFlags, FSX_ERR_MALFORMED);
    EXPECT_EQ(frames[1].info.ErrorFlags, 0u);
  }
}

// A file that ends in packs holding nothing of the streams cut (another
// stream's packet, padding, a pack header alone) ends clean; one that ends
// inside such a pack has its cut pack as the one damaged record, with the
// length bit.
TEST(ProgramStreamLayouts, LastPacksWithNothingOfTheStreamsCut) {
  struct Case {
    const char* name;
    Bytes last;
    bool cut;
  };
  const Bytes other = PsWriter().Pes(0xC1, PsWriter::Filler(40, 5)).Data();
  const Case cases[] = {
      {"padding", PsWriter().Pack().Raw(Packet(0xBE, 10)).Data(), false},
      {"another audio stream's packet", PsWriter().Pack().Raw(other).Data(), false},
      {"another video stream's packet and padding",
       PsWriter().Pack().Pes(0xE1, Picture(30, 6)).Raw(Packet(0xBE, 20)).Data(), false},
      {"a pack header alone", PsWriter().Pack().Data(), false},
      {"two such packs", PsWriter().Pack().Raw(other).Pack().Raw(Packet(0xBE, 10)).Data(), false},
      {"padding cut short", PsWriter().Pack().Raw(Packet(0xBE, 10)).Data(), true},
      {"a pack header cut short", PsWriter().Pack().Data(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PsWriter w;
    w.Pack(true).Pes(0xE0, Picture(80, 1)).Pes(0xC0, PsWriter::Filler(30, 2)).Pack().Pes(0xC0, PsWriter::Filler(20, 3));
    const size_t before = w.Size();
    w.Raw(c.last);
    Bytes bytes = w.Data();
    if (c.cut) bytes.resize(bytes.size() - 3);
    const auto frames = FramesAtEverySplit(bytes);
    const Streams s = Read(frames);
    EXPECT_EQ(s.kinds, c.cut ? "akax" : "aka");
    EXPECT_EQ(s.video, Picture(80, 1));
    EXPECT_EQ(s.audio, Concat({PsWriter::Filler(30, 2), PsWriter::Filler(20, 3)}));
    if (c.cut) {
      EXPECT_EQ(frames.back().info.ErrorFlags, FSX_ERR_SKIPPED | FSX_ERR_LENGTH);
      EXPECT_EQ(frames.back().info.FrameLength, bytes.size() - before);
    }
  }
}

// The video and audio streams are the first met (0xE0 and 0xC0 here), and
// stay so when a host drops the carried bytes and pushes from elsewhere in
// the file, here from a pack that opens with packets of 0xE1 and 0xC1.
TEST(ProgramStreamLayouts, TheStreamsCutStayAfterTheCarriedBytesAreDropped) {
  PsWriter w;
  w.Pack(true).Pes(0xE0, Picture(80, 1)).Pes(0xC0, PsWriter::Filler(30, 2)).Pes(0xE1, Picture(40, 3));
  const size_t seek = w.Size();
  w.Pack().Pes(0xE1, Picture(50, 4)).Pes(0xC1, PsWriter::Filler(25, 5)).Pes(0xE0, Picture(60, 6));
  w.Pes(0xC0, PsWriter::Filler(35, 7)).Pack().Pes(0xC1, PsWriter::Filler(15, 8)).Pes(0xC0, PsWriter::Filler(45, 9));
  w.Pack().Pes(0xE1, Picture(20, 10)).Pes(0xE0, Picture(70, 11)).Raw(kEnd);
  const Bytes& b = w.Data();
  for (const auto& plan : {fsxtest::Whole(), fsxtest::Fixed(7), fsxtest::Random(4, 100)}) {
    SCOPED_TRACE(plan.name);
    FSX_HANDLE h = nullptr;
    ASSERT_EQ(FSX_CreateStream(0, &h), 0);
    ASSERT_EQ(FSX_InputData(h, b.data(), static_cast<int32_t>(seek + 30)), static_cast<int>(seek + 30));
    fsxtest::TakeAll(h);
    ASSERT_EQ(FSX_ClearBuffer(h), 0);
    std::vector<Frame> frames;
    size_t at = seek;
    for (size_t n : plan.Pieces(b.size() - seek)) {
      ASSERT_EQ(FSX_InputData(h, b.data() + at, static_cast<int32_t>(n)), static_cast<int>(n));
      for (const Frame& f : fsxtest::TakeAll(h)) frames.push_back(f);
      at += n;
    }
    FSX_Destroy(h);
    const Streams s = Read(frames);
    EXPECT_EQ(s.video, Concat({Picture(60, 6), Picture(70, 11)}));
    EXPECT_EQ(s.audio, Concat({PsWriter::Filler(35, 7), PsWriter::Filler(45, 9)}));
  }
}

// MPEG-1 system streams: 12-byte pack headers and MPEG-1 packet headers
// (stuffing, the buffer field, a time stamp, a pair of them, or 0x0F): the
// payloads exactly, the frame rate from the time stamps.
TEST(ProgramStreamLayouts, Mpeg1SystemStreams) {
  auto pack = [] { return Bytes{0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x01}; };
  auto stamp = [](uint8_t prefix, uint32_t v) {
    return Bytes{static_cast<uint8_t>(prefix | ((v >> 29) & 0x0E) | 1), static_cast<uint8_t>(v >> 22),
                 static_cast<uint8_t>((v >> 14) | 1), static_cast<uint8_t>(v >> 7), static_cast<uint8_t>((v << 1) | 1)};
  };
  auto packet = [](uint8_t id, const Bytes& header, const Bytes& payload) {
    const size_t n = header.size() + payload.size();
    return Concat({{0x00, 0x00, 0x01, id, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}, header, payload});
  };
  const Bytes v[] = {Picture(100, 1), Picture(80, 2), Picture(90, 3), PsWriter::Filler(70, 4)};
  const Bytes a[] = {PsWriter::Filler(50, 5), PsWriter::Filler(40, 6), PsWriter::Filler(30, 7)};
  Bytes s = Concat({pack(), {0x00, 0x00, 0x01, 0xBB, 0x00, 0x06, 0x80, 0x00, 0x01, 0x04, 0xE1, 0xFF}});
  s = Concat({s, packet(0xE0, Concat({{0x40, 0x20}, stamp(0x30, 3000), stamp(0x10, 0)}), v[0])});
  s = Concat({s, packet(0xC0, Concat({{0xFF, 0xFF}, stamp(0x20, 3000)}), a[0])});
  s = Concat({s, pack(), packet(0xE0, Concat({{0xFF}, stamp(0x20, 6003)}), v[1]), packet(0xC0, {0x0F}, a[1])});
  s = Concat({s, pack(), packet(0xC0, {0x0F}, a[2]), packet(0xE0, Concat({{0x60, 0x00}, stamp(0x20, 9006)}), v[2])});
  s = Concat({s, pack(), packet(0xE0, {0x0F}, v[3]), pack(), packet(0xBE, {0x0F}, Bytes(20, 0xFF))});
  const auto frames = FramesAtEverySplit(s);
  const Streams r = Read(frames);
  EXPECT_EQ(r.kinds, "akavavv");
  EXPECT_EQ(r.video, Concat({v[0], v[1], v[2], v[3]}));
  EXPECT_EQ(r.audio, Concat({a[0], a[1], a[2]}));
  EXPECT_EQ(Flags(frames), 0u);
  // 3003 ticks from one picture to the next: 29 a second (the first, and
  // one without a time stamp, 25).
  std::vector<unsigned> rates;
  for (const Frame& f : frames)
    if (f.info.MediaType == FSX_MEDIA_VIDEO) rates.push_back(f.info.FrameRate);
  EXPECT_EQ(rates, (std::vector<unsigned>{25, 29, 29, 25}));
}

}  // namespace
