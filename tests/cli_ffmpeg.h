// ffmpeg and ffprobe for the tests of the tool's media commands and of its
// reading of files: recordings made at test time (small and quick), and
// ffprobe's reading of files as the reference.
#pragma once

#ifndef _WIN32

#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"

namespace fsxtest::cli {

#ifdef FRAMESIFT_CLI_MEDIA
inline constexpr bool kHaveMedia = true;
#else
inline constexpr bool kHaveMedia = false;
#endif

inline bool HaveFfmpeg() { return OnPath("ffprobe") && OnPath("ffmpeg"); }

#define FSX_NEED_FFMPEG() \
  FSX_NEED_CLI();         \
  if (!::fsxtest::cli::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed"

#define FSX_NEED_MEDIA() \
  FSX_NEED_FFMPEG();     \
  if (!::fsxtest::cli::kHaveMedia) GTEST_SKIP() << "the tool is built without remux, snapshot and sheet"

// A file that ffmpeg makes from its arguments (inputs and outputs options
// without the output name), once per test process.
inline fs::path Made(const std::string& name, const std::string& args) {
  const fs::path dir = Scratch() / "made";
  const fs::path file = dir / name;
  if (fs::exists(file)) return file;
  fs::create_directories(dir);
  const Result r = RunShell("ffmpeg -v error -nostdin -y " + args + " " + Quote(file.string()));
  EXPECT_EQ(r.status, 0) << args << "\n" << r.err;
  return file;
}

// A test picture with a tone, at a rate, for some seconds: the lavfi inputs.
inline std::string Source(const std::string& rate, double seconds, int audioRate = 8000, const char* size = "64x48") {
  std::ostringstream s;
  s << "-f lavfi -i testsrc=size=" << size << ":rate=" << rate << " -f lavfi -i sine=sample_rate=" << audioRate
    << " -t " << seconds;
  return s.str();
}

// ffprobe's lines of CSV for the entries asked of the streams selected
// ("v", "a"), one value list a line.
inline std::vector<std::vector<std::string>> ProbeCsv(const fs::path& file, const std::string& select,
                                                      const std::string& entries, const std::string& extra = "") {
  Result r = RunShell("ffprobe -v error " + extra + " -select_streams " + select + " -show_entries " + entries +
                      " -of csv=p=0 " + Quote(file.string()));
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::istringstream f(line);
    for (std::string v; std::getline(f, v, ',');) fields.push_back(v);
    rows.push_back(fields);
  }
  return rows;
}

// One value ffprobe reads of the first stream selected.
inline std::string ProbeOne(const fs::path& file, const std::string& select, const std::string& entry) {
  const auto rows = ProbeCsv(file, select + ":0", "stream=" + entry);
  return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
}

// The video packets' times (pts_time, dts_time, duration_time), in file order.
inline std::vector<double> VideoTimes(const fs::path& file, const char* which = "pts_time") {
  std::vector<double> t;
  for (const auto& row : ProbeCsv(file, "v", std::string("packet=") + which))
    if (!row.empty() && row[0] != "N/A") t.push_back(std::stod(row[0]));
  return t;
}

// ffmpeg decodes the whole file without a word.
inline ::testing::AssertionResult Decodes(const fs::path& file) {
  Result r = RunShell("ffmpeg -v error -nostdin -i " + Quote(file.string()) + " -f null -");
  if (r.status == 0 && r.err.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "ffmpeg: " << r.err;
}

// The MD5 sums of the pictures ffmpeg decodes from the file's first video
// stream, in the order it shows them (input options before -i: extra).
inline std::vector<std::string> DecodedSums(const fs::path& file, const std::string& extra = "") {
  Result r =
      RunShell("ffmpeg -v quiet -nostdin " + extra + " -i " + Quote(file.string()) + " -map 0:v:0 -f framemd5 -");
  std::vector<std::string> sums;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t comma = line.rfind(',');
    sums.push_back(line.substr(comma + 1));
  }
  return sums;
}

inline int DecodedPictures(const fs::path& file) { return static_cast<int>(DecodedSums(file).size()); }

// One decode of every stream: what ffmpeg says (nothing, for a clean file)
// and the sums of the pictures of stream 0.
struct Decoded {
  std::string said;
  std::vector<std::string> sums;
};
inline Decoded DecodeAll(const fs::path& file) {
  const Result r = RunShell("ffmpeg -v error -nostdin -i " + Quote(file.string()) + " -f framemd5 -");
  Decoded d{r.status == 0 ? r.err : "exit " + std::to_string(r.status) + ": " + r.err, {}};
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("0,", 0) == 0) d.sums.push_back(line.substr(line.rfind(',') + 1));
  return d;
}

}  // namespace fsxtest::cli

#endif  // _WIN32
