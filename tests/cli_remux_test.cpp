// framesift remux, snapshot and sheet, read back by ffmpeg: the streams of
// the MP4 and Matroska files each sample gives (codec, picture size, frame
// count, a decode without error), their time stamps (gaps kept), the
// pictures that ffmpeg copies back out against the ones the library hands
// out, damaged frames left out, audio left out with its line, cuts at key
// pictures; PNG pictures of the expected size that decode.
// The tool is built for POSIX hosts only, and these commands only where
// libavformat is.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cli_ffmpeg.h"
#include "framesift.h"

namespace fsxtest::cli {
namespace {

struct Stream {
  std::string type, codec;
  int width = 0, height = 0;
  int frames = 0;
};

std::vector<Stream> Probe(const fs::path& file) {
  Result r = RunShell(
      "ffprobe -v error -count_frames -show_entries "
      "stream=codec_type,codec_name,width,height,nb_read_frames -of json " +
      Quote(file.string()));
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<Stream> out;
  if (r.status != 0) return out;
  const Json probe = Json::parse(r.out);
  for (const Json& s : probe["streams"]) {
    Stream st;
    st.type = s["codec_type"];
    st.codec = s["codec_name"];
    st.width = s.value("width", 0);
    st.height = s.value("height", 0);
    st.frames = std::stoi(s.value("nb_read_frames", std::string("0")));
    out.push_back(st);
  }
  return out;
}

// The NAL units of an H.264 byte stream, without start codes and trailing zeros.
std::vector<std::string> NalUnits(const std::string& b) {
  std::vector<std::string> units;
  size_t start = std::string::npos;
  auto close = [&](size_t end) {
    if (start == std::string::npos) return;
    while (end > start && b[end - 1] == 0) --end;
    units.push_back(b.substr(start, end - start));
  };
  for (size_t i = 0; i + 3 <= b.size(); ++i) {
    if (b[i] || b[i + 1] || b[i + 2] != 1) continue;
    close(i);
    start = i + 3;
    i += 2;
  }
  close(b.size());
  return units;
}

// The video payloads the library hands out for the whole file, in order.
std::vector<std::string> LibraryPictures(const fs::path& file) {
  std::vector<std::string> pictures;
  FSX_HANDLE h = nullptr;
  EXPECT_EQ(FSX_CreateFile(file.string().c_str(), &h), 0);
  EXPECT_EQ(FSX_ParseFile(h), 0);
  FSX_FrameInfo f;
  while (FSX_GetMediaFrame(h, &f) == 0)
    if (f.MediaType == FSX_MEDIA_VIDEO && f.Payload && f.PayloadLength && f.ErrorFlags != FSX_ERR_NO_PAYLOAD)
      pictures.emplace_back(reinterpret_cast<const char*>(f.Payload), f.PayloadLength);
  FSX_Destroy(h);
  return pictures;
}

struct RemuxCase {
  const char* sample;
  const char* ext;
  std::vector<std::string> args;
  const char* video;  // codec
  int frames;
  const char* audio;  // codec, or "" for none
  int audioFrames;
  const char* note;  // in the line on standard error, or "" for none
};

class CliRemux : public testing::TestWithParam<RemuxCase> {};

TEST_P(CliRemux, FfprobeReadsTheStreamsAndFfmpegDecodesThem) {
  FSX_NEED_MEDIA();
  const RemuxCase& c = GetParam();
  fs::path out = Scratch() / (std::string("remux.") + c.ext);
  std::vector<std::string> args = {"remux", Sample(c.sample).string(), out.string()};
  args.insert(args.end(), c.args.begin(), c.args.end());
  Result r = RunCli(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(std::to_string(c.frames) + " video frames"), std::string::npos) << r.out;
  if (*c.note)
    EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
  else
    EXPECT_EQ(r.err, "");
  std::vector<Stream> streams = Probe(out);
  ASSERT_EQ(streams.size(), *c.audio ? 2u : 1u);
  EXPECT_EQ(streams[0].type, "video");
  EXPECT_EQ(streams[0].codec, c.video);
  EXPECT_EQ(streams[0].width, 352);
  EXPECT_EQ(streams[0].height, 288);
  EXPECT_EQ(streams[0].frames, c.frames);
  if (*c.audio) {
    EXPECT_EQ(streams[1].codec, c.audio);
    EXPECT_EQ(streams[1].frames, c.audioFrames);
  }
  EXPECT_TRUE(Decodes(out));
  // The pictures follow each other at 25 a second.
  std::vector<double> t = VideoTimes(out);
  ASSERT_EQ(t.size(), static_cast<size_t>(c.frames));
  for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], 0.04 * static_cast<double>(i), 0.0015) << i;
  fs::remove(out);
}

const char* const kUnknownAudio = "audio left out: the recording's audio codec number 14 names no known codec";

INSTANTIATE_TEST_SUITE_P(
    Samples, CliRemux,
    testing::Values(
        RemuxCase{"jxmf-clean.jxmf", "mp4", {}, "h264", 100, "", 0, kUnknownAudio},
        RemuxCase{"jxmf-clean.jxmf", "mkv", {"--audio-codec", "alaw"}, "h264", 100, "pcm_alaw", 100, ""},
        RemuxCase{"jxmf-clean.jxmf",
                  "mp4",
                  {"--audio-codec", "alaw"},
                  "h264",
                  100,
                  "",
                  0,
                  "MP4 cannot hold pcm_alaw audio; write .mkv to keep it"},
        RemuxCase{"startcode-clean.sc", "mkv", {"--audio-codec", "mulaw"}, "h264", 100, "pcm_mulaw", 100, ""},
        RemuxCase{"ps-clean.mpg", "mkv", {}, "h264", 100, "mp2", 167, ""},
        RemuxCase{"ps-clean.mpg", "mp4", {}, "h264", 100, "mp3", 167, ""},  // MP4 names all MPEG-1 audio so
        RemuxCase{"avi-clean.avi", "mkv", {}, "h264", 100, "pcm_alaw", 100, ""},
        RemuxCase{"block-clean.blk", "mp4", {}, "mpeg4", 100, "", 0, kUnknownAudio},
        RemuxCase{"jxnk-clean.jxnk",
                  "mkv",
                  {"--audio-codec", "alaw"},
                  "mpeg4",
                  100,
                  "pcm_alaw",
                  100,
                  "the recording gives no frame rate: 25 frames a second taken"},
        RemuxCase{"jxnk-clean.jxnk", "mp4", {"--format", "mkv", "--rate", "25"}, "mpeg4", 100, "", 0, kUnknownAudio}),
    [](const auto& info) {
      return ParamName(std::string(info.param.sample) + "_" + info.param.ext + "_" + std::to_string(info.index));
    });

TEST(CliRemux, CopiedBackOutTheyAreThePicturesTheLibraryHandsOut) {
  FSX_NEED_MEDIA();
  struct {
    const char* sample;
    const char* ext;
    bool h264;
  } cases[] = {{"jxmf-clean.jxmf", "mp4", true},  {"startcode-clean.sc", "mkv", true},
               {"avi-clean.avi", "mp4", true},    {"ps-clean.mpg", "mkv", true},
               {"block-clean.blk", "mkv", false}, {"jxnk-clean.jxnk", "mp4", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    fs::path out = Scratch() / (std::string("copy.") + c.ext), back = Scratch() / "back.es";
    ASSERT_EQ(RunCli({"remux", "--force", Sample(c.sample).string(), out.string()}).status, 0);
    Result copy = RunShell("ffmpeg -v error -nostdin -y -i " + Quote(out.string()) + " -map 0:v -c copy " +
                           (c.h264 ? "-bsf:v h264_mp4toannexb -f h264 " : "-f m4v ") + Quote(back.string()));
    ASSERT_EQ(copy.status, 0) << copy.err;
    std::string bytes = ReadText(back);
    std::vector<std::string> pictures = LibraryPictures(Sample(c.sample));
    ASSERT_FALSE(pictures.empty());
    if (c.h264) {
      // Picture by picture, NAL unit by NAL unit (program streams: the
      // library hands out packs, whose payloads together are the stream).
      std::vector<std::string> got = NalUnits(bytes);
      size_t at = 0;
      for (size_t i = 0; i < pictures.size(); ++i) {
        for (const std::string& unit : NalUnits(pictures[i])) {
          ASSERT_LT(at, got.size()) << "picture " << i;
          EXPECT_TRUE(got[at++] == unit) << "picture " << i << ", unit " << at - 1;
        }
      }
      EXPECT_EQ(at, got.size());
    } else {
      size_t at = 0;
      for (size_t i = 0; i < pictures.size(); ++i) {
        ASSERT_TRUE(bytes.compare(at, pictures[i].size(), pictures[i]) == 0) << "picture " << i;
        at += pictures[i].size();
      }
      EXPECT_EQ(at, bytes.size());
    }
  }
}

TEST(CliRemux, DamagedFramesAreLeftOutAndGapsStay) {
  FSX_NEED_MEDIA();
  fs::path out = Scratch() / "damaged.mp4";
  Result r = RunCli({"remux", Sample("jxmf-damaged.jxmf").string(), out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // Frame 7 fails its checksum, frame 8's header is refused; frame 14 (after
  // frames lost) needs them; the next key picture is a second on.
  EXPECT_NE(r.out.find("left out: 2 damaged frames, 1 predicted picture after a damaged one, 3 stretches of damaged "
                       "data"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(Decodes(out));
  std::vector<double> want = {0, 0.04, 0.08, 0.12, 0.16, 0.20, 1.00, 1.04, 1.08, 1.12};
  std::vector<double> t = VideoTimes(out);
  ASSERT_EQ(t.size(), want.size());
  for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], want[i], 0.0015) << i;

  // Kept: frame 7 and frame 14 after its gap of 6 lost frames (7 intervals).
  Result keep = RunCli({"remux", "--keep-damaged", "--force", Sample("jxmf-damaged.jxmf").string(), out.string()});
  ASSERT_EQ(keep.status, 0) << keep.err;
  EXPECT_NE(keep.out.find("12 video frames"), std::string::npos) << keep.out;
  t = VideoTimes(out);
  ASSERT_EQ(t.size(), 12u);
  EXPECT_NEAR(t[6], 0.24, 0.0015);
  EXPECT_NEAR(t[7], 0.24 + 7 * 0.04, 0.0015);
  EXPECT_NEAR(t[8], 1.00, 0.0015);

  Result sc = RunCli({"remux", "--force", Sample("startcode-damaged.sc").string(), out.string()});
  ASSERT_EQ(sc.status, 0) << sc.err;
  EXPECT_NE(sc.out.find("4 video frames"), std::string::npos) << sc.out;
  EXPECT_NE(sc.out.find("2 stretches of damaged data"), std::string::npos) << sc.out;
  EXPECT_TRUE(Decodes(out));
}

TEST(CliRemux, StartAndEndCutAtKeyPictures) {
  FSX_NEED_MEDIA();
  fs::path out = Scratch() / "cut.mkv";
  struct {
    const char* sample;
    std::vector<std::string> args;
    int frames;
    int status;
  } cases[] = {
      // From the key picture at 1 s (at or before 1.5 s) up to the one at 3 s.
      {"jxmf-clean.jxmf", {"--start", "1.5", "--end", "2024-03-09 14:30:13"}, 50, 0},
      {"startcode-clean.sc", {"--start", "2019-03-09 09:15:02", "--end", "3"}, 25, 0},
      {"avi-clean.avi", {"--start", "2", "--end", "2.001"}, 25, 0},
      {"ps-clean.mpg", {"--end", "0.5"}, 25, 0},
      {"jxmf-clean.jxmf", {"--start", "3.2"}, 25, 0},
      // AVI frames carry no date-time, and the dates of program-stream frames
      // are not the recording's.
      {"avi-clean.avi", {"--start", "2024-03-09 14:30:13"}, 0, 2},
      {"ps-clean.mpg", {"--end", "2010-01-02 01:00:01"}, 0, 2},
      {"avi-clean.avi", {"--start", "soon"}, 0, 2},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"remux", "--force", Sample(c.sample).string(), out.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(std::string(c.sample) + " " + c.args.front() + " " + c.args[1]);
    Result r = RunCli(args);
    ASSERT_EQ(r.status, c.status) << r.err;
    if (c.status) {
      EXPECT_TRUE(OneLineNaming(r, "framesift"));
      continue;
    }
    std::vector<Stream> s = Probe(out);
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s[0].frames, c.frames);
    EXPECT_TRUE(Decodes(out));
    std::vector<double> t = VideoTimes(out);
    ASSERT_FALSE(t.empty());
    EXPECT_NEAR(t[0], 0, 0.0015);
  }
}

TEST(CliRemux, BadOutputsAndInputs) {
  FSX_NEED_MEDIA();
  struct {
    std::vector<std::string> args;
    int status;
    std::string named;
  } cases[] = {
      {{"remux", Sample("jxmf-clean.jxmf").string(), (Scratch() / "out.avi").string()}, 2, "out.avi"},
      {{"remux", Sample("ps-clean.mpg").string(), (Scratch() / "no/dir/out.mp4").string()}, 3, "out.mp4"},
      {{"remux", (Scratch() / "missing.jxmf").string(), (Scratch() / "out.mp4").string()}, 3, "missing.jxmf"},
      {{"remux", "-", (Scratch() / "out.mp4").string()}, 2, "framesift"},
      {{"remux", Sample("avi-clean.avi").string(), Sample("avi-clean.avi").string()}, 2, "is the recording itself"},
      {{"remux", Sample("jxmf-clean.jxmf").string(), (Scratch() / "no/dir/out.mkv").string()}, 3, "out.mkv"},
      {{"remux", Sample("jxmf-clean.jxmf").string(), (Scratch() / "o.mkv").string(), "--audio-codec", "h264"},
       2,
       "--audio-codec"},
      {{"remux", Sample("jxmf-clean.jxmf").string(), (Scratch() / "o.mkv").string(), "--audio-codec", "aac"},
       2,
       "not an audio codec remux writes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[2]);
    Result r = RunCli(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(OneLineNaming(r, c.named));
  }
  EXPECT_FALSE(fs::exists(Scratch() / "o.mkv"));
}

// Files of other people's muxers (tests/data/corpus): every video packet
// ffmpeg reads from the file (NAME.ref) goes in, and the result decodes
// without a word to as many pictures as the file itself (program streams
// with B-pictures too: their pictures keep the PES time stamps, and those of
// a packet that holds several are placed by their picture order count; AVI
// files with B-pictures get presentation stamps by their coded order).
TEST(CliRemux, CorpusFilesKeepEveryPicture) {
  FSX_NEED_MEDIA();
  const fs::path dir = fs::path(FRAMESIFT_SOURCE_DIR) / "tests" / "data" / "corpus";
  const char* const kStepsBack = "its decoding time stamps step back (7200, then 0)";
  struct {
    const char* file;
    const char* unclean;  // why the decode is not clean; empty: it must be
  } cases[] = {
      {"ff-avi-mjpeg-alaw.avi", ""},        {"ff-avi-mjpeg-mulaw.avi", ""},
      {"ff-avi-gaps-mpeg4.avi", ""},        {"ff-avi-gaps-h264.avi", ""},
      {"ff-avi-two-audio-h264.avi", ""},    {"gst-avi-mjpeg-pcm.avi", ""},
      {"gst-avi-mpeg4-mulaw.avi", ""},      {"mencoder-mjpeg-pcm.avi", ""},
      {"mencoder-mpeg4-pcm.avi", ""},       {"ff-dvd-h264-mp2.vob", ""},
      {"ff-vob-h264-mp2.vob", ""},          {"ff-dvd-mpeg4-mp2.vob", ""},
      {"ff-vob-mpeg4-mp2.vob", ""},         {"gst-ps-mpeg4-mp2.mpg", ""},
      {"gst-ps-h264-mp2.mpg", kStepsBack},  {"ff-avi-h264-alaw.avi", ""},
      {"ff-avi-h264-pcm.avi", ""},          {"ff-avi-audio-first-h264.avi", ""},
      {"gst-avi-h264-alaw.avi", ""},        {"mencoder-h264-pcm.avi", ""},
      {"ff-avi-mpeg4-pcm.avi", ""},         {"ff-avi-mpeg4-mulaw.avi", ""},
      {"ff-avi-audio-first-mpeg4.avi", ""}, {"ff-avi-avc1-alaw.avi", ""},
      {"ff-avi-avc1-lengths-alaw.avi", ""}, {"ff-avi-avc1-lengths-inband-alaw.avi", ""},
      {"ff-mpeg1-h264-mp2.mpg", ""},        {"ff-mpeg1-mpeg4-mp2.mpg", ""},
      {"ff-vob-two-audio-h264.vob", ""},    {"gst-ps-two-audio-h264.mpg", kStepsBack},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    int packets = 0;
    std::istringstream ref(ReadText(dir / (std::string(c.file) + ".ref")));
    for (std::string line; std::getline(ref, line);) packets += line.rfind("packet video ", 0) == 0;
    ASSERT_GT(packets, 0);
    const bool avi = fs::path(c.file).extension() == ".avi";
    // MP4 keeps the decoding stamps, which AVI pictures are compared by.
    fs::path out = Scratch() / (avi ? "corpus.mp4" : "corpus.mkv");
    Result r = RunCli({"remux", "--force", (dir / c.file).string(), out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<Stream> s = Probe(out);
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s[0].frames, packets);
    if (avi) {
      // AVI: the pictures decoded at the times of their frame slots, as
      // ffmpeg reads them (empty chunks between them keep their gaps).
      std::vector<double> want = VideoTimes(dir / c.file, "dts_time"), got = VideoTimes(out, "dts_time");
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i] - got[0], want[i] - want[0], 0.0015) << i;
    }
    if (*c.unclean) {
      std::printf("%s: not checked for a clean decode: %s\n", c.file, c.unclean);
      continue;
    }
    const Decoded decoded = DecodeAll(out);
    EXPECT_EQ(decoded.said, "");
    EXPECT_EQ(decoded.sums.size(), static_cast<size_t>(packets));
    // Program streams of 25 pictures a second: shown 40 ms apart.
    if (avi) continue;
    std::vector<double> t = VideoTimes(out);
    std::sort(t.begin(), t.end());
    for (size_t i = 1; i < t.size(); ++i) EXPECT_NEAR(t[i] - t[i - 1], 0.04, 0.0015) << i;
  }
}

// The pictures of a program stream last one interval of its own rate, the
// last one too (its duration is the packet's own, not the next one's stamp).
TEST(CliRemux, ProgramStreamPicturesLastAnIntervalOfTheirRate) {
  FSX_NEED_MEDIA();
  const fs::path in = Scratch() / "rate30.vob", out = Scratch() / "rate30.mp4";
  ASSERT_EQ(RunShell("ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=160x120:rate=30 -t 1 -c:v mpeg4 -f vob " +
                     Quote(in.string()))
                .status,
            0);
  const Result r = RunCli({"remux", in.string(), out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<double> d = VideoTimes(out, "duration_time");
  ASSERT_EQ(d.size(), 30u);
  for (size_t i = 0; i < d.size(); ++i) EXPECT_NEAR(d[i], 1.0 / 30, 0.0005) << i;
}

TEST(CliPictures, SnapshotAndSheetArePngsOfTheirSizeThatDecode) {
  FSX_NEED_MEDIA();
  fs::path png = Scratch() / "picture.png";
  struct {
    std::vector<std::string> args;
    int width, height;
    const char* said;  // in the line on standard output
  } cases[] = {
      {{"snapshot", Sample("jxmf-clean.jxmf").string(), "--at", "2024-03-09 14:30:12.500"},
       352,
       288,
       "the key picture of 2024-03-09 14:30:12.000"},
      {{"snapshot", Sample("ps-clean.mpg").string(), "--at", "2.5", "--width", "176"},
       176,
       144,
       "the key picture of 2.000 s"},
      {{"snapshot", Sample("block-clean.blk").string(), "--at", "0"}, 352, 288, "2019-03-09 09:00:00.000"},
      {{"snapshot", Sample("avi-clean.avi").string(), "--at", "3.99"}, 352, 288, "3.000 s"},
      // Four key pictures in two columns of 240 + margins of 8, each 196
      // high with its caption band (15) and margin.
      {{"sheet", Sample("jxmf-clean.jxmf").string(), "--columns", "2"}, 504, 2 * (196 + 15 + 8) + 8, "4 key pictures"},
      {{"sheet", Sample("jxnk-clean.jxnk").string(), "--columns", "3", "--rows", "1", "--width", "100"},
       8 + 3 * 108,
       8 + 82 + 22 + 8,
       "3 key pictures"},  // 288 * 100 / 352 to the nearest even; captions of
                           // 7 characters fit at twice the size (22)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", png.string()});
    Result r = RunCli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    std::vector<Stream> s = Probe(png);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].codec, "png");
    EXPECT_EQ(s[0].width, c.width);
    EXPECT_EQ(s[0].height, c.height);
    EXPECT_TRUE(Decodes(png));
    fs::remove(png);
  }
  Result before =
      RunCli({"snapshot", Sample("jxmf-clean.jxmf").string(), "--at", "2024-03-09 14:30:09", "-o", png.string()});
  EXPECT_EQ(before.status, 3);
  EXPECT_TRUE(OneLineNaming(before, "no key picture at or before"));
  EXPECT_FALSE(fs::exists(png));
}

// A sheet of many key pictures (an MJPEG file: every picture is one), at
// several grids and widths: the tiles spread from the first picture to near
// the last, and their captions stay inside their tiles (the margins between
// tiles keep the background's grey).
TEST(CliPictures, SheetsOfManyKeyPicturesAtSeveralGrids) {
  FSX_NEED_MEDIA();
  const fs::path in = Made("sheet-mjpeg.avi", Source("12.5", 8) + " -c:v mjpeg -an");  // 100 pictures
  struct {
    std::vector<std::string> args;
    int columns, rows, width, height;  // of a tile's picture (64x48 scaled)
  } cases[] = {
      {{}, 4, 3, 240, 180},
      {{"--columns", "1", "--rows", "1"}, 1, 1, 240, 180},
      {{"--columns", "5", "--rows", "2", "--width", "64"}, 5, 2, 64, 48},
      {{"--columns", "7", "--rows", "3", "--width", "40"}, 7, 3, 40, 30},
      {{"--columns", "32", "--rows", "1", "--width", "32"}, 32, 1, 32, 24},
      {{"--columns", "32", "--rows", "32", "--width", "32"}, 32, 32, 32, 24},  // the 100 pictures, in 4 rows
  };
  const fs::path png = Scratch() / "grid.png";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " " + std::to_string(c.width));
    std::vector<std::string> args = {"sheet", "--force", in.string(), "-o", png.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = RunCli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no word of libswscale's on the JPEG pictures' pixel format
    const int tiles = std::min(c.columns * c.rows, 100);
    EXPECT_NE(r.out.find(std::to_string(tiles) + " key pictures, 0.000 s .. "), std::string::npos) << r.out;
    if (tiles > 1) {
      const double last = std::stod(r.out.substr(r.out.rfind(".. ") + 3));
      EXPECT_GE(last, 7.0) << r.out;
    }
    const int width = std::stoi(ProbeOne(png, "v", "width")), height = std::stoi(ProbeOne(png, "v", "height"));
    EXPECT_EQ(width, 8 + c.columns * (c.width + 8));
    EXPECT_TRUE(Decodes(png));
    const std::string rgb =
        RunShell("ffmpeg -v error -nostdin -i " + Quote(png.string()) + " -pix_fmt rgb24 -f rawvideo -").out;
    ASSERT_EQ(rgb.size(), static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int column = 0; column <= c.columns; ++column)
      for (int x = column * (c.width + 8); x < column * (c.width + 8) + 8; ++x)
        for (int y = 0; y < height; ++y)
          ASSERT_EQ(rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3], 24)
              << "margin pixel " << x << "," << y;
  }
}

TEST(CliPictures, HelpWithExamples) {
  FSX_NEED_MEDIA();
  for (const char* command : {"remux", "snapshot", "sheet"}) {
    Result r = RunCli({command, "--help"});
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_NE(r.out.find("Examples:"), std::string::npos) << command;
    EXPECT_NE(r.out.find(std::string("framesift ") + command), std::string::npos) << command;
  }
}

}  // namespace
}  // namespace fsxtest::cli

#endif  // _WIN32
