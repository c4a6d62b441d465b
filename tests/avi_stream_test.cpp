// The AVI stream demuxer: the chunk path (H.264 and MJPEG) and the
// start-code path (MPEG-4 in AVI, and the payloads of block streams), at
// every chunking.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/AviStreamDemuxer.h"
#include "formats/VideoHeaders.h"
#include "support/AviWriter.h"
#include "support/DirectFeed.h"
#include "support/PsWriter.h"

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
  for (const auto& plan : fsxtest::StandardPlans()) EXPECT_EQ(fsxtest::Diff(whole, FeedAvi(mode, s, plan)), "") << plan.name;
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

TEST(AviChunks, H264ChunksOfEveryKind) {
  const Bytes audio = PsWriter::Filler(1024, 4);
  const Bytes shortAudio = PsWriter::Filler(20, 5);
  AviWriter w("H264", 208, 120, 25, 8000);
  w.Chunk("00dc", Cat({kSps, kPps, kIdr}))
      .Chunk("01wb", audio)
      .Chunk("00dc", kPSlice)
      .Chunk("00dc", {0x00, 0x00, 0x01})  // too short for a NAL unit
      .Raw({'0', '0', 'x', 'y', 0x30, 0x31})  // garbage between chunks
      .Chunk("00dc", kSei)                    // no slice
      .Chunk("01wb", shortAudio)
      .Chunk("00dc", kISlice)
      .Chunk("00db", kPSlice);
  const Bytes file = w.Finish();
  const auto frames = FeedAvi(3, file, fsxtest::Whole());
  const bool intra = fsx::IsIntraSlice(kISlice.data() + 5, kISlice.size() - 5);
  const std::vector<Expect> want = {
      {1, 0, 1, Cat({kSps, kPps, kIdr})},
      {2, 0, 0, Bytes(audio.begin() + 8, audio.end())},
      {1, 1, 0, kPSlice},
      {1, 1, 0, {0x00, 0x00, 0x01}},
      {1, 1, 0, kSei},
      {3, 0, 0, Bytes(shortAudio.begin() + 8, shortAudio.end())},
      {1, intra ? 0u : 1u, intra ? 1u : 0u, kISlice},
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
  EXPECT_EQ(frames[0].info.Codec, 4u);
  EXPECT_EQ(frames[0].info.Width, 208u);
  EXPECT_EQ(frames[0].info.FrameRate, 25u);
  EXPECT_EQ(frames[1].info.Codec, 31u);
  EXPECT_EQ(frames[1].info.SampleRate, 8000u);
  EXPECT_EQ(frames[1].frame, audio);
  EXPECT_EQ(frames[5].info.FrameLength, 0u);
  ExpectSameAtEveryChunking(3, file);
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

TEST(AviChunks, ChunkThatCannotBeKeptBehindACompletedOneIsReportedLost) {
  // A straddling chunk is completed in the buffer; the next one begins in
  // the same piece and goes on beyond it, but both do not fit.
  const Bytes a = PsWriter::Filler(40000, 1), b = PsWriter::Filler(30000, 2), c = PsWriter::Filler(100, 3);
  AviWriter w("MJPG", 120, 90, 10);
  w.Chunk("00dc", a).Chunk("00dc", b).Chunk("00dc", c);
  const Bytes file = w.Finish(false);
  const size_t aAt = file.size() - (8 + c.size()) - (8 + b.size()) - (8 + a.size());
  fsxtest::ChunkPlan plan{"three", {aAt + 100, 40008 + 26000 - 100, 0}};
  const auto frames = FeedAvi(4, file, plan);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].payload, a);
  EXPECT_EQ(frames[1].info.FrameLength, 0u);
  EXPECT_EQ(frames[1].info.ErrorFlags, FSX_ERR_LENGTH);
  EXPECT_EQ(frames[2].payload, c);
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

// ---- start-code path ----------------------------------------------------------

const Bytes kGroup = {0x00, 0x00, 0x01, 0xB0, 0xF5, 0x00, 0x00, 0x01, 0xB5, 0x09, 0x00, 0x00, 0x01, 0x00,
                      0x00, 0x00, 0x01, 0x20, 0x00, 0x86, 0xC4, 0x00, 0x67, 0x0C, 0x58, 0x10, 0x78, 0x51};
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

TEST(AviStartCodes, Mode2FramesAtEveryChunking) {
  AviWriter w("XVID", 176, 144, 25, 8000);
  const Bytes s = Mpeg4Stream();
  w.Chunk("00dc", Bytes(s.begin(), s.begin() + 700))
      .Chunk("01wb", PsWriter::Filler(1024, 11))
      .Chunk("00dc", Bytes(s.begin() + 700, s.end()))
      .Chunk("01wb", PsWriter::Filler(20, 12))
      .Chunk("00dc", Vop(90, 13));
  const Bytes file = w.Finish(false);
  // Audio chunks: their size as the payload length; below 32 bytes, no audio.
  const auto frames = FeedAvi(2, file, fsxtest::Whole());
  std::vector<const Frame*> audio, aux;
  for (const Frame& f : frames) {
    const bool chunk = f.frame.size() >= 4 && std::memcmp(f.frame.data(), "01wb", 4) == 0;
    if (f.info.MediaType == FSX_MEDIA_AUDIO && chunk) audio.push_back(&f);
    if (f.info.MediaType == FSX_MEDIA_AUX && f.info.Codec == 15) aux.push_back(&f);
  }
  ASSERT_EQ(audio.size(), 1u);
  EXPECT_EQ(audio[0]->payload, PsWriter::Filler(1024, 11));
  EXPECT_EQ(audio[0]->info.Codec, 15u);
  EXPECT_EQ(audio[0]->info.SampleRate, 8000u);
  ASSERT_EQ(aux.size(), 1u);
  EXPECT_EQ(aux[0]->info.FrameLength, 0u);
  ExpectSameAtEveryChunking(2, file);
}

// Mode 1 as the block stream demuxer drives it: takes every frame after a
// piece, then compacts.
std::vector<Frame> FeedMode1(const Bytes& s, const fsxtest::ChunkPlan& plan) {
  std::vector<uint8_t> buffer((1u << 20) + 4);
  AviStreamDemuxer d(buffer.data(), 1u << 20, 1, nullptr);
  FSX_FrameInfo t{};
  t.Width = 352;
  t.Height = 288;
  t.FrameRate = 25;
  t.Year = 2024;
  std::vector<Frame> out;
  size_t at = 0;
  for (size_t n : plan.Pieces(s.size())) {
    Bytes piece(s.begin() + at, s.begin() + at + n);
    d.SetTemplate(t);
    d.Input(piece.data(), static_cast<uint32_t>(n));
    while (FSX_FrameInfo* f = d.NextAny()) out.push_back(fsxtest::CopyFrame(*f));
    d.Restart(1);
    at += n;
  }
  return out;
}

TEST(AviStartCodes, Mode1FramesOfTheWholeStream) {
  const Bytes s = Mpeg4Stream();
  const auto whole = FeedMode1(s, fsxtest::Whole());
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

  for (const auto& plan : fsxtest::StandardPlans()) EXPECT_EQ(fsxtest::Diff(whole, FeedMode1(s, plan)), "") << plan.name;
  for (size_t k = 1; k < s.size(); ++k) ASSERT_EQ(fsxtest::Diff(whole, FeedMode1(s, fsxtest::SplitAt(k))), "") << k;
}

TEST(AviStartCodes, TheStreamsSecondSyncCodeOpensAFrameAtItself) {
  const Bytes s = Cat({Vop(10, 1), kGroup, Vop(50, 2), Vop(20, 3)});
  for (const auto& plan : {fsxtest::Whole(), fsxtest::Fixed(1), fsxtest::SplitAt(20)}) {
    const auto got = FeedMode1(s, plan);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].frame, Cat({Vop(10, 1), kGroup}));
    EXPECT_EQ(got[1].frame, Vop(50, 2));
    EXPECT_EQ(got[1].info.SubType, 0u);
    EXPECT_EQ(got[1].info.StreamType, 1u);
  }
}

TEST(AviStartCodes, CarriedBytesAreTheUnfinishedFrame) {
  const Bytes s = Cat({Vop(10, 1), kGroup, Vop(50, 2), Vop(20, 3), Vop(30, 4)});
  for (size_t split : {size_t{0}, size_t{5}, size_t{70}, s.size() - 3}) {
    std::vector<uint8_t> buffer(65536 + 4);
    const FSX_FrameInfo r = Record();
    AviStreamDemuxer d(buffer.data(), 65536, 2, &r);
    if (split) d.Input(s.data(), static_cast<uint32_t>(split));
    d.Input(s.data() + split, static_cast<uint32_t>(s.size() - split));
    std::vector<uint8_t> rest(64);
    uint32_t n = static_cast<uint32_t>(rest.size());
    EXPECT_EQ(d.RemainData(rest.data(), &n), static_cast<int>(Vop(30, 4).size())) << split;
    rest.resize(n);
    EXPECT_EQ(rest, Vop(30, 4)) << split;
  }
}

TEST(AviStartCodes, RestartKeepsTheFramesAlreadyClosed) {
  const Bytes s = Cat({kGroup, Vop(100, 1), Vop(50, 2), Vop(40, 3)});
  std::vector<uint8_t> buffer(65536 + 4);
  AviStreamDemuxer d(buffer.data(), 65536, 1, nullptr);
  d.Input(s.data(), 60);  // the first picture goes on beyond the piece
  d.Input(s.data() + 60, static_cast<uint32_t>(s.size() - 60));
  d.Restart(0);  // a gap: only the unfinished picture goes
  d.Input(s.data(), static_cast<uint32_t>(s.size()));
  std::vector<Frame> got;
  while (FSX_FrameInfo* f = d.NextAny()) got.push_back(fsxtest::CopyFrame(*f));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].frame, Cat({kGroup, Vop(100, 1)}));
  EXPECT_EQ(got[1].frame, Vop(50, 2));
  EXPECT_EQ(got[2].frame, Cat({kGroup, Vop(100, 1)}));
  EXPECT_EQ(got[3].frame, Vop(50, 2));
}

}  // namespace
