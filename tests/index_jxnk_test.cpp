// The index of JXNK files: chosen by the magic, entries compared one by one
// with where the writer put each frame, in both modes, with junk, frames too
// long to be frames, start codes of other formats inside payloads and a
// frame cut short at the end; the probe.
#include <gtest/gtest.h>

#include <ostream>

#include "base/Platform.h"
#include "index/FileIndex.h"
#include "index/JxnkIndexBuilder.h"
#include "index_support.h"
#include "support/JxnkWriter.h"
#include "support/StartCodeWriter.h"

namespace fsxtest::index {
namespace {

Bytes KeyPayload(uint8_t rate, size_t body = 300) {
  return Concat({mpeg4::VisualObject(), mpeg4::ObjectLayer(6, 0, 88, 0, 144), mpeg4::UserData(rate), mpeg4::Vop(body)});
}

// A JXNK file and the entries it should get.
struct JxnkFile {
  JxnkWriter w;
  std::vector<FSX_IndexRecord> keys, all;
  uint32_t video = 0;

  JxnkFile& Key(uint8_t rate, int32_t listed) {
    const uint32_t at = static_cast<uint32_t>(w.size());
    const Bytes p = KeyPayload(rate);
    w.Video(p);
    keys.push_back({at, ++video, static_cast<uint32_t>(p.size() + 8), listed, 0});
    all.push_back(keys.back());
    return *this;
  }
  JxnkFile& Video(const Bytes& p) {
    all.push_back({static_cast<uint32_t>(w.size()), ++video, static_cast<uint32_t>(p.size() + 8), 0, 0});
    w.Video(p);
    return *this;
  }
  JxnkFile& Predicted(size_t body = 200) { return Video(mpeg4::Vop(body)); }
  JxnkFile& Audio(size_t n = 160) {
    all.push_back({static_cast<uint32_t>(w.size()), 0, static_cast<uint32_t>(n + 8), -1, 0});
    w.Audio(10, 2, PayloadBytes(n));
    return *this;
  }
  JxnkFile& Raw(const Bytes& b) {
    w.Raw(b);
    return *this;
  }
};

JxnkFile Recording() {
  JxnkFile f;
  f.Audio();
  for (int g = 0; g < 6; ++g) {
    f.Key(25, 25).Predicted().Audio().Predicted(400);
    if (g == 2) f.Video(PayloadBytes(90));  // neither headers nor a picture first: listed as video only
  }
  return f;
}

struct Case {
  const char* name;
  JxnkFile (*file)();
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
const Case kCases[] = {
    {"gapless", Recording},
    {"junk and damage", [] {
       JxnkFile f;
       f.Raw(PayloadBytes(33)).Key(255, 1).Predicted();
       f.Raw({'J', 'X', 'N'}).Audio().Raw(PayloadBytes(5000));
       f.Key(200, 25);
       f.Raw({0, 0, 1, 0xF0, 1});
       f.Key(12, 12);
       // A frame longer than any frame: passed over byte by byte; the codes of
       // its payload open no frame.
       f.w.Video(KeyPayload(25), 2000000);
       f.Predicted();
       // Start codes of the start-code format inside a payload.
       StartCodeWriter sc;
       sc.Key(0xFD, PayloadBytes(40)).Predicted(0xFC, PayloadBytes(30));
       f.Video(Concat({mpeg4::Vop(20), sc.bytes()}));
       f.Key(25, 25).Audio();
       return f;
     }},
    {"cut short at the end", [] {
       JxnkFile f = Recording();
       f.w.Video(KeyPayload(25), static_cast<int64_t>(KeyPayload(25).size() + 1));
       return f;
     }},
    {"audio cut short at the end", [] {
       JxnkFile f = Recording();
       f.w.Audio(10, 2, PayloadBytes(50), 51);
       return f;
     }},
};

class JxnkIndex : public ::testing::TestWithParam<Case> {};

TEST_P(JxnkIndex, EntriesAreTheFramesLaidDown) {
  const JxnkFile f = GetParam().file();
  const std::string path = TempFile(f.w.bytes());
  for (int32_t mode : {0, 1, 3}) {
    const auto& want = mode ? f.all : f.keys;
    const Built b = BuildIndex(path, mode);
    EXPECT_EQ(b.count, static_cast<int>(want.size())) << "mode " << mode;
    EXPECT_EQ(Diff(want, b.entries), "") << "mode " << mode;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, JxnkIndex, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n;
  for (const char* c = info.param.name; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return n;
});

TEST(JxnkIndex, ChosenByTheMagicAndSummarised) {
  const JxnkFile f = Recording();
  fsx::FileIndex index;
  ASSERT_EQ(index.Open(TempFile(f.w.bytes()).c_str(), 0), 1);
  EXPECT_EQ(index.CurrentBuilder(), &index.Jxnk());
  EXPECT_EQ(index.StartOffset(), 0u);  // the first audio frame
  fsx::IndexInfo info;
  ASSERT_EQ(index.WaitTimed(INT64_MAX, &info), 0);
  EXPECT_EQ(info.frameCount, f.video);
  EXPECT_EQ(info.frameRate, 25u);
  EXPECT_EQ(info.videoCodec, 1u);
  EXPECT_EQ(info.channels, 1u);
  EXPECT_EQ(info.audioCodec, 22u);
  EXPECT_EQ(info.sampleRate, 8000u);
  EXPECT_EQ(info.audioFrameCount, 7u);
  EXPECT_EQ(info.clockSeconds, 0u);
  EXPECT_EQ(index.EntryCount(), f.keys.size());
}

TEST(JxnkIndex, FilesWithoutKeyFrames) {
  JxnkFile f;
  for (int i = 0; i < 10; ++i) f.Predicted().Audio();
  const std::string path = TempFile(f.w.bytes());
  EXPECT_EQ(BuildIndex(path, 0).count, 0);
  const Built b = BuildIndex(path, 1);
  EXPECT_EQ(Diff(f.all, b.entries), "");
}

}  // namespace
}  // namespace fsxtest::index
