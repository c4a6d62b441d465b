// The framesift tool's time of each row and the stream type it names. Rows
// of formats without a wall clock (AVI files, JXNK frames) count the seconds
// from the start by the frame rate, in text, CSV, JSON and on the plot's
// axis, where the others keep their date and time; in JSON every row has its
// seconds from the start. info names the stream type detection chose for an
// AVI file by its video codec. The references: the frame rates the sample
// writer uses and ffprobe reads, and the video codec ffprobe reads.
// The tool is built for POSIX hosts only.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "cli_run.h"

namespace fsxtest::cli {
namespace {

fs::path Corpus(const std::string& name) { return fs::path(FRAMESIFT_SOURCE_DIR) / "tests/data/corpus" / name; }

// What ffprobe reads of the file's first video stream.
std::string Probe(const fs::path& file, const char* entry) {
  Result r = RunShell(std::string("ffprobe -v error -select_streams v:0 -show_entries stream=") + entry +
                      " -of csv=p=0 " + Quote(file.string()));
  EXPECT_EQ(r.status, 0) << r.err;
  std::string out = r.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

double ProbedRate(const fs::path& file) {
  unsigned num = 0, den = 0;
  const std::string rate = Probe(file, "avg_frame_rate");
  EXPECT_EQ(std::sscanf(rate.c_str(), "%u/%u", &num, &den), 2) << rate;
  return den ? static_cast<double>(num) / den : 0;
}

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", s);
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct TimeCase {
  fs::path file;
  bool wallClock;
  double rate;  // of the video; 0: as ffprobe reads it
};

TEST(CliTime, RowsCountTheSecondsFromTheStartByTheFrameRate) {
  FSX_NEED_CLI();
  const bool probe = OnPath("ffprobe");
  const TimeCase cases[] = {
      // The samples: 25 pictures a second, each with its audio frame.
      {Sample("avi-clean.avi"), false, 25},
      {Sample("jxnk-clean.jxnk"), false, 25},  // its frames carry no rate: 25
      {Sample("jxmf-clean.jxmf"), true, 25},
      {Sample("startcode-clean.sc"), true, 25},
      // AVI files of other muxers, MJPEG at 10 pictures a second among them.
      {Corpus("ff-avi-h264-pcm.avi"), false, 0},
      {Corpus("ff-avi-mjpeg-alaw.avi"), false, 0},
      {Corpus("ff-avi-mpeg4-pcm.avi"), false, 0},
      {Corpus("ff-avi-audio-first-h264.avi"), false, 0},  // audio rows before the first picture
      {Corpus("gst-avi-mjpeg-pcm.avi"), false, 0},
      {Corpus("mencoder-h264-pcm.avi"), false, 0},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.file.string());
    if (!c.rate && !probe) continue;  // no reference for the muxers' files
    const double rate = c.rate ? c.rate : ProbedRate(c.file);
    ASSERT_GT(rate, 0);
    Result json = RunCli({"frames", "--json", c.file.string()});
    Result text = RunCli({"frames", c.file.string()});
    Result csv = RunCli({"frames", "--csv", c.file.string()});
    ASSERT_EQ(json.status, 0) << json.err;
    std::vector<Json> rows = JsonLines(json.out);
    std::vector<std::string> textRows = Lines(text.out), csvRows = Lines(csv.out);
    ASSERT_EQ(textRows.size(), rows.size() + 1);  // with the header
    ASSERT_EQ(csvRows.size(), rows.size() + 1);
    // Picture k is at k / rate; every other row at the picture before it.
    int picture = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
      const Json& row = rows[i];
      if (row["media"] == "video") ++picture;
      const double want = std::round(1000.0 * std::max(picture, 0) / rate) / 1000;
      ASSERT_TRUE(row["elapsed"].is_number()) << row.dump();
      EXPECT_NEAR(row["elapsed"].get<double>(), want, 1e-9) << "row " << i;
      if (c.wallClock) {
        EXPECT_TRUE(row["time"].is_string()) << row.dump();
        continue;
      }
      EXPECT_TRUE(row["time"].is_null()) << row.dump();
      EXPECT_NE(textRows[i + 1].find("  " + Seconds(want) + " "), std::string::npos) << textRows[i + 1];
      // The eleventh field of the CSV row.
      std::istringstream fields(csvRows[i + 1]);
      std::string field;
      for (int k = 0; k < 11; ++k) std::getline(fields, field, ',');
      EXPECT_EQ(field, Seconds(want)) << csvRows[i + 1];
    }
  }
}

TEST(CliTime, ThePlotOfAnAviFileHasTheSecondsOnItsAxis) {
  FSX_NEED_CLI();
  // 100 pictures at 25 a second (the sample writer's): the five labels
  // stand under pictures 0, 24, 49, 74 and 99.
  fs::path svg = Scratch() / "avi-time.svg";
  Result r = RunCli({"plot", Sample("avi-clean.avi").string(), "-o", svg.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = ReadText(svg);
  for (int picture : {0, 24, 49, 74, 99})
    EXPECT_NE(text.find(">" + Seconds(picture / 25.0) + "</text>"), std::string::npos) << picture;
  EXPECT_NE(text.find("seconds from the start"), std::string::npos);
  EXPECT_EQ(text.find("1970"), std::string::npos);
}

TEST(CliTime, InfoNamesTheStreamTypeOfAnAviFileByItsVideoCodec) {
  FSX_NEED_CLI();
  if (!OnPath("ffprobe")) GTEST_SKIP() << "ffprobe is missing";
  std::vector<fs::path> files = {Sample("avi-clean.avi")};
  for (const auto& entry : fs::directory_iterator(Corpus("")))
    if (entry.path().extension() == ".avi") files.push_back(entry.path());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    // The stream header's FourCC names the codec: H.264 (under any of its
    // FourCCs) 4, MJPEG 3, any other 1.
    const std::string fourcc = Probe(file, "codec_tag_string");
    const bool h264 = fourcc == "H264" || fourcc == "h264" || fourcc == "X264" || fourcc == "x264" ||
                      fourcc == "avc1" || fourcc == "AVC1";
    const int want = h264 ? 4 : fourcc == "MJPG" ? 3 : 1;
    Result json = RunCli({"info", "--json", file.string()});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(Json::parse(json.out)["stream_type"], want) << fourcc;
    Result text = RunCli({"info", file.string()});
    EXPECT_NE(text.out.find("(stream type " + std::to_string(want) + ")"), std::string::npos) << text.out;
  }
}

}  // namespace
}  // namespace fsxtest::cli

#endif  // _WIN32
