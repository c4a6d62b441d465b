// The tool's reading of files made by ffmpeg, against ffprobe's: the exact
// picture rate of AVI files at 12.5, 7.5 and 29.97 a second (the video
// stream header's dwRate / dwScale, where the library's records carry whole
// numbers) in info and in the rows' times of frames; the audio codecs by the
// names of the stream format; a program stream's time span from its PES
// stamps, its rate and its audio from the MPEG audio headers.
// The tool is built for POSIX hosts only.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli_ffmpeg.h"

namespace fsxtest::cli {
namespace {

double Fraction(const std::string& text) {
  unsigned num = 0, den = 0;
  EXPECT_EQ(std::sscanf(text.c_str(), "%u/%u", &num, &den), 2) << text;
  return den ? static_cast<double>(num) / den : 0;
}

struct AviCase {
  const char* name;
  const char* rate;    // the source's, as ffmpeg takes it
  const char* codecs;  // ffmpeg's -c:v and -c:a
};

class CliReadingAvi : public testing::TestWithParam<AviCase> {};

TEST_P(CliReadingAvi, RateAudioAndRowTimesAreTheFilesOwn) {
  FSX_NEED_FFMPEG();
  const AviCase& c = GetParam();
  const fs::path file = Made(std::string(c.name) + ".avi", Source(c.rate, 2.5) + " " + c.codecs);
  const std::string rate = ProbeOne(file, "v", "r_frame_rate");
  Result info = RunCli({"info", "--json", file.string()});
  ASSERT_EQ(info.status, 0) << info.err;
  const Json j = Json::parse(info.out);
  EXPECT_EQ(j["video"]["frame_rates_exact"], Json::array({rate}));
  EXPECT_EQ(j["video"]["frame_rates"], Json::array({std::round(Fraction(rate) * 1000) / 1000}));
  EXPECT_EQ(j["audio"]["codecs"], Json::array({ProbeOne(file, "a", "codec_name")}));
  EXPECT_EQ(j["audio"]["sample_rates"], Json::array({std::stoi(ProbeOne(file, "a", "sample_rate"))}));
  EXPECT_EQ(j["audio"]["channels"], Json::array({std::stoi(ProbeOne(file, "a", "channels"))}));

  // Each picture at its slot of the stream: ffprobe's decoding time.
  const std::vector<double> slots = VideoTimes(file, "dts_time");
  std::vector<Json> rows;
  for (const Json& row : JsonLines(RunCli({"frames", "--json", "--video", file.string()}).out)) rows.push_back(row);
  ASSERT_EQ(rows.size(), slots.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_NEAR(rows[i]["elapsed"].get<double>(), slots[i], 0.0006) << i;
    EXPECT_EQ(rows[i]["rate_exact"], rate) << i;
  }
  EXPECT_NEAR(j["time"]["end"].get<double>(), slots.back(), 0.0006);
  EXPECT_EQ(j["time"]["wall_clock"], false);
  const std::string text = RunCli({"info", file.string()}).out;
  // A whole rate as a number, any other with its fraction too.
  const bool whole = rate.size() > 2 && rate.compare(rate.size() - 2, 2, "/1") == 0;
  EXPECT_NE(text.find(whole ? " " + rate.substr(0, rate.size() - 2) + " fps;" : " fps (" + rate + ")"),
            std::string::npos)
      << text;
}

INSTANTIATE_TEST_SUITE_P(Rates, CliReadingAvi,
                         testing::Values(AviCase{"mjpeg-12.5", "12.5", "-c:v mjpeg -c:a pcm_s16le"},
                                         AviCase{"mpeg4-7.5", "7.5", "-c:v mpeg4 -c:a pcm_alaw"},
                                         AviCase{"h264-29.97", "30000/1001", "-c:v libx264 -c:a libmp3lame"},
                                         AviCase{"mpeg4-29.97-mulaw", "30000/1001", "-c:v mpeg4 -c:a pcm_mulaw"},
                                         // six channels of floats: a WAVE_FORMAT_EXTENSIBLE stream format
                                         AviCase{"mjpeg-25-f32", "25", "-c:v mjpeg -ac 6 -c:a pcm_f32le"}),
                         [](const auto& info) { return ParamName(info.param.name); });

struct ProgramCase {
  const char* name;
  const char* rate;
  const char* codecs;
  const char* exact;  // the source's rate as a fraction (ffprobe reads the H.264 timing of 12.5 as 25/12)
};

class CliReadingProgram : public testing::TestWithParam<ProgramCase> {};

// The time span of the stamped pictures, from the first picture's stamp;
// the rate their stamps step by (several small pictures share a packet, so
// only the first is stamped); the audio of its MPEG audio headers.
TEST_P(CliReadingProgram, TimeRateAndAudioComeFromTheStream) {
  FSX_NEED_FFMPEG();
  const ProgramCase& c = GetParam();
  const fs::path file = Made(std::string(c.name) + ".vob",
                             Source(c.rate, 3, 48000) + " -ac 2 " + c.codecs + " -c:a mp2 -b:a 192k -f vob");
  Result info = RunCli({"info", "--json", file.string()});
  ASSERT_EQ(info.status, 0) << info.err;
  const Json j = Json::parse(info.out);
  EXPECT_EQ(j["video"]["frame_rates_exact"], Json::array({c.exact}));
  // MPEG-4 with B-pictures is of the advanced simple profile.
  EXPECT_EQ(j["video"]["sizes"], Json::array({ProbeOne(file, "v", "width") + "x" + ProbeOne(file, "v", "height")}));
  EXPECT_EQ(j["audio"]["codecs"], Json::array({"mp2"}));
  EXPECT_EQ(j["audio"]["sample_rates"], Json::array({48000}));
  EXPECT_EQ(j["audio"]["channels"], Json::array({2}));
  EXPECT_EQ(j["audio"]["bit_rates"], Json::array({std::stoi(ProbeOne(file, "a", "bit_rate"))}));
  // The PES stamps as ffprobe reads them without its parsers (a packet
  // without a stamp has none), from the first video packet's.
  std::vector<double> stamps;
  for (const auto& row : ProbeCsv(file, "v", "packet=pts_time", "-fflags +noparse"))
    if (row[0] != "N/A") stamps.push_back(std::stod(row[0]));
  ASSERT_GE(stamps.size(), 2u);
  const double first = stamps.front();
  const auto [low, high] = std::minmax_element(stamps.begin(), stamps.end());
  EXPECT_NEAR(j["time"]["start"].get<double>(), *low - first, 0.0006);
  EXPECT_NEAR(j["time"]["end"].get<double>(), *high - first, 0.0006);
  EXPECT_EQ(j["time"]["first"], nullptr);
  // Rows of video packs with a stamp stand at it.
  for (const Json& row : JsonLines(RunCli({"frames", "--json", "--video", file.string()}).out)) {
    const double t = row["elapsed"].get<double>();
    bool found = false;
    for (double s : stamps) found = found || std::fabs(s - first - t) < 0.0006;
    EXPECT_TRUE(found) << t;
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, CliReadingProgram,
                         testing::Values(ProgramCase{"h264-25", "25", "-c:v libx264 -g 25", "25/1"},
                                         ProgramCase{"mpeg4-bframes-29.97", "30000/1001", "-c:v mpeg4 -bf 2",
                                                     "30000/1001"},
                                         ProgramCase{"h264-12.5", "12.5", "-c:v libx264 -bf 0", "25/2"},
                                         // 3753.75 ticks a picture, so steps of several pictures
                                         // are no whole multiple of the smallest one
                                         ProgramCase{"h264-23.976", "24000/1001", "-c:v libx264 -bf 0", "24000/1001"}),
                         [](const auto& info) { return ParamName(info.param.name); });

// The format's name follows the pack headers: MPEG-1 system streams (12-byte
// packs) are not called MPEG-2 program streams.
TEST(CliReading, SystemStreamsAreNamedByTheirPackHeaders) {
  FSX_NEED_CLI();
  const fs::path corpus = fs::path(FRAMESIFT_SOURCE_DIR) / "tests/data/corpus";
  for (const auto& [name, title] :
       {std::pair<const char*, const char*>{"ff-mpeg1-h264-mp2.mpg", "MPEG-1 system stream"},
        {"ff-vob-h264-mp2.vob", "MPEG-2 program stream"},
        {"gst-ps-h264-mp2.mpg", "MPEG-2 program stream"}}) {
    Result r = RunCli({"info", "--json", (corpus / name).string()});
    ASSERT_EQ(r.status, 0) << name << r.err;
    EXPECT_EQ(Json::parse(r.out)["format_title"], title) << name;
  }
}

// AVI video of a codec the library does not cut (FFV1, raw pictures): every
// chunk is a video frame of its whole payload with the codec note, no
// damage, so extract writes ffmpeg's video stream and check says clean.
TEST(CliReading, AviVideoOfAnotherCodecKeepsItsChunks) {
  FSX_NEED_FFMPEG();
  for (const char* codec : {"ffv1", "rawvideo -pix_fmt bgr24"}) {
    SCOPED_TRACE(codec);
    const std::string name = std::string(codec).substr(0, 4) + "-other.avi";
    const fs::path file = Made(name, Source("5", 1.2) + " -c:v " + codec + " -c:a pcm_alaw");
    const fs::path reference = Scratch() / (name + ".video"), video = Scratch() / (name + ".extracted");
    ASSERT_EQ(RunShell("ffmpeg -v error -nostdin -y -i " + Quote(file.string()) + " -map 0:v -c copy -f rawvideo " +
                       Quote(reference.string()))
                  .status,
              0);
    fs::remove(video);
    Result extract = RunCli({"extract", file.string(), "--video", video.string()});
    ASSERT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(extract.err.find("find error frame"), std::string::npos) << extract.err;
    EXPECT_TRUE(ReadBytes(video) == ReadBytes(reference));
    Result check = RunCli({"check", "--json", file.string()});
    EXPECT_EQ(check.status, 0) << check.out;
    const Json j = Json::parse(check.out);
    EXPECT_EQ(j["clean"], true);
    ASSERT_EQ(j["problems"].size(), 1u);
    EXPECT_EQ(j["problems"][0]["kind"], "unknown-codec");
    size_t pictures = 0;
    for (const Json& row : JsonLines(RunCli({"frames", "--json", "--video", file.string()}).out)) {
      EXPECT_EQ(row["codec_name"], "unknown");
      ++pictures;
    }
    EXPECT_EQ(pictures, ProbeCsv(file, "v", "packet=size").size());
  }
}

}  // namespace
}  // namespace fsxtest::cli

#endif  // _WIN32
