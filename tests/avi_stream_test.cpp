// The AVI stream demuxer: the chunk path (H.264 and MJPEG) and the
// start-code path (MPEG-4 in AVI), at every chunking; and the block streams'
// MPEG-4 picture cutter, which cuts the same video the same way.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/AviStreamDemuxer.h"
#include "formats/VideoHeaders.h"
#include "support/AviWriter.h"
#include "support/CutterRig.h"
#include "support/DirectFeed.h"
#include "support/JxnkWriter.h"
#include "support/PsWriter.h"
#include "support/Recordings.h"

namespace {

using fsx::AviStreamDemuxer;
using fsxtest::AviWriter;
using fsxtest::Bytes;
using fsxtest::Frame;
using fsxtest::PsWriter;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

FSX_FrameInfo Record() {
  FSX_FrameInfo r{};
  r.Width = 208;
  r.Height = 120;
  r.FrameRate = 25;
  r.SampleRate = 8000;
  r.BitsPerSample = 8;
  return r;
}

fsxtest::MakeDemuxer Avi(int mode) {
  return [mode](uint8_t* b, uint32_t c) {
    const FSX_FrameInfo r = Record();
    return std::unique_ptr<fsx::Demuxer>(new AviStreamDemuxer(b, c, mode, &r));
  };
}

std::vector<Frame> FeedAvi(int mode, const Bytes& s, const fsxtest::ChunkPlan& plan, uint32_t capacity = 65536) {
  return fsxtest::FeedDirect(Avi(mode), s, plan, capacity);
}

// Same frames (and same damage in total) at every chunking; every split
// point when the stream is small.
void ExpectSameAtEveryChunking(int mode, const Bytes& s, bool everySplit = true) {
  const auto whole = FeedAvi(mode, s, fsxtest::Whole());
  for (const auto& plan : fsxtest::StandardPlans())
    EXPECT_EQ(fsxtest::Diff(whole, FeedAvi(mode, s, plan)), "") << plan.name;
  if (!everySplit) return;
  for (size_t k = 1; k < s.size(); ++k) ASSERT_EQ(fsxtest::Diff(whole, FeedAvi(mode, s, fsxtest::SplitAt(k))), "") << k;
}

// H.264 NAL units with four-byte start codes.
Bytes Nal(uint8_t header, Bytes body) { return Cat({{0x00, 0x00, 0x00, 0x01, header}, body}); }
const Bytes kSps = Nal(0x67, {0x64, 0x00, 0x0D, 0xAC, 0xD9, 0x43, 0x4F, 0x80});
const Bytes kPps = Nal(0x68, {0xEB, 0xE3, 0xCB, 0x22, 0xC0});
const Bytes kIdr = Nal(0x65, Cat({{0x88, 0x84}, PsWriter::Filler(200, 1)}));
const Bytes kISlice = Nal(0x21, Cat({{0x88, 0x84}, PsWriter::Filler(150, 2)}));  // non-IDR, slice_type 7
const Bytes kPSlice = Nal(0x41, Cat({{0x9A, 0x21}, PsWriter::Filler(90, 3)}));   // slice_type 5
const Bytes kSei = Nal(0x06, {0x05, 0x10, 0x55, 0x55, 0x80});

struct Expect {
  uint32_t media, sub, intra;
  Bytes payload;
};

const Bytes kGarbage = {'0', '0', 'x', 'y', 0x30, 0x31};

TEST(AviChunks, H264ChunksOfEveryKind) {
  const Bytes audio = PsWriter::Filler(1024, 4);
  const Bytes shortAudio = PsWriter::Filler(20, 5);
  // Recorders open their audio chunks with an 8-byte audio header.
  const Bytes recorder = Cat({{0x00, 0x00, 0x01, 0xF0, 14, 2, 0x00, 0x02}, PsWriter::Filler(512, 6)});
  const Bytes shortRecorder = {0x00, 0x00, 0x01, 0xF0, 14, 2, 0x10, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};
  AviWriter w("H264", 208, 120, 25, 8000);
  w.Chunk("00dc", Cat({kSps, kPps, kIdr}))
      .Chunk("01wb", audio)
      .Chunk("00dc", kPSlice)
      .Chunk("00dc", {0x00, 0x00, 0x01})  // too short for a NAL unit
      .Raw(kGarbage)                      // garbage between chunks: damaged data
      .Chunk("00dc", kSei)                // no slice
      .Chunk("01wb", shortAudio)
      .Chunk("00dc", kISlice)
      .Chunk("01wb", recorder)
      .Chunk("01wb", shortRecorder)
      .Chunk("00db", kPSlice);
  const Bytes file = w.Finish();
  const auto frames = FeedAvi(3, file, fsxtest::Whole());
  const bool intra = fsx::IsIntraSlice(kISlice.data() + 5, kISlice.size() - 5);
  const std::vector<Expect> want = {
      {1, 0, 1, Cat({kSps, kPps, kIdr})},
      {2, 0, 0, audio},  // a standard audio chunk: its whole data
      {1, 1, 0, kPSlice},
      {1, 1, 0, {0x00, 0x00, 0x01}},
      {0, 0xFFFFFFFFu, 0, {}},  // the garbage (below)
      {1, 1, 0, kSei},
      {2, 0, 0, shortAudio},  // short, but audio all the same
      {1, intra ? 0u : 1u, intra ? 1u : 0u, kISlice},
      {2, 0, 0, Bytes(recorder.begin() + 8, recorder.end())},  // the payload after the header
      {3, 0, 0, Bytes(shortRecorder.begin() + 8, shortRecorder.end())},
      {1, 1, 0, kPSlice},
  };
  ASSERT_EQ(frames.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].info.MediaType, want[i].media);
    EXPECT_EQ(frames[i].info.SubType, want[i].sub);
    EXPECT_EQ(frames[i].info.IntraFlag, want[i].intra);
    EXPECT_EQ(frames[i].payload, want[i].payload);
  }
  EXPECT_EQ(frames[4].frame, kGarbage);
  EXPECT_EQ(frames[4].info.ErrorFlags, FSX_ERR_SKIPPED);
  EXPECT_EQ(frames[0].info.Codec, 4u);
  EXPECT_EQ(frames[0].info.Width, 208u);
  EXPECT_EQ(frames[0].info.FrameRate, 25u);
  EXPECT_EQ(frames[1].info.Codec, 31u);
  EXPECT_EQ(frames[1].info.SampleRate, 8000u);
  EXPECT_EQ(frames[1].frame, audio);
  EXPECT_EQ(frames[6].info.FrameLength, 20u);
  EXPECT_EQ(frames[8].frame, recorder);
  EXPECT_EQ(frames[9].info.FrameLength, 0u);
  ExpectSameAtEveryChunking(3, file);
}

// Chunks of NAL units each behind a 4-byte length (H.264 copied from MP4):
// the key pictures from the NAL types read through the lengths, also where
// a length's bytes read as a start code (a unit of 0x141 bytes: 00 00 01 41).
TEST(AviChunks, LengthPrefixedH264Chunks) {
  auto lengths = [](std::initializer_list<Bytes> nals) {  // each of Nal(): its start code becomes its length
    Bytes out;
    for (const Bytes& n : nals) {
      const size_t k = n.size() - 4;
      out.insert(out.end(), {uint8_t(k >> 24), uint8_t(k >> 16), uint8_t(k >> 8), uint8_t(k)});
      out.insert(out.end(), n.begin() + 4, n.end());
    }
    return out;
  };
  const Bytes iSlice321 = Nal(0x21, Cat({{0x88, 0x84}, PsWriter::Filler(318, 7)}));
  ASSERT_EQ(iSlice321.size() - 4, 0x141u);
  struct Case {
    const char* name;
    Bytes chunk;
    uint32_t sub, intra;
  };
  const Case cases[] = {
      {"parameter sets and an IDR slice", lengths({kSps, kPps, kIdr}), 0, 1},
      {"a P slice", lengths({kPSlice}), 1, 0},
      {"SEI and an I slice", lengths({kSei, kISlice}), 0, 1},
      {"an I slice whose length reads as a start code", lengths({iSlice321}), 0, 1},
      {"no slice", lengths({kSei}), 1, 0},
      {"Annex B all the same", Cat({kSei, kIdr}), 0, 1},
  };
  AviWriter w("avc1", 208, 120, 25, 8000);
  for (const Case& c : cases) w.Chunk("00dc", c.chunk);
  const Bytes file = w.Finish();
  const auto frames = FeedAvi(3, file, fsxtest::Whole());
  ASSERT_EQ(frames.size(), std::size(cases));
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(frames[i].info.SubType, cases[i].sub);
    EXPECT_EQ(frames[i].info.IntraFlag, cases[i].intra);
    EXPECT_EQ(frames[i].payload, cases[i].chunk);
  }
  ExpectSameAtEveryChunking(3, file, false);
}

TEST(AviChunks, MjpegChunksAndAChunkTooLargeToHold) {
  const Bytes big = PsWriter::Filler(70000, 6);
  AviWriter w("MJPG", 120, 90, 10);
  w.Chunk("00dc", PsWriter::Filler(301, 7)).Chunk("00dc", big).Chunk("00dc", PsWriter::Filler(500, 8));
  const Bytes file = w.Finish();
  const auto frames = FeedAvi(4, file, fsxtest::Whole());
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].payload, PsWriter::Filler(301, 7));
  EXPECT_EQ(frames[0].info.Codec, 3u);
  EXPECT_EQ(frames[0].info.SubType, 0u);
  EXPECT_EQ(frames[0].info.Height, 120u);  // from the stream record
  // Longer than the capacity: reported lost, and the stream goes on.
  EXPECT_EQ(frames[1].info.FrameLength, 0u);
  EXPECT_EQ(frames[1].info.ErrorFlags, FSX_ERR_LENGTH);
  EXPECT_EQ(frames[2].payload, PsWriter::Filler(500, 8));
  ExpectSameAtEveryChunking(4, file, false);
}

TEST(AviChunks, ChunkThatDoesNotFitBehindACompletedOneWaitsAside) {
  // A straddling chunk is completed in the buffer; the next one begins in
  // the same piece and goes on beyond it, and both do not fit in the
  // buffer: it waits in the side area, and no chunk is lost.
  const Bytes a = PsWriter::Filler(40000, 1), b = PsWriter::Filler(30000, 2), c = PsWriter::Filler(100, 3);
  AviWriter w("MJPG", 120, 90, 10);
  w.Chunk("00dc", a).Chunk("00dc", b).Chunk("00dc", c);
  const Bytes file = w.Finish(false);
  const size_t aAt = file.size() - (8 + c.size()) - (8 + b.size()) - (8 + a.size());
  fsxtest::ChunkPlan plan{"three", {aAt + 100, 40008 + 26000 - 100, 0}};
  const auto frames = FeedAvi(4, file, plan);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].payload, a);
  EXPECT_EQ(frames[1].payload, b);
  EXPECT_EQ(frames[2].payload, c);
  EXPECT_EQ(fsxtest::Diff(FeedAvi(4, file, fsxtest::Whole()), frames), "");
}

TEST(AviChunks, FileStartWaitsForTheMoviList) {
  AviWriter w("MJPG", 120, 90, 10);
  w.Chunk("00dc", PsWriter::Filler(40, 7));
  const Bytes file = w.Finish();
  std::vector<uint8_t> buffer(65536 + 4);
  AviStreamDemuxer d(buffer.data(), 65536, 4, nullptr);
  d.Input(file.data(), 100);  // the header only: nothing yet
  EXPECT_EQ(d.NextAny(), nullptr);
  d.Input(file.data() + 100, static_cast<uint32_t>(file.size() - 100));
  FSX_FrameInfo* f = d.NextAny();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->PayloadLength, 40u);
  EXPECT_EQ(d.NextAny(), nullptr);  // nothing from the index
}

TEST(AviChunks, CarriedBytesAreTheChunkWaitingForItsRest) {
  AviWriter w("MJPG", 120, 90, 10);
  const Bytes last = PsWriter::Filler(300, 9);
  w.Chunk("00dc", PsWriter::Filler(50, 8)).Chunk("00dc", last);
  const Bytes file = w.Finish(false);
  const Bytes chunk = AviWriter::ChunkBytes("00dc", last);
  for (size_t missing : {size_t{1}, size_t{100}, chunk.size() - 3}) {
    const size_t split = file.size() - missing;
    std::vector<uint8_t> buffer(65536 + 4);
    AviStreamDemuxer d(buffer.data(), 65536, 4, nullptr);
    d.Input(file.data(), static_cast<uint32_t>(split));
    std::vector<uint8_t> rest(512);
    uint32_t n = static_cast<uint32_t>(rest.size());
    EXPECT_EQ(d.RemainData(rest.data(), &n), static_cast<int>(chunk.size() - missing)) << missing;
    rest.resize(n);
    EXPECT_EQ(rest, Bytes(chunk.begin(), chunk.end() - static_cast<long>(missing))) << missing;
  }
}

// ---- the walk of the file's structure ------------------------------------------

struct Layout {
  const char* name;
  int mode;
  Bytes file;
  std::vector<std::pair<uint32_t, Bytes>> frames;  // media type and payload of every frame
};

// Replaces the 32-bit size of the first list of the given type.
Bytes WithListSize(Bytes file, const char* type, uint32_t size) {
  for (size_t i = 8; i + 4 <= file.size(); ++i) {
    if (std::memcmp(file.data() + i, type, 4) != 0 || std::memcmp(file.data() + i - 8, "LIST", 4) != 0) continue;
    for (int k = 0; k < 4; ++k) file[i - 4 + k] = static_cast<uint8_t>(size >> (8 * k));
    break;
  }
  return file;
}

std::vector<Layout> Layouts() {
  const Bytes v1 = PsWriter::Filler(301, 1), v2 = PsWriter::Filler(120, 2), v3 = PsWriter::Filler(77, 3);
  const Bytes a1 = PsWriter::Filler(64, 4), a2 = PsWriter::Filler(33, 5);
  std::vector<Layout> out;
  {
    // Muxers leave an index placeholder before the frame data; the index
    // after it names every chunk again.
    AviWriter w("MJPG", 120, 90, 10, 8000);
    w.BeforeMovi(AviWriter::ChunkBytes("JUNK", Cat({{'0', '1', 'w', 'b', 0x10, 0, 0, 0}, Bytes(24, 0)})));
    w.BeforeMovi(AviWriter::ListBytes("INFO", AviWriter::ChunkBytes("ISFT", {'x', 'y', 0})));
    w.Chunk("00dc", v1).Chunk("01wb", a1).Chunk("JUNK", Bytes(40, 0)).Chunk("00dc", v2);
    out.push_back({"index placeholder, filler, index", 4, w.Finish(true), {{1, v1}, {2, a1}, {1, v2}}});
  }
  {
    // Chunks grouped in 'rec ' lists, a standard index chunk among them.
    AviWriter w("MJPG", 120, 90, 10, 8000);
    w.Raw(AviWriter::ListBytes("rec ", Cat({AviWriter::ChunkBytes("00dc", v1), AviWriter::ChunkBytes("01wb", a1)})))
        .Chunk("ix00", Bytes(32, 0x30))
        .Raw(AviWriter::ListBytes("rec ", AviWriter::ChunkBytes("00dc", v2)));
    out.push_back({"rec lists and an index chunk", 4, w.Finish(false), {{1, v1}, {2, a1}, {1, v2}}});
  }
  {
    // The audio stream first: its chunks are "00wb", the video's "01dc";
    // a "01wb" chunk belongs to no stream that is audio.
    AviWriter w("MJPG", 120, 90, 10, 8000);
    w.Streams("av").Chunk("00wb", a1).Chunk("01dc", v1).Chunk("01wb", a2).Chunk("00dc", v2).Chunk("01dc", v3);
    out.push_back({"audio stream first", 4, w.Finish(), {{2, a1}, {1, v1}, {1, v3}}});
  }
  {
    // Further streams (a second audio stream, a text stream) are passed over.
    AviWriter w("H264", 120, 90, 10, 8000);
    w.Streams("vaat").Chunk("00dc", kIdr).Chunk("02wb", a2).Chunk("01wb", a1).Chunk("03tx", {'h', 'i'});
    w.Chunk("00dc", kPSlice);
    out.push_back({"more streams", 3, w.Finish(), {{1, kIdr}, {2, a1}, {1, kPSlice}}});
  }
  {
    // Odd sizes: padded, and once without the pad byte; empty chunks (a
    // frame the muxer dropped) give no frame.
    AviWriter w("MJPG", 120, 90, 10, 8000);
    w.Chunk("00dc", v3).Chunk("01wb", a2).Chunk("00dc", {}).Chunk("01wb", {});
    w.Raw(AviWriter::ChunkBytes("00dc", v1, false)).Chunk("01wb", a1);
    out.push_back({"odd and empty chunks", 4, w.Finish(), {{1, v3}, {2, a2}, {1, v1}, {2, a1}}});
  }
  {
    // Bytes that begin no chunk are passed over until a chunk begins, and
    // come out as damaged data (media 0: the bytes themselves); so does a
    // chunk of a stream the headers do not name ("42zz"), or one that does
    // not fit in its list ("00dx").
    AviWriter w("MJPG", 120, 90, 10, 8000);
    const Bytes d1 = {'0', '0', 'd', 'x', 0xFF, 0x12, 0x00, '0', '1'};
    const Bytes d2 = Cat({{'4', '2', 'z', 'z', 0x08, 0x00, 0x00, 0x00}, Bytes(8, 0)});
    w.Chunk("00dc", v1).Raw(d1).Chunk("01wb", a1);
    w.Raw(d2).Chunk("00dc", v2);
    out.push_back({"damage between chunks", 4, w.Finish(), {{1, v1}, {0, d1}, {2, a1}, {0, d2}, {1, v2}}});
  }
  {
    // Files over 1 GB: further parts ("RIFF" "AVIX") with their own frame data.
    AviWriter w("H264", 120, 90, 10, 8000);
    w.Chunk("00dc", kIdr).Chunk("01wb", a1).NextPart().Chunk("00dc", kPSlice).Chunk("ix00", Bytes(24, 1));
    w.Chunk("01wb", a2).NextPart().Chunk("00dc", kISlice);
    out.push_back({"OpenDML parts", 3, w.Finish(), {{1, kIdr}, {2, a1}, {1, kPSlice}, {2, a2}, {1, kISlice}}});
  }
  {
    // A 'movi' list whose size was never written: to the end of the file.
    AviWriter w("MJPG", 120, 90, 10, 8000);
    w.Chunk("00dc", v1).Chunk("01wb", a1).Chunk("00dc", v2);
    out.push_back({"open frame list", 4, WithListSize(w.Finish(false), "movi", 0), {{1, v1}, {2, a1}, {1, v2}}});
  }
  // Bytes that are not a file: chunks read flat, video 00 and audio 01.
  out.push_back(
      {"no file header",
       4,
       Cat({AviWriter::ChunkBytes("00dc", v1), AviWriter::ChunkBytes("01wb", a1), AviWriter::ChunkBytes("00db", v2)}),
       {{1, v1}, {2, a1}, {1, v2}}});
  return out;
}

TEST(AviWalk, OnlyTheFrameDataOfTheFileGivesFrames) {
  for (const Layout& l : Layouts()) {
    SCOPED_TRACE(l.name);
    const auto frames = FeedAvi(l.mode, l.file, fsxtest::Whole(), 65536);
    ASSERT_EQ(frames.size(), l.frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i].info.MediaType, l.frames[i].first) << i;
      const bool damaged = frames[i].info.MediaType == FSX_MEDIA_DAMAGED;
      EXPECT_EQ(damaged ? frames[i].frame : frames[i].payload, l.frames[i].second) << i;
      EXPECT_EQ(frames[i].info.ErrorFlags, damaged ? FSX_ERR_SKIPPED : 0u) << i;
    }
    EXPECT_EQ(fsxtest::Diff(frames, fsxtest::FeedDirect(Avi(l.mode), l.file, fsxtest::Whole(), 65536, true)), "");
    ExpectSameAtEveryChunking(l.mode, l.file);
  }
}

// A file cut short inside a frame chunk ends in a truncated record of the
// chunk's bytes there (head -c of a recording); bytes that are no chunk
// after a file's head are damaged data, nearly all of them.
TEST(AviWalk, ACutChunkIsTruncatedAndBytesOfNoChunkAreDamage) {
  const Bytes cut = fsxtest::CutAviRecording();
  const auto frames = fsxtest::ParseFileFrames(cut);
  ASSERT_FALSE(frames.empty());
  const Frame& last = frames.back();
  ASSERT_TRUE(last.damaged());
  EXPECT_EQ(last.info.ErrorFlags, FSX_ERR_SKIPPED | FSX_ERR_LENGTH);
  EXPECT_EQ(last.frame, Bytes(cut.end() - static_cast<long>(last.info.FrameLength), cut.end()));
  ASSERT_GE(last.frame.size(), 8u);
  EXPECT_TRUE(last.frame[0] == '0' &&
              (std::memcmp(&last.frame[2], "dc", 2) == 0 || std::memcmp(&last.frame[2], "wb", 2) == 0));
  EXPECT_EQ(fsxtest::DamagedBytes(frames), last.info.FrameLength);  // nothing else is damaged
  // The same pushed in pieces: the cut chunk waits for its rest.
  const auto pushed = fsxtest::Feed(cut, fsxtest::Fixed(4096));
  EXPECT_EQ(fsxtest::Diff(std::vector<Frame>(frames.begin(), frames.end() - 1), pushed), "");

  // In the frame data (the head of the file says more is to come), and
  // after a whole file (outside any list).
  AviWriter w("H264", 208, 120, 25, 8000);
  w.Chunk("00dc", Cat({kSps, kPps, kIdr})).Chunk("01wb", PsWriter::Filler(500, 3)).Chunk("00dc", kPSlice);
  const Bytes junk = PsWriter::Filler(1000000, 9);
  for (Bytes junked : {Bytes(cut.begin(), cut.begin() + 4096), w.Finish()}) {
    junked.insert(junked.end(), junk.begin(), junk.end());
    const auto damaged = fsxtest::ParseFileFrames(junked);
    EXPECT_GT(fsxtest::DamagedBytes(damaged), junk.size() * 99 / 100);
  }
}

TEST(AviWalk, AudioFormatComesFromTheHeaders) {
  // Detection saw another format (its first piece may not reach the audio
  // stream's header): the headers the walk reads decide, at every chunking.
  AviWriter w("MJPG", 120, 90, 10, 11025);
  w.Streams("va", 2).Chunk("01wb", PsWriter::Filler(100, 1)).Chunk("00dc", PsWriter::Filler(50, 2));
  const Bytes file = w.Finish();
  const auto frames = FeedAvi(4, file, fsxtest::Whole());
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].info.SampleRate, 11025u);
  EXPECT_EQ(frames[0].info.BitsPerSample, 16u);
  ExpectSameAtEveryChunking(4, file);
  // Without headers: the record's.
  const Bytes flat = AviWriter::ChunkBytes("01wb", PsWriter::Filler(100, 1));
  const auto bare = FeedAvi(4, flat, fsxtest::Whole());
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_EQ(bare[0].info.SampleRate, Record().SampleRate);
  EXPECT_EQ(bare[0].info.BitsPerSample, Record().BitsPerSample);
}

TEST(AviWalk, AWholeFileReadsOnlyItsOwnHeaders) {
  // Chunks by the default numbers, then a file whose headers number the
  // streams the other way round: parsed twice, the same frames.
  AviWriter w("MJPG", 120, 90, 10, 8000);
  w.Streams("av").Chunk("00wb", PsWriter::Filler(80, 1)).Chunk("01dc", PsWriter::Filler(60, 2));
  const Bytes file = Cat({AviWriter::ChunkBytes("00dc", PsWriter::Filler(30, 3)),
                          AviWriter::ChunkBytes("01wb", PsWriter::Filler(40, 4)), w.Finish()});
  std::vector<uint8_t> buffer(65536 + 4);
  AviStreamDemuxer d(buffer.data(), 65536, 4, nullptr);
  std::vector<Frame> parses[2];
  for (auto& frames : parses) {
    d.Reset(1);
    ASSERT_EQ(d.ParseAll(file.data(), file.size()), 0);
    while (FSX_FrameInfo* f = d.NextAny()) frames.push_back(fsxtest::CopyFrame(*f));
  }
  ASSERT_EQ(parses[0].size(), 4u);
  EXPECT_EQ(parses[0][0].info.MediaType, FSX_MEDIA_VIDEO);
  EXPECT_EQ(parses[0][1].info.MediaType, FSX_MEDIA_AUDIO);
  EXPECT_EQ(parses[0][2].info.MediaType, FSX_MEDIA_AUDIO);
  EXPECT_EQ(parses[0][3].info.MediaType, FSX_MEDIA_VIDEO);
  EXPECT_EQ(fsxtest::Diff(parses[0], parses[1]), "");
}

TEST(AviWalk, AResetKeepsTheStreamNumbers) {
  // A host that seeks into the frame data after the headers: the chunks
  // keep the stream numbers the headers gave.
  AviWriter w("MJPG", 120, 90, 10, 8000);
  w.Streams("av").Chunk("00wb", PsWriter::Filler(80, 1)).Chunk("01dc", PsWriter::Filler(60, 2));
  const Bytes file = w.Finish(false);
  std::vector<uint8_t> buffer(65536 + 4);
  AviStreamDemuxer d(buffer.data(), 65536, 4, nullptr);
  d.Input(file.data(), static_cast<uint32_t>(file.size()));
  d.Reset(1);
  const Bytes seek = Cat(
      {AviWriter::ChunkBytes("01dc", PsWriter::Filler(70, 3)), AviWriter::ChunkBytes("00wb", PsWriter::Filler(90, 4))});
  d.Input(seek.data(), static_cast<uint32_t>(seek.size()));
  FSX_FrameInfo* f = d.NextAny();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->MediaType, FSX_MEDIA_VIDEO);
  EXPECT_EQ(f->PayloadLength, 70u);
  f = d.NextAny();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->MediaType, FSX_MEDIA_AUDIO);
  EXPECT_EQ(f->PayloadLength, 90u);
}

// ---- start-code path ----------------------------------------------------------

const Bytes kGroup = fsxtest::mpeg4::HeaderGroup();
Bytes Vop(size_t n, uint8_t seed) { return Cat({{0x00, 0x00, 0x01, 0xB6}, PsWriter::Filler(n, seed)}); }
Bytes AudioHeader(uint8_t codec, uint8_t rate, const Bytes& payload) {
  return Cat({{0x00, 0x00, 0x01, 0xF0, codec, rate, static_cast<uint8_t>(payload.size()),
               static_cast<uint8_t>(payload.size() >> 8)},
              payload});
}

// An MPEG-4 stream as the block streams carry it: pictures, audio and
// information headers.
const Bytes kInfo = {0x00, 0x00, 0x01, 0xF1, 1, 1, 7, 0, 22, 0, 18, 0, 0, 0, 0x55, 0x55};
Bytes Mpeg4Stream() {
  return Cat({PsWriter::Filler(10, 1), Vop(30, 2), AudioHeader(14, 8, PsWriter::Filler(64, 5)), kGroup, Vop(500, 3),
              Vop(200, 4), kInfo, kGroup, Vop(400, 7), Vop(120, 8), kGroup, Vop(80, 9), Vop(60, 10)});
}

// ---- MPEG-4 video chunks (mode 2) ---------------------------------------------

struct Picture {
  uint32_t media, sub;
  Bytes frame;
};
struct ChunkCase {
  const char* name;
  Bytes chunk;
  std::vector<Picture> pictures;  // the frames the chunk gives
};

std::vector<ChunkCase> ChunkCases() {
  const Bytes junk = PsWriter::Filler(5, 40);
  return {
      {"a key picture", Cat({kGroup, Vop(500, 1)}), {{1, 0, Cat({kGroup, Vop(500, 1)})}}},
      {"bytes before the header group", Cat({junk, kGroup, Vop(100, 2)}), {{1, 0, Cat({junk, kGroup, Vop(100, 2)})}}},
      {"the group belongs to the key picture alone",
       Cat({Vop(50, 3), kGroup, Vop(100, 4)}),
       {{1, 1, Vop(50, 3)}, {1, 0, Cat({kGroup, Vop(100, 4)})}}},
      {"two pictures", Cat({Vop(40, 5), Vop(30, 6)}), {{1, 1, Vop(40, 5)}, {1, 1, Vop(30, 6)}}},
      {"no sync code", PsWriter::Filler(60, 7), {{1, 1, PsWriter::Filler(60, 7)}}},
      {"an information header", Cat({kInfo, kGroup, Vop(80, 8)}), {{3, 1, kInfo}, {1, 0, Cat({kGroup, Vop(80, 8)})}}},
      // The look-back for the second picture's group stops at the first
      // picture: that group is the first picture's.
      {"a look-back never passes a sync code",
       Cat({kGroup, Vop(3, 9), Vop(20, 10)}),
       {{1, 0, Cat({kGroup, Vop(3, 9)})}, {1, 1, Vop(20, 10)}}},
  };
}

TEST(AviPictures, ChunksAreCutAtTheirSyncCodes) {
  // Before the first header group: an error frame; audio never is one.
  const Bytes early = Vop(30, 20), sound = PsWriter::Filler(40, 21);
  AviWriter w("XVID", 176, 144, 25, 8000);
  w.Chunk("00dc", early).Chunk("01wb", sound);
  Bytes video;  // the video chunks' data from the first group on
  std::vector<Picture> want;
  for (const ChunkCase& c : ChunkCases()) {
    w.Chunk("00dc", c.chunk).Chunk("01wb", sound);
    video = Cat({video, c.chunk});
    for (const Picture& p : c.pictures) want.push_back(p);
    want.push_back({2, 0, Cat({AviWriter::ChunkBytes("01wb", sound)})});
  }
  const Bytes file = w.Finish();
  const auto frames = FeedAvi(2, file, fsxtest::Whole());
  ASSERT_EQ(frames.size(), want.size() + 2);
  EXPECT_EQ(frames[0].info.ErrorFlags, FSX_ERR_LENGTH);
  EXPECT_EQ(frames[0].info.PayloadLength, 0u);
  EXPECT_EQ(frames[1].info.MediaType, FSX_MEDIA_AUDIO);
  EXPECT_EQ(frames[1].info.ErrorFlags, 0u);
  EXPECT_EQ(frames[1].payload, sound);
  Bytes got;
  for (size_t i = 0; i < want.size(); ++i) {
    const Frame& f = frames[i + 2];
    SCOPED_TRACE(i);
    EXPECT_EQ(f.info.MediaType, want[i].media);
    EXPECT_EQ(f.frame, want[i].frame);
    EXPECT_EQ(f.info.ErrorFlags, 0u);
    if (f.info.MediaType == FSX_MEDIA_VIDEO) {
      EXPECT_EQ(f.info.SubType, want[i].sub);
      EXPECT_EQ(f.payload, f.frame);
      EXPECT_EQ(f.info.Width, want[i].sub == 0 ? Record().Width : 0u);  // key pictures: the record's size
    }
    if (f.info.MediaType != FSX_MEDIA_AUDIO) got = Cat({got, f.frame});
  }
  // Each byte of the video chunks in exactly one frame.
  EXPECT_EQ(got, video);
  ExpectSameAtEveryChunking(2, file, false);
}

TEST(AviPictures, AudioChunksByTheirHeader) {
  const Bytes plain = PsWriter::Filler(20, 1);
  const Bytes recorder = Cat({{0x00, 0x00, 0x01, 0xF0, 14, 2, 0x00, 0x01}, PsWriter::Filler(256, 2)});
  const Bytes shortRecorder = {0x00, 0x00, 0x01, 0xF0, 14, 2, 0x08, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};
  AviWriter w("XVID", 176, 144, 25, 8000);
  w.Chunk("00dc", Cat({kGroup, Vop(40, 3)})).Chunk("01wb", plain).Chunk("01wb", recorder).Chunk("01wb", shortRecorder);
  const Bytes file = w.Finish();
  const auto frames = FeedAvi(2, file, fsxtest::Whole());
  ASSERT_EQ(frames.size(), 4u);
  // The frame is the whole chunk, its header too; the payload its data, or
  // the data after the recorders' 8-byte audio header.
  EXPECT_EQ(frames[1].info.MediaType, FSX_MEDIA_AUDIO);
  EXPECT_EQ(frames[1].info.Codec, 15u);
  EXPECT_EQ(frames[1].info.SampleRate, 8000u);
  EXPECT_EQ(frames[1].frame, AviWriter::ChunkBytes("01wb", plain));
  EXPECT_EQ(frames[1].payload, plain);
  EXPECT_EQ(frames[2].info.MediaType, FSX_MEDIA_AUDIO);
  EXPECT_EQ(frames[2].frame, AviWriter::ChunkBytes("01wb", recorder));
  EXPECT_EQ(frames[2].payload, Bytes(recorder.begin() + 8, recorder.end()));
  // A recorder's chunk below 32 bytes is no audio.
  EXPECT_EQ(frames[3].info.MediaType, FSX_MEDIA_AUX);
  EXPECT_EQ(frames[3].info.FrameLength, 0u);
  ExpectSameAtEveryChunking(2, file);
}

TEST(AviStartCodes, Mode2FramesAtEveryChunking) {
  AviWriter w("XVID", 176, 144, 25, 8000);
  const Bytes s = Mpeg4Stream();
  w.Chunk("00dc", Bytes(s.begin(), s.begin() + 700))
      .Chunk("01wb", PsWriter::Filler(1024, 11))
      .Chunk("00dc", Bytes(s.begin() + 700, s.end()))
      .Chunk("01wb", PsWriter::Filler(20, 12))
      .Chunk("00dc", Vop(90, 13));
  const Bytes file = w.Finish(false);
  // Audio chunks: their data as the payload, whatever their size.
  const auto frames = FeedAvi(2, file, fsxtest::Whole());
  std::vector<const Frame*> audio;
  for (const Frame& f : frames) {
    const bool chunk = f.frame.size() >= 4 && std::memcmp(f.frame.data(), "01wb", 4) == 0;
    if (f.info.MediaType == FSX_MEDIA_AUDIO && chunk) audio.push_back(&f);
  }
  ASSERT_EQ(audio.size(), 2u);
  EXPECT_EQ(audio[0]->payload, PsWriter::Filler(1024, 11));
  EXPECT_EQ(audio[0]->info.Codec, 15u);
  EXPECT_EQ(audio[0]->info.SampleRate, 8000u);
  EXPECT_EQ(audio[1]->payload, PsWriter::Filler(20, 12));
  ExpectSameAtEveryChunking(2, file);
}

// ---- the block streams' picture cutter -------------------------------------------
// (It cuts the MPEG-4 video as the MPEG-4 chunks of AVI files are cut.)

// The cutter as the block stream demuxer drives it: takes every frame after
// a piece, then compacts.
std::vector<Frame> FeedCutter(const Bytes& s, const fsxtest::ChunkPlan& plan) {
  fsxtest::CutterRig d;
  FSX_FrameInfo t{};
  t.Width = 352;
  t.Height = 288;
  t.FrameRate = 25;
  t.Year = 2024;
  std::vector<Frame> out;
  size_t at = 0;
  for (size_t n : plan.Pieces(s.size())) {
    Bytes piece(s.begin() + at, s.begin() + at + n);
    d.Cutter().SetTemplate(t);
    d.Cutter().Feed(piece.data(), n);
    while (FSX_FrameInfo* f = d.NextAny()) out.push_back(fsxtest::CopyFrame(*f));
    d.Cutter().Compact();
    at += n;
  }
  return out;
}

// The frames of the stream fed at a plan, from those of the stream fed
// whole (one input) by hand: a key picture whose start code is the second
// sync code completed in its input begins at that code, without its header
// group, and gets StreamType 1; nothing else changes.
std::vector<Frame> PerInput(const std::vector<Frame>& whole, const Bytes& s, const fsxtest::ChunkPlan& plan) {
  std::vector<size_t> ends;  // the last byte of every sync code, in order
  for (size_t i = 0; i + 4 <= s.size(); ++i) {
    const bool code =
        s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && (s[i + 3] == 0xB6 || s[i + 3] == 0xF0 || s[i + 3] == 0xF1);
    if (code || std::memcmp(s.data() + i, "01wb", 4) == 0) ends.push_back(i + 3);
  }
  // Frame k is the one sync code k opens.
  std::vector<Frame> out = whole;
  size_t at = 0, k = 0;
  for (size_t n : plan.Pieces(s.size())) {
    size_t inPiece = 0;
    for (; k < ends.size() && ends[k] < at + n; ++k) {
      if (++inPiece != 2 || k >= out.size()) continue;
      Frame& f = out[k];
      if (f.info.MediaType != FSX_MEDIA_VIDEO || f.info.SubType != 0) continue;
      const size_t group = kGroup.size();
      f.frame.erase(f.frame.begin(), f.frame.begin() + static_cast<long>(group));
      f.payload.erase(f.payload.begin(), f.payload.begin() + static_cast<long>(group));
      f.info.FrameLength -= static_cast<uint32_t>(group);
      f.info.PayloadLength -= static_cast<uint32_t>(group);
      f.info.StreamType = 1;
    }
    at += n;
  }
  return out;
}

TEST(BlockPictureCutter, FramesOfTheWholeStream) {
  const Bytes s = Mpeg4Stream();
  const auto whole = FeedCutter(s, fsxtest::Whole());
  ASSERT_EQ(whole.size(), 8u);
  // Closed before any header group: an error frame.
  EXPECT_EQ(whole[0].info.ErrorFlags, FSX_ERR_LENGTH);
  EXPECT_EQ(whole[0].info.FrameLength, 0u);
  // Every frame runs up to the next sync code: the audio frame includes
  // the header group that follows it.
  EXPECT_EQ(whole[1].info.MediaType, 2u);
  EXPECT_EQ(whole[1].frame, Cat({AudioHeader(14, 8, PsWriter::Filler(64, 5)), kGroup}));
  EXPECT_EQ(whole[1].payload, PsWriter::Filler(64, 5));
  EXPECT_EQ(whole[1].info.Codec, 14u);
  EXPECT_EQ(whole[1].info.SampleRate, 44100u);
  // A key picture begins at its header group and takes the template.
  EXPECT_EQ(whole[2].frame, Cat({kGroup, Vop(500, 3)}));
  EXPECT_EQ(whole[2].info.SubType, 0u);
  EXPECT_EQ(whole[2].info.Width, 352u);
  EXPECT_EQ(whole[2].info.Year, 2024u);
  EXPECT_EQ(whole[2].info.ScanMode, 2u);
  EXPECT_EQ(whole[3].frame, Vop(200, 4));
  EXPECT_EQ(whole[3].info.SubType, 1u);
  EXPECT_EQ(whole[4].info.MediaType, 3u);
  EXPECT_EQ(whole[4].frame, Cat({kInfo, kGroup}));
  EXPECT_EQ(whole[4].info.Width, 16u * 22);
  EXPECT_EQ(whole[4].info.Height, 16u * 18);
  EXPECT_EQ(whole[4].info.PayloadLength, whole[4].frame.size() - 12);
  EXPECT_EQ(whole[5].frame, Cat({kGroup, Vop(400, 7)}));
  EXPECT_EQ(whole[6].frame, Cat({Vop(120, 8), kGroup}));
  EXPECT_EQ(whole[7].frame, Cat({kGroup, Vop(80, 9)}));

  // Each input is judged on its own (the block stream feeds one block
  // payload per input, so its frames never depend on the host's split).
  for (const auto& plan : fsxtest::StandardPlans())
    EXPECT_EQ(fsxtest::Diff(PerInput(whole, s, plan), FeedCutter(s, plan)), "") << plan.name;
  for (size_t k = 1; k < s.size(); ++k)
    ASSERT_EQ(fsxtest::Diff(PerInput(whole, s, fsxtest::SplitAt(k)), FeedCutter(s, fsxtest::SplitAt(k))), "") << k;
}

TEST(BlockPictureCutter, AnInputsSecondSyncCodeOpensAFrameAtItself) {
  const Bytes s = Cat({Vop(10, 1), kGroup, Vop(50, 2), Vop(20, 3)});
  struct Case {
    fsxtest::ChunkPlan plan;
    bool second;  // the key picture's code is the second of its input
  };
  for (const Case& c : {Case{fsxtest::Whole(), true}, Case{fsxtest::SplitAt(2), true}, Case{fsxtest::Fixed(1), false},
                        Case{fsxtest::SplitAt(5), false}}) {
    SCOPED_TRACE(c.plan.name);
    const auto got = FeedCutter(s, c.plan);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].frame, Cat({Vop(10, 1), kGroup}));
    EXPECT_EQ(got[1].frame, c.second ? Vop(50, 2) : Cat({kGroup, Vop(50, 2)}));
    EXPECT_EQ(got[1].info.SubType, 0u);
    EXPECT_EQ(got[1].info.StreamType, c.second ? 1u : 0u);
  }
}

TEST(BlockPictureCutter, RestartKeepsTheFramesAlreadyClosed) {
  const Bytes s = Cat({kGroup, Vop(100, 1), Vop(50, 2), Vop(40, 3)});
  fsxtest::CutterRig d(65536);
  d.Cutter().Feed(s.data(), 60);  // the first picture goes on beyond the piece
  d.Cutter().Feed(s.data() + 60, s.size() - 60);
  d.Cutter().Restart();  // a gap: only the unfinished picture goes
  d.Cutter().Feed(s.data(), s.size());
  std::vector<Frame> got;
  while (FSX_FrameInfo* f = d.NextAny()) got.push_back(fsxtest::CopyFrame(*f));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].frame, Cat({kGroup, Vop(100, 1)}));
  EXPECT_EQ(got[1].frame, Vop(50, 2));
  EXPECT_EQ(got[2].frame, Cat({kGroup, Vop(100, 1)}));
  EXPECT_EQ(got[3].frame, Vop(50, 2));
}

// Video of another codec (FFV1, raw pictures: chunks with no sync code
// before any header group): each chunk is a frame of its whole data with the
// codec note, never an error frame, at every chunking.
TEST(AviPictures, ChunksOfAnotherCodecAreWholeFramesWithTheCodecNote) {
  AviWriter w("FFV1", 176, 144, 25, 8000);
  std::vector<Bytes> pictures;
  for (uint8_t i = 0; i < 4; ++i) {
    pictures.push_back(PsWriter::Filler(300 + 7 * i, static_cast<uint8_t>(50 + i)));
    w.Chunk("00dc", pictures.back()).Chunk("01wb", PsWriter::Filler(40, 60));
  }
  const Bytes file = w.Finish();
  const auto frames = FeedAvi(2, file, fsxtest::Whole());
  ASSERT_EQ(frames.size(), 8u);
  for (size_t i = 0; i < pictures.size(); ++i) {
    const Frame& f = frames[2 * i];
    SCOPED_TRACE(i);
    EXPECT_EQ(f.info.MediaType, FSX_MEDIA_VIDEO);
    EXPECT_EQ(f.info.ErrorFlags, FSX_ERR_CODEC);
    EXPECT_EQ(f.payload, pictures[i]);
    EXPECT_EQ(f.frame, pictures[i]);
    EXPECT_EQ(f.info.Width, Record().Width);
  }
  ExpectSameAtEveryChunking(2, file, false);
}

}  // namespace
