// framesift check --decode: every picture decoded by libavcodec, each one
// that does not decode a problem of its own with its offset and time; the
// reference is ffmpeg's decode with the same error detection, which gives
// no picture for those. An MJPEG AVI file made by ffmpeg, with runs of
// 2,000 bytes zeroed inside four pictures, checks clean without --decode.
// The tool is built for POSIX hosts only.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <set>

#include "cli_ffmpeg.h"

namespace fsxtest::cli {
namespace {

constexpr const char* kErrorDetection = "-err_detect crccheck+bitstream+buffer+explode";

// The MJPEG file, and the offsets of the pictures whose bytes were zeroed
// (at this quality the zeros run the decoder off its codes).
fs::path Zeroed(std::set<uint64_t>* damaged) {
  const fs::path clean =
      Made("mjpeg-decode.avi", Source("12.5", 4, 8000, "160x120") + " -c:v mjpeg -q:v 8 -c:a pcm_alaw");
  const auto packets = ProbeCsv(clean, "v", "packet=size,pos");  // ffprobe writes size before pos
  EXPECT_EQ(packets.size(), 50u);
  std::string bytes = ReadText(clean);
  for (size_t k : {5u, 17u, 30u, 44u}) {
    const uint64_t size = std::stoull(packets[k][0]), pos = std::stoull(packets[k][1]);
    EXPECT_GT(size, 4000u);
    bytes.replace(pos + size / 2 - 1000, 2000, 2000, '\0');
    damaged->insert(pos);
  }
  const fs::path file = Scratch() / "made" / "mjpeg-zeroed.avi";
  WriteBytes(file, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  return file;
}

TEST(CliDecode, PicturesThatDoNotDecodeAreProblemsOfTheirOwn) {
  FSX_NEED_MEDIA();
  std::set<uint64_t> damaged;
  const fs::path file = Zeroed(&damaged);
  // ffmpeg's reading: no picture from the damaged packets.
  std::set<uint64_t> failing;
  for (const auto& row : ProbeCsv(file, "v", "packet=pos")) failing.insert(std::stoull(row[0]));
  for (const auto& row : ProbeCsv(file, "v", "frame=pkt_pos", std::string("-v quiet ") + kErrorDetection))
    failing.erase(std::stoull(row[0]));
  EXPECT_EQ(failing, damaged);
  EXPECT_EQ(RunCli({"check", file.string()}).status, 0);  // the frames themselves are whole

  Result r = RunCli({"check", "--decode", "--json", file.string()});
  EXPECT_EQ(r.status, 1) << r.err;
  const Json j = Json::parse(r.out);
  EXPECT_EQ(j["clean"], false);
  std::set<uint64_t> reported;
  for (const Json& p : j["problems"]) {
    EXPECT_EQ(p["kind"], "decode");
    reported.insert(p["offset"].get<uint64_t>());
    // Picture k of 12.5 a second is at k * 0.08 s.
    EXPECT_NE(p["detail"].get<std::string>().find("picture at "), std::string::npos);
  }
  EXPECT_EQ(reported, failing);
  const Result text = RunCli({"check", "--decode", file.string()});
  EXPECT_NE(text.out.find("picture at 0.400 s does not decode"), std::string::npos) << text.out;  // picture 5
  EXPECT_NE(text.out.find("4 problem(s)"), std::string::npos) << text.out;
  EXPECT_EQ(text.err, "");  // libavcodec's own lines are not repeated

  // Over a folder, several at a time: the worst status, a line a file.
  const fs::path folder = Scratch() / "decode-folder";
  fs::create_directories(folder);
  fs::copy_file(file, folder / "damaged.avi", fs::copy_options::overwrite_existing);
  fs::copy_file(Sample("avi-clean.avi"), folder / "clean.avi", fs::copy_options::overwrite_existing);
  r = RunCli({"check", "--decode", "-j", "2", folder.string()});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("clean.avi: clean"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("damaged.avi: 4 problem(s)"), std::string::npos) << r.out;
}

TEST(CliDecode, RecordingsThatDecodeAreClean) {
  FSX_NEED_MEDIA();
  const std::vector<fs::path> files = {
      Sample("jxmf-clean.jxmf"),
      Sample("startcode-clean.sc"),
      Sample("block-clean.blk"),
      Sample("jxnk-clean.jxnk"),
      Sample("ps-clean.mpg"),
      Sample("avi-clean.avi"),
      Made("decode-bframes.avi", "-f lavfi -i testsrc=size=64x48:rate=25 -t 2 -c:v libx264 -x264-params bframes=3"),
      Made("decode-mpeg2.vob", Source("25", 2, 48000) + " -c:v mpeg2video -c:a mp2 -f vob")};
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.string());
    const Result r = RunCli({"check", "--decode", f.string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
  }
}

}  // namespace
}  // namespace fsxtest::cli

#endif  // _WIN32
