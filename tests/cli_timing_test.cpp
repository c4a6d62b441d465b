// The times remux writes, read back by ffprobe and ffmpeg, on files ffmpeg
// makes at test time: AVI files at 12.5, 7.5 and 29.97 pictures a second
// keep their duration (the exact rate of the stream header, where the
// records carry 12, 7 and 29) and their audio's; --rate wins; B-pictures of
// MPEG-4 Part 2 (packed by XviD too) and H.264 in AVI get the presentation
// and decoding stamps a player needs (ffmpeg decodes every picture, the same
// as from the AVI file, without a word); program-stream seconds count from
// the first picture, a cut keeps the audio of its span and a whole remux
// the audio before the first picture.
// The tool is built for POSIX hosts only.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "cli_ffmpeg.h"

namespace fsxtest::cli {
namespace {

struct RateCase {
  const char* name;
  const char* rate;  // as ffmpeg takes it
  double fps;
  const char* codecs;
};

class CliTimingRates : public testing::TestWithParam<RateCase> {};

TEST_P(CliTimingRates, PicturesKeepTheirSlotsAndTheAudioItsLength) {
  FSX_NEED_MEDIA();
  const RateCase& c = GetParam();
  const fs::path in = Made(std::string(c.name) + ".avi", Source(c.rate, 4) + " " + c.codecs);
  const std::vector<double> slots = VideoTimes(in, "dts_time");
  ASSERT_FALSE(slots.empty());
  const double videoEnd = slots.back() + 1 / c.fps;  // the last picture lasts one interval
  const fs::path out = Scratch() / (std::string(c.name) + ".mkv");
  const Result r = RunCli({"remux", "--force", in.string(), out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("left out: nothing"), std::string::npos) << r.out;
  const std::vector<double> t = VideoTimes(out);
  ASSERT_EQ(t.size(), slots.size());
  for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], slots[i], 0.0015) << i;
  const std::vector<double> d = VideoTimes(out, "duration_time");
  EXPECT_NEAR(d.back(), 1 / c.fps, 0.0015);
  // The audio as long as the file's, against pictures as long as theirs.
  double audio = 0;
  for (const auto& row : ProbeCsv(out, "a", "packet=duration_time")) audio += std::stod(row[0]);
  double audioIn = 0;
  for (const auto& row : ProbeCsv(in, "a", "packet=duration_time")) audioIn += std::stod(row[0]);
  EXPECT_NEAR(audio, audioIn, 0.002);
  EXPECT_NEAR(audio, videoEnd, 0.2);
  EXPECT_TRUE(Decodes(out));
  EXPECT_EQ(DecodedSums(out), DecodedSums(in));
}

INSTANTIATE_TEST_SUITE_P(Avi, CliTimingRates,
                         testing::Values(RateCase{"mjpeg-12.5-pcm", "12.5", 12.5, "-c:v mjpeg -c:a pcm_s16le"},
                                         RateCase{"mpeg4-7.5-alaw", "7.5", 7.5, "-c:v mpeg4 -c:a pcm_alaw"},
                                         RateCase{"h264-29.97-mp3", "30000/1001", 30000.0 / 1001,
                                                  "-c:v libx264 -bf 0 -c:a libmp3lame"}),
                         [](const auto& info) { return ParamName(info.param.name); });

// --rate wins over the records' rate (the JXMF sample's frames say 25).
TEST(CliTiming, TheRateGivenWins) {
  FSX_NEED_MEDIA();
  for (const auto& [rate, interval] : {std::pair<const char*, double>{"12.5", 0.08}, {"30000/1001", 1001.0 / 30000}}) {
    SCOPED_TRACE(rate);
    const fs::path out = Scratch() / "rate.mp4";
    const Result r = RunCli({"remux", "--force", Sample("jxmf-clean.jxmf").string(), out.string(), "--rate", rate});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<double> t = VideoTimes(out);
    ASSERT_EQ(t.size(), 100u);
    for (size_t i = 0; i < t.size(); i += 9) EXPECT_NEAR(t[i], interval * static_cast<double>(i), 0.0015) << i;
  }
}

struct ReorderCase {
  const char* name;
  const char* codecs;
  bool mencoder;  // made by MEncoder's XviD (packed B-frames) from an ffmpeg source
};

class CliTimingReorder : public testing::TestWithParam<ReorderCase> {};

TEST_P(CliTimingReorder, BPicturesDecodeAsFromTheAviFile) {
  FSX_NEED_MEDIA();
  const ReorderCase& c = GetParam();
  fs::path in;
  if (c.mencoder) {
    if (!OnPath("mencoder")) GTEST_SKIP() << "MEncoder is not installed";
    const fs::path raw =
        Made("reorder-source.avi", "-f lavfi -i testsrc=size=64x48:rate=25 -t 4 -c:v rawvideo -pix_fmt yuv420p");
    in = Scratch() / "made" / (std::string(c.name) + ".avi");
    const Result m =
        RunShell("mencoder -really-quiet " + Quote(raw.string()) + " " + c.codecs + " -o " + Quote(in.string()));
    ASSERT_EQ(m.status, 0) << m.err;
  } else {
    in = Made(std::string(c.name) + ".avi", "-f lavfi -i testsrc=size=64x48:rate=25 -t 4 " + std::string(c.codecs));
  }
  const std::vector<std::string> want = DecodedSums(in);
  ASSERT_EQ(want.size(), 100u);
  for (const char* ext : {"mkv", "mp4"}) {
    SCOPED_TRACE(ext);
    const fs::path out = Scratch() / (std::string(c.name) + "." + ext);
    const Result r = RunCli({"remux", "--force", in.string(), out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("100 video frames"), std::string::npos) << r.out;
    EXPECT_TRUE(Decodes(out));
    EXPECT_EQ(DecodedSums(out), want);
    // Each picture is decoded at its slot and shown no earlier.
    const auto rows = ProbeCsv(out, "v", "packet=pts_time,dts_time");
    ASSERT_EQ(rows.size(), 100u);
    std::vector<double> pts;
    for (size_t i = 0; i < rows.size(); ++i) {
      pts.push_back(std::stod(rows[i][0]));
      if (rows[i].size() > 1 && rows[i][1] != "N/A") {
        EXPECT_LE(std::stod(rows[i][1]), pts.back() + 1e-6) << i;
      }
    }
    std::sort(pts.begin(), pts.end());
    EXPECT_EQ(std::adjacent_find(pts.begin(), pts.end()), pts.end());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Avi, CliTimingReorder,
    testing::Values(
        ReorderCase{"mpeg4-bframes", "-c:v mpeg4 -bf 2 -g 25", false},
        ReorderCase{"h264-bframes", "-c:v libx264 -x264-params bframes=2:b-adapt=0:b-pyramid=none -g 25", false},
        ReorderCase{"h264-pyramid", "-c:v libx264 -x264-params bframes=3:b-adapt=0:b-pyramid=normal -g 25", false},
        ReorderCase{"xvid-packed", "-ovc xvid -xvidencopts bitrate=300:max_bframes=2:packed -nosound -ffourcc DX50",
                    true}),
    [](const auto& info) { return ParamName(info.param.name); });

// The RGB pixels of a picture (the first the filter lets through).
std::string Rgb(const fs::path& file, const std::string& filter) {
  return RunShell("ffmpeg -v error -nostdin -i " + Quote(file.string()) +
                  (filter.empty() ? "" : " -vf " + Quote(filter)) + " -frames:v 1 -pix_fmt rgb24 -f rawvideo -")
      .out;
}

double MeanDifference(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i)
    sum += std::abs(static_cast<int>(static_cast<uint8_t>(a[i])) - static_cast<int>(static_cast<uint8_t>(b[i])));
  return sum / static_cast<double>(a.size());
}

// A program stream with a key picture every 10 s (the audio begins 10 ms
// before the first picture, as ffmpeg's vob muxer writes it).
fs::path TenSecondGroups() {
  return Made("groups-10s.vob", Source("25", 30, 48000) + " -c:v libx264 -g 250 -keyint_min 250 -bf 0 -c:a mp2 -f vob");
}

TEST(CliTiming, ProgramStreamSecondsCountFromTheFirstPicture) {
  FSX_NEED_MEDIA();
  const fs::path in = TenSecondGroups(), out = Scratch() / "groups-cut.mkv";
  Result r = RunCli({"remux", "--force", in.string(), out.string(), "--start", "20", "--end", "29.9"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<double> t = VideoTimes(out);
  ASSERT_EQ(t.size(), 250u);  // the group from 20 s, not from 10 s
  std::sort(t.begin(), t.end());
  EXPECT_NEAR(t.back() - t.front(), 249 * 0.04, 0.0015);
  // The audio of the same span: 10 s from the first picture's start.
  const auto audio = ProbeCsv(out, "a", "packet=pts_time,duration_time");
  ASSERT_FALSE(audio.empty());
  EXPECT_NEAR(std::stod(audio.front()[0]), t.front(), 0.025);
  EXPECT_NEAR(std::stod(audio.back()[0]) + std::stod(audio.back()[1]), t.back() + 0.04, 0.025);
  EXPECT_TRUE(Decodes(out));

  // The snapshot at 10 s is the picture ffmpeg shows at 10 s (the 251st,
  // whose counter reads 10), not the one before it.
  const fs::path png = Scratch() / "at10.png";
  r = RunCli({"snapshot", "--force", in.string(), "--at", "10", "-o", png.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("the key picture of 10.000 s"), std::string::npos) << r.out;
  const std::string ours = Rgb(png, ""), at10 = Rgb(in, "select=eq(n\\,250)"), before = Rgb(in, "select=eq(n\\,249)");
  ASSERT_EQ(ours.size(), 64u * 48 * 3);
  EXPECT_LT(MeanDifference(ours, at10), 2.0);
  EXPECT_LT(MeanDifference(ours, at10) * 4, MeanDifference(ours, before));

  // A whole remux keeps the audio that leads the first picture, and says
  // that nothing was left out.
  r = RunCli({"remux", "--force", in.string(), out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("left out: nothing"), std::string::npos) << r.out;
  const auto whole = ProbeCsv(out, "a", "packet=pts_time");
  const auto inAudio = ProbeCsv(in, "a", "packet=pts_time");
  EXPECT_EQ(whole.size(), inAudio.size());
  const std::vector<double> v = VideoTimes(out);
  ASSERT_FALSE(v.empty());
  const double lead = std::stod(ProbeCsv(in, "v", "packet=pts_time")[0][0]) - std::stod(inAudio[0][0]);
  EXPECT_NEAR(*std::min_element(v.begin(), v.end()) - std::stod(whole[0][0]), lead, 0.0015);
}

}  // namespace
}  // namespace fsxtest::cli

#endif  // _WIN32
