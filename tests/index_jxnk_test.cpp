// The index of JXNK files: chosen by the magic, entries compared one by one
// with where the writer put each frame, in both modes, with junk, frames too
// long to be frames, start codes of other formats inside payloads and a
// frame cut short at the end; key frames are the intra pictures; the probe;
// the sample recording against the clip it was made from.
#include <gtest/gtest.h>

#include <ostream>

#include "base/Platform.h"
#include "cli_run.h"
#include "index/FileIndex.h"
#include "index/JxnkIndexBuilder.h"
#include "index_support.h"
#include "support/JxnkWriter.h"
#include "support/StartCodeWriter.h"

namespace fsxtest::index {
namespace {

Bytes KeyPayload(uint8_t rate, size_t body = 300) {
  return Concat(
      {mpeg4::VisualObject(), mpeg4::ObjectLayer(6, 0, 88, 0, 144), mpeg4::UserData(rate), mpeg4::Vop(body, 0)});
}

// A JXNK file and the entries it should get.
struct JxnkFile {
  JxnkWriter w;
  std::vector<FSX_IndexRecord> keys, all;
  uint32_t video = 0;

  JxnkFile& Key(uint8_t rate, int32_t listed) { return Key(KeyPayload(rate), listed); }
  JxnkFile& Key(const Bytes& p, int32_t listed) {
    const uint32_t at = static_cast<uint32_t>(w.size());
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
  JxnkFile& Predicted(size_t body = 200) { return Video(mpeg4::Vop(body, 1)); }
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
    if (g == 2) f.Video(PayloadBytes(90));  // neither headers nor a picture: listed as video only
  }
  return f;
}

// Pictures of every kind, with and without stream headers: only intra
// pictures are key frames, also one whose headers run past the first bytes
// the builder reads.
JxnkFile PictureKinds() {
  JxnkFile f;
  const Bytes headers = Concat({mpeg4::VisualObject(), mpeg4::ObjectLayer(1, 0x86, 0xC4, 0x00, 0x67)});
  Bytes longUserData = mpeg4::UserData(30);
  longUserData.resize(600, 'u');
  f.Key(KeyPayload(25), 25).Video(Concat({headers, mpeg4::Vop(100, 1)})).Video(mpeg4::Vop(80, 2));
  f.Video(mpeg4::Vop(70, 3)).Key(mpeg4::Vop(300, 0), 0).Audio().Predicted();
  f.Key(Concat({headers, longUserData, mpeg4::Vop(200, 0)}), 30).Predicted(50);
  return f;
}

struct Case {
  const char* name;
  JxnkFile (*file)();
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
const Case kCases[] = {
    {"gapless", Recording},
    {"pictures of every kind", PictureKinds},
    {"junk and damage",
     [] {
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
    {"cut short at the end",
     [] {
       JxnkFile f = Recording();
       f.w.Video(KeyPayload(25), static_cast<int64_t>(KeyPayload(25).size() + 1));
       return f;
     }},
    {"audio cut short at the end",
     [] {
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

#ifndef _WIN32
// The JXNK sample recording, made from the MPEG-4 clip in tools/samples:
// its video frames are key frames exactly where the clip's pictures are
// intra pictures as ffprobe reads them (4 of 100), and its index lists
// exactly those; the walk says it does not handle JXNK files.
TEST(JxnkSample, KeyFramesAreTheClipsIntraPictures) {
  FSX_NEED_CLI();
  namespace cli = fsxtest::cli;
  if (!cli::OnPath("ffprobe")) GTEST_SKIP() << "ffprobe is missing";
  const std::string clip = std::string(FRAMESIFT_SOURCE_DIR) + "/tools/samples/clip-mpeg4.m4v";
  const cli::Result probe =
      cli::RunShell("ffprobe -v error -show_frames -show_entries frame=pict_type -of csv=p=0 " + cli::Quote(clip));
  std::string types;
  for (char c : probe.out)
    if (std::isalpha(static_cast<unsigned char>(c))) types += c;
  ASSERT_EQ(types.size(), 100u);
  const std::string sample = cli::Sample("jxnk-clean.jxnk").string();
  std::string kinds;
  std::vector<uint32_t> keys;
  for (const cli::Json& row : cli::JsonLines(cli::RunCli({"frames", "--json", "--video", sample}).out)) {
    kinds += row["kind"] == "key" ? 'I' : row["kind"] == "predicted" ? 'P' : row["kind"] == "bidirectional" ? 'B' : '?';
    if (row["kind"] == "key") keys.push_back(row["frame_number"].get<uint32_t>());
  }
  EXPECT_EQ(kinds, types);
  const Built b = BuildIndex(sample, 0);
  ASSERT_EQ(b.entries.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(b.entries[i].frameNumber, keys[i]);
  const cli::Result walk = cli::RunCli({"walk", sample});
  EXPECT_EQ(walk.status, 3);
  EXPECT_EQ(walk.out, "");
  EXPECT_TRUE(cli::OneLineNaming(walk, "JXNK"));
}
#endif

}  // namespace
}  // namespace fsxtest::index
