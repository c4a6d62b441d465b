// The framesift tool's memory stays flat whatever the damage: problems are
// written out as they are found (or only counted), never kept, so every
// command stays within 32 MB on a file where nearly every frame is damaged;
// in the dev preset the same on a damaged file of 2 GB. The tool is built
// for POSIX hosts only.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "support/Recordings.h"

namespace fsxtest::cli {
namespace {

constexpr long kMostKb = 32 * 1024;

// A sanitizer's own memory (shadow, quarantine) is no memory of the tool's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Runs the command and checks its status and peak resident size.
Result Within32Mb(const std::vector<std::string>& args, int status) {
  const Measured m = RunCliMeasured(args);
  EXPECT_EQ(m.result.status, status) << args[0] << ": " << m.result.err;
  EXPECT_GT(m.peakKb, 0) << args[0];
  EXPECT_LE(m.peakKb, kMostKb) << args[0] << " " << (args.size() > 1 ? args[1] : "");
  return m.result;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Problems in the text report: its rows (between the header and the summary line).
size_t Rows(const std::string& text) {
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  return lines >= 2 ? lines - 2 : 0;
}

TEST(CliMemory, EveryCommandStaysFlatOnAHeavilyDamagedFile) {
  FSX_NEED_CLI();
  if (!CanMeasure()) GTEST_SKIP() << "/usr/bin/time is not installed";
  if (kSanitized) GTEST_SKIP() << "a sanitizer's memory is not the tool's";
  const fs::path file = Scratch() / "heavily-damaged.jxmf";
  WriteBytes(file, DamagedJxmf(6u << 20, 120, 90, 1));
  const std::string f = file.string(), out = (Scratch() / "memory.out").string();

  // The report's problems (one "offset" line each), as many as the text
  // report's rows and the count info gives.
  const Result json = Within32Mb({"check", "--json", f}, 1);
  const size_t problems = Count(json.out, "\n      \"offset\": ");
  ASSERT_GT(problems, 50000u);  // kept, they would take more than the limit
  const Result text = Within32Mb({"check", f}, 1);
  EXPECT_EQ(Rows(text.out), problems);
  Within32Mb({"check", "-q", f}, 1);
  const Json info = Json::parse(Within32Mb({"info", "--json", f}, 0).out);
  EXPECT_EQ(info["damage"]["problems"], problems - info["damage"]["notes"].get<size_t>());
  EXPECT_NE(json.out.find("\"damaged_bytes\": " + info["damage"]["bytes"].dump() + ",\n"), std::string::npos);
  Within32Mb({"frames", f}, 0);
  Within32Mb({"extract", f, "--video", out, "--force"}, 0);
  Within32Mb({"plot", f, "-o", out, "--force"}, 0);
  Within32Mb({"index", "--all", "--json", f}, 0);
  fs::remove(file);
  fs::remove(out);
}

#ifdef FRAMESIFT_LARGE_FILE_TESTS
// 2 GB of the same damage: the problems, over 2 million, cost the tool no
// memory.
TEST(CliMemory, ADamagedFileOf2GbIsCheckedInFlatMemory) {
  FSX_NEED_CLI();
  if (!CanMeasure()) GTEST_SKIP() << "/usr/bin/time is not installed";
  if (kSanitized) GTEST_SKIP() << "a sanitizer's memory is not the tool's";
  const fs::path file = Scratch() / "damaged-2g.jxmf";
  {
    const Bytes piece = DamagedJxmf(64u << 20, 1000, 1000, 2);
    std::ofstream o(file, std::ios::binary);
    for (int i = 0; i < 32; ++i)
      o.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
    ASSERT_TRUE(o.good());
  }
  const Json info = Json::parse(Within32Mb({"info", "--json", file.string()}, 0).out);
  EXPECT_GT(info["damage"]["problems"].get<uint64_t>(), 2000000u);
  EXPECT_EQ(info["size"], uint64_t{2} << 30);
  fs::remove(file);
}
#endif

}  // namespace
}  // namespace fsxtest::cli

#endif  // _WIN32
