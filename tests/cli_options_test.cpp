// Options the tool takes are never dropped in silence: every one that
// cannot hold is a usage error (exit 2) with one line that says why, where
// exit 3 keeps its meaning (the input cannot be read); --audio-codec wins
// over a file's own codec or is refused when the audio's bytes cannot be
// it; existing output files are replaced only with --force, in every
// command that writes one; pictures are written in the format their name
// asks for.
// The tool is built for POSIX hosts only.
#ifndef _WIN32

#include <gtest/gtest.h>

#include "cli_ffmpeg.h"

namespace fsxtest::cli {
namespace {

struct UsageCase {
  std::vector<std::string> args;
  std::string said;  // in the one line on standard error
};

TEST(CliOptions, RangesAndCodecsThatCannotHoldAreUsageErrors) {
  FSX_NEED_MEDIA();
  const std::string jxmf = Sample("jxmf-clean.jxmf").string(), avi = Sample("avi-clean.avi").string();
  const std::string ps = Sample("ps-clean.mpg").string();
  const fs::path out = Scratch() / "refused.mkv";
  const UsageCase cases[] = {
      {{"remux", jxmf, out.string(), "--start", "3", "--end", "2"}, "--start 3 is not before --end 2"},
      {{"remux", jxmf, out.string(), "--start", "2", "--end", "2"}, "is not before --end"},
      {{"remux", jxmf, out.string(), "--start", "2024-03-09 14:30:12", "--end", "2024-03-09 14:30:11"}, "not before"},
      // The samples last 3.96 s, their first key picture is at 0.
      {{"remux", jxmf, out.string(), "--start", "5"}, "--start 5: the recording ends before it"},
      {{"remux", ps, out.string(), "--start", "4"}, "its last picture is at 3.960 s"},
      {{"remux", avi, out.string(), "--end", "0"}, "--end 0: the range ends at or before its first key picture"},
      {{"remux", jxmf, out.string(), "--end", "2024-03-09 14:30:09"}, "holds no picture"},
      // The recorder's A-law bytes hold no MPEG audio frame; the program
      // stream's MPEG audio is Layer II.
      {{"remux", jxmf, out.string(), "--audio-codec", "mp2"}, "the recording's audio cannot be mp2"},
      {{"remux", ps, out.string(), "--audio-codec", "MP3"}, "its frame headers are of MPEG audio Layer II"},
      {{"remux", jxmf, out.string(), "--audio-codec", "aac"}, "not an audio codec remux writes: aac"},
      {{"remux", jxmf, out.string(), "--rate", "0"}, "not a picture rate"},
      {{"remux", jxmf, out.string(), "--rate", "25/0"}, "not a picture rate"},
      {{"snapshot", jxmf, "--at", "1", "-o", (Scratch() / "picture.gif").string()}, "give a .png, .jpg or .bmp name"},
      {{"sheet", jxmf, "-o", (Scratch() / "sheet").string()}, "give a .png, .jpg or .bmp name"},
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(c.args.size() > 3 ? c.args[3] + " " + c.args.back() : c.args[0]);
    const Result r = RunCli(c.args);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_TRUE(OneLineNaming(r, c.said));
    EXPECT_FALSE(fs::exists(out));
  }
  // --help lists the names --audio-codec takes.
  EXPECT_NE(RunCli({"remux", "--help"}).out.find("alaw, mulaw, pcm_alaw"), std::string::npos);
}

TEST(CliOptions, AudioCodecNamesInAnyCaseWinOverTheFilesOwn) {
  FSX_NEED_MEDIA();
  const fs::path out = Scratch() / "named.mkv";
  struct {
    std::string sample, name, codec, note;
  } cases[] = {
      {"jxmf-clean.jxmf", "ALaw", "pcm_alaw", ""},
      {"startcode-clean.sc", "G711U", "pcm_mulaw", ""},
      {"avi-clean.avi", "pcm_alaw", "pcm_alaw", ""},  // the file's own: nothing to say
      {"avi-clean.avi", "mulaw", "pcm_mulaw", "--audio-codec pcm_mulaw takes the place of the file's own pcm_alaw"},
      {"ps-clean.mpg", "Mp2", "mp2", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample + " " + c.name);
    const Result r = RunCli({"remux", "--force", Sample(c.sample).string(), out.string(), "--audio-codec", c.name});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ProbeOne(out, "a", "codec_name"), c.codec);
    if (c.note.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_TRUE(OneLineNaming(r, c.note));
    }
  }
}

// Each command that writes a file: a first run makes it, a second is
// refused and leaves it as it was, --force replaces it.
TEST(CliOptions, OutputFilesAreReplacedOnlyWithForce) {
  FSX_NEED_MEDIA();
  const std::string jxmf = Sample("jxmf-clean.jxmf").string();
  const fs::path dir = Scratch() / "force";
  fs::create_directories(dir);
  struct {
    std::vector<std::string> args;
    fs::path file;
  } cases[] = {
      {{"remux", jxmf, (dir / "a.mkv").string()}, dir / "a.mkv"},
      {{"snapshot", jxmf, "--at", "1", "-o", (dir / "a.png").string()}, dir / "a.png"},
      {{"sheet", jxmf, "-o", (dir / "s.jpg").string()}, dir / "s.jpg"},
      {{"extract", jxmf, "--video", (dir / "a.h264").string()}, dir / "a.h264"},
      {{"extract", jxmf, "--audio", (dir / "a.raw").string()}, dir / "a.raw"},
      {{"plot", jxmf, "-o", (dir / "a.svg").string()}, dir / "a.svg"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    fs::remove(c.file);
    ASSERT_EQ(RunCli(c.args).status, 0);
    WriteBytes(c.file, {'k', 'e', 'e', 'p'});
    const Result again = RunCli(c.args);
    EXPECT_EQ(again.status, 2);
    EXPECT_TRUE(OneLineNaming(again, c.file.string() + ": exists; give --force to replace it"));
    EXPECT_EQ(ReadText(c.file), "keep");
    c.args.push_back("--force");
    EXPECT_EQ(RunCli(c.args).status, 0);
    EXPECT_GT(fs::file_size(c.file), 4u);
  }
}

TEST(CliOptions, PicturesAreInTheFormatTheirNameAsks) {
  FSX_NEED_MEDIA();
  const std::string jxmf = Sample("jxmf-clean.jxmf").string();
  for (const auto& [name, codec] : {std::pair<const char*, const char*>{"p.png", "png"},
                                    {"p.jpg", "mjpeg"},
                                    {"p.JPEG", "mjpeg"},
                                    {"p.bmp", "bmp"}}) {
    SCOPED_TRACE(name);
    for (const char* command : {"snapshot", "sheet"}) {
      const fs::path out = Scratch() / name;
      std::vector<std::string> args = {command, "--force", jxmf, "-o", out.string()};
      if (std::string(command) == "snapshot") args.insert(args.end(), {"--at", "2", "--width", "320"});
      const Result r = RunCli(args);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(ProbeOne(out, "v", "codec_name"), codec);
      EXPECT_TRUE(Decodes(out));
      // 288 rows at 352 wide are 262 at 320 wide (261.8).
      if (std::string(command) == "snapshot") {
        EXPECT_EQ(ProbeOne(out, "v", "height"), "262");
      }
    }
  }
}

}  // namespace
}  // namespace fsxtest::cli

#endif  // _WIN32
