// The framesift tool run as a user runs it: info, frames and check on the
// sample recordings of each format, standard input against file input,
// offsets of frames that straddle the tool's read pieces, usage errors and
// unreadable inputs.
// The tool is built for POSIX hosts only.
#ifndef _WIN32

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "cli_run.h"
#include "support/JxmfWriter.h"
#include "support/JxnkWriter.h"

namespace fsxtest::cli {
namespace {

struct InfoCase {
  const char* sample;
  const char* format;
  int total, video, audio, aux, damaged;
  const char* size;  // the one picture size
  const char* videoCodec;
  uint64_t damageBytes;
};

class CliInfo : public testing::TestWithParam<InfoCase> {};

TEST_P(CliInfo, JsonHoldsTheRecordingsFigures) {
  FSX_NEED_CLI();
  const InfoCase& c = GetParam();
  Result r = RunCli({"info", "--json", Sample(c.sample).string()});
  ASSERT_EQ(r.status, 0) << r.err;
  Json j = Json::parse(r.out);
  EXPECT_EQ(j["format"], c.format);
  EXPECT_EQ(j["frames"]["total"], c.total);
  EXPECT_EQ(j["frames"]["video"], c.video);
  EXPECT_EQ(j["frames"]["audio"], c.audio);
  EXPECT_EQ(j["frames"]["aux"], c.aux);
  EXPECT_EQ(j["frames"]["damaged"], c.damaged);
  EXPECT_EQ(j["video"]["sizes"], Json::array({c.size}));
  EXPECT_EQ(j["video"]["codecs"], Json::array({c.videoCodec}));
  EXPECT_EQ(j["damage"]["bytes"], c.damageBytes);
  EXPECT_EQ(j["size"], fs::file_size(Sample(c.sample)));
}

INSTANTIATE_TEST_SUITE_P(Samples, CliInfo,
                         testing::Values(
                             // The samples carry the 100 pictures of the clips (4 of them key
                             // pictures) and the audio frames that go with them.
                             // 100 pictures, an audio frame each; an IVS frame and a JPEG picture.
                             InfoCase{"jxmf-clean.jxmf", "jxmf", 202, 100, 100, 2, 0, "352x288", "h264", 0},
                             // 123 junk bytes, 596 bytes after a refused header, a last frame cut to 272 bytes.
                             InfoCase{"jxmf-damaged.jxmf", "jxmf", 16, 12, 0, 0, 4, "352x288", "h264", 123 + 596 + 272},
                             InfoCase{"startcode-clean.sc", "start-code", 200, 100, 100, 0, 0, "352x288", "h264", 0},
                             // 77 junk bytes and a last frame (818 bytes behind its 8-byte header)
                             // whose header promises 300 bytes more than there are.
                             InfoCase{"startcode-damaged.sc", "start-code", 6, 4, 0, 0, 2, "352x288", "h264", 77 + 826},
                             InfoCase{"avi-clean.avi", "avi", 200, 100, 100, 0, 0, "352x288", "h264", 0},
                             // 123 blocks of pictures, an audio frame after every second; a
                             // picture ends at the next picture's start code, the last one at the
                             // end of the file.
                             InfoCase{"block-clean.blk", "block", 161, 100, 61, 0, 0, "352x288", "mpeg4", 0}),
                         [](const auto& info) { return ParamName(info.param.sample); });

TEST(CliFrames, EveryRowPointsAtItsFrameInTheFile) {
  FSX_NEED_CLI();
  struct {
    const char* sample;
    std::string sync;  // the bytes each frame (not damaged data) begins with
  } cases[] = {{"jxmf-clean.jxmf", "JXMF"},
               {"jxmf-damaged.jxmf", "JXMF"},
               {"startcode-clean.sc", std::string("\0\0\1", 3)},
               {"startcode-damaged.sc", std::string("\0\0\1", 3)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    std::string bytes = ReadText(Sample(c.sample));
    Result r = RunCli({"frames", "--json", Sample(c.sample).string()});
    ASSERT_EQ(r.status, 0) << r.err;
    uint64_t last = 0;
    for (const Json& row : JsonLines(r.out)) {
      uint64_t at = row["offset"];
      EXPECT_GE(at, last);
      last = at;
      if (row["kind"] == "damaged") continue;
      ASSERT_LE(at + row["frame_length"].get<uint64_t>(), bytes.size());
      EXPECT_EQ(bytes.compare(at, c.sync.size(), c.sync), 0) << "offset " << at;
    }
  }
}

TEST(CliFrames, OffsetsStayExactAcrossTheToolsReadPieces) {
  FSX_NEED_CLI();
  // About 6 MiB: a frame straddles the tool's first 4 MiB piece and comes
  // out of the library's stream buffer.
  jxmf::Bytes big = jxmf::Recording(330, 3, 9000);
  fs::path file = Scratch() / "big.jxmf";
  WriteBytes(file, big);
  std::vector<uint64_t> starts;
  for (size_t at = 0; at + 4 <= big.size(); ++at)
    if (!std::memcmp(big.data() + at, "JXMF", 4)) starts.push_back(at);

  Result fromFile = RunCli({"frames", "--json", file.string()});
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  std::vector<uint64_t> offsets;
  for (const Json& row : JsonLines(fromFile.out)) {
    EXPECT_TRUE(row["flags"] == 0) << row.dump();
    offsets.push_back(row["offset"]);
  }
  EXPECT_EQ(offsets, starts);
  constexpr uint64_t kPiece = 4u << 20;
  auto after = std::upper_bound(starts.begin(), starts.end(), kPiece);
  ASSERT_TRUE(after != starts.begin() && after != starts.end());
  ASSERT_NE(*(after - 1), kPiece) << "no frame straddles the piece boundary";
  Result fromStdin = RunCli({"frames", "--json", "-"}, file.string());
  ASSERT_EQ(fromStdin.status, 0) << fromStdin.err;
  EXPECT_TRUE(fromStdin.out == fromFile.out);
  fs::remove(file);
}

TEST(CliFrames, StandardInputGivesWhatTheFileGives) {
  FSX_NEED_CLI();
  // The end of a pipe ends the stream as the end of a file does: what is
  // still waiting there (a block stream's last picture, a program stream's
  // last pack) is finished, not reported cut off. Frames, problems and the
  // summary agree with the file's, for the samples and for files of ffmpeg
  // and GStreamer's muxers.
  std::vector<std::string> files;
  for (const char* s : {"jxmf-clean.jxmf", "jxmf-damaged.jxmf", "startcode-clean.sc", "startcode-damaged.sc",
                        "ps-clean.mpg", "avi-clean.avi", "block-clean.blk", "jxnk-clean.jxnk"})
    files.push_back(Sample(s).string());
  for (const char* s : {"ps-h264-200x136.vob", "corpus/gst-ps-h264-mp2.mpg", "corpus/ff-vob-two-audio-h264.vob"})
    files.push_back((fs::path(FRAMESIFT_SOURCE_DIR) / "tests" / "data" / s).string());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    Result a = RunCli({"frames", "--json", file});
    Result b = RunCli({"frames", "--json", "-"}, file);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_FALSE(b.out.empty());
    EXPECT_TRUE(a.out == b.out);
    for (const char* command : {"check", "info"}) {
      Result ca = RunCli({command, "--json", file});
      Result cb = RunCli({command, "--json", "-"}, file);
      EXPECT_EQ(ca.status, cb.status) << command;
      Json ja = Json::parse(ca.out), jb = Json::parse(cb.out);
      ja.erase("file"), jb.erase("file");
      EXPECT_EQ(ja, jb) << command;
    }
  }
}

TEST(CliFrames, FiltersAndCsv) {
  FSX_NEED_CLI();
  std::string file = Sample("jxmf-clean.jxmf").string();
  struct {
    std::vector<std::string> args;
    int rows;
  } cases[] = {{{"--video"}, 100},
               {{"--audio"}, 100},
               {{"--video", "--audio"}, 200},
               {{"--kind", "key"}, 4},
               {{"--kind", "predicted"}, 96},
               {{"--kind", "aux"}, 2},
               {{"--kind", "jpeg"}, 1},
               {{"--ivs"}, 1}};
  for (const auto& c : cases) {
    std::vector<std::string> args = {"frames", "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(file);
    Result r = RunCli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(JsonLines(r.out).size(), static_cast<size_t>(c.rows)) << c.args.front();
  }
  Result csv = RunCli({"frames", "--csv", "--kind", "key", file});
  ASSERT_EQ(csv.status, 0);
  std::istringstream lines(csv.out);
  std::string header, row;
  std::getline(lines, header);
  EXPECT_EQ(header.rfind("offset,media,kind,", 0), 0u);
  int rows = 0;
  while (std::getline(lines, row)) {
    ++rows;
    EXPECT_NE(row.find(",video,key,h264,"), std::string::npos) << row;
  }
  EXPECT_EQ(rows, 4);
}

TEST(CliFrames, IvsObjectsAndTable) {
  FSX_NEED_CLI();
  Result r = RunCli({"frames", "--ivs", "--json", Sample("jxmf-clean.jxmf").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<Json> rows = JsonLines(r.out);
  ASSERT_EQ(rows.size(), 1u);
  const Json& ivs = rows[0]["ivs"];
  ASSERT_EQ(ivs["objects"].size(), 2u);
  EXPECT_EQ(ivs["objects"][0]["id"], 17);
  EXPECT_EQ(ivs["objects"][0]["point_count"], 4);
  EXPECT_EQ(ivs["objects"][0]["points"][0], Json::array({10, 11, 12, 13}));
  EXPECT_EQ(ivs["objects"][1]["id"], 18);
  EXPECT_EQ(ivs["objects"][1]["points"].size(), 2u);
  EXPECT_EQ(ivs["table"], Json::array({0x01020304, 0x0A0B0C0D}));
}

TEST(CliCheck, ExitStatusAndProblems) {
  FSX_NEED_CLI();
  struct {
    const char* sample;
    int status;
    std::multiset<std::string> kinds;
  } cases[] = {
      {"jxmf-clean.jxmf", 0, {}},
      {"startcode-clean.sc", 0, {}},
      {"ps-clean.mpg", 0, {}},
      {"avi-clean.avi", 0, {}},
      {"block-clean.blk", 0, {}},
      {"jxnk-clean.jxnk", 0, {}},
      {"jxmf-damaged.jxmf",
       1,
       {"damaged-bytes", "checksum", "bad-header", "damaged-bytes", "sequence-gap", "truncated"}},
      {"startcode-damaged.sc", 1, {"damaged-bytes", "truncated"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    Result r = RunCli({"check", "--json", Sample(c.sample).string()});
    EXPECT_EQ(r.status, c.status) << r.err;
    Json j = Json::parse(r.out);
    EXPECT_EQ(j["clean"], c.status == 0);
    std::multiset<std::string> kinds;
    for (const Json& p : j["problems"]) kinds.insert(p["kind"].get<std::string>());
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_EQ(RunCli({"check", "-q", Sample(c.sample).string()}).status, c.status);
  }
  // The damaged JXMF recording, problem by problem.
  Json j = Json::parse(RunCli({"check", "--json", Sample("jxmf-damaged.jxmf").string()}).out);
  const Json& p = j["problems"];
  ASSERT_EQ(p.size(), 6u);
  std::vector<Json> rows = JsonLines(RunCli({"frames", "--json", Sample("jxmf-damaged.jxmf").string()}).out);
  ASSERT_GE(rows.size(), 6u);
  EXPECT_EQ(p[0]["offset"],
            rows[5]["offset"].get<uint64_t>() + rows[5]["frame_length"].get<uint64_t>());  // the junk after six frames
  EXPECT_EQ(p[0]["length"], 123);
  EXPECT_EQ(p[1]["flag_names"], Json::array({"payload-checksum"}));
  EXPECT_EQ(p[4]["detail"], "frame 14 follows 7: 6 frames lost");
  EXPECT_EQ(p[5]["offset"].get<uint64_t>() + p[5]["length"].get<uint64_t>(),
            fs::file_size(Sample("jxmf-damaged.jxmf")));
}

// Video of a codec the library does not cut (MPEG-2 in a program stream,
// made by ffmpeg): a note, no damage; the frames show no codec name they
// do not have.
TEST(CliCheck, UnrecognisedCodecIsANote) {
  FSX_NEED_CLI();
  const std::string file = std::string(FRAMESIFT_SOURCE_DIR) + "/tests/data/ps-mpeg2-176x120.vob";
  Result r = RunCli({"check", "--json", file});
  EXPECT_EQ(r.status, 0) << r.err;
  Json j = Json::parse(r.out);
  EXPECT_EQ(j["clean"], true);
  ASSERT_EQ(j["problems"].size(), 1u);
  EXPECT_EQ(j["problems"][0]["kind"], "unknown-codec");
  EXPECT_EQ(j["problems"][0]["note"], true);
  Json info = Json::parse(RunCli({"info", "--json", file}).out);
  EXPECT_EQ(info["video"]["codecs"], Json::array({"unknown"}));
  EXPECT_EQ(info["damage"]["flagged_frames"], 0);
  for (const Json& row : JsonLines(RunCli({"frames", "--json", "--video", file}).out)) {
    EXPECT_EQ(row["codec_name"], "unknown");
  }
}

// The note, worded at the end of the read, stands where its first frame
// is: before the problems found after it, in text and JSON alike.
TEST(CliCheck, TheCodecNoteStandsAtItsFirstFrame) {
  FSX_NEED_CLI();
  Bytes bytes;
  {
    std::ifstream in(std::string(FRAMESIFT_SOURCE_DIR) + "/tests/data/ps-mpeg2-176x120.vob", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const Bytes junk = jxmf::Pattern(300, 5);
  bytes.insert(bytes.end(), junk.begin(), junk.end());
  const fs::path file = Scratch() / "mpeg2-and-junk.vob";
  WriteBytes(file, bytes);
  Result r = RunCli({"check", "--json", file.string()});
  EXPECT_EQ(r.status, 1) << r.err;
  const Json j = Json::parse(r.out);
  ASSERT_EQ(j["problems"].size(), 2u);
  EXPECT_EQ(j["problems"][0]["kind"], "unknown-codec");
  EXPECT_EQ(j["problems"][1]["kind"], "damaged-bytes");
  EXPECT_EQ(j["problems"][1]["offset"].get<uint64_t>() + j["problems"][1]["length"].get<uint64_t>(), bytes.size());
  Result text = RunCli({"check", file.string()});
  const size_t note = text.out.find("unknown-codec"), damage = text.out.find("damaged-bytes");
  EXPECT_TRUE(note != std::string::npos && damage != std::string::npos && note < damage) << text.out;
}

// A recording cut short inside an AVI chunk or a block is not clean, nor
// are the bytes of no chunk or unit after a file's head; block recordings
// joined end to end are two whole recordings.
TEST(CliCheck, CutAviAndBlockFilesAreDamaged) {
  FSX_NEED_CLI();
  const Bytes avi = ReadBytes(Sample("avi-clean.avi")), block = ReadBytes(Sample("block-clean.blk"));
  const Bytes noise = jxmf::Pattern(200000, 9);
  struct Case {
    std::string name;
    Bytes bytes;
    std::string kind;
    uint64_t least;  // damaged bytes at least
  };
  const Case cases[] = {
      {"cut.avi", Bytes(avi.begin(), avi.begin() + 60000), "truncated", 1},
      {"cut.blk", Bytes(block.begin(), block.begin() + 60000), "truncated", 1},
      {"noise.avi", Concat({Bytes(avi.begin(), avi.begin() + 4096), noise}), "damaged-bytes", noise.size() * 99 / 100},
      {"noise.blk", Concat({Bytes(block.begin(), block.begin() + 4096), noise}), "damaged-bytes", noise.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = Scratch() / c.name;
    WriteBytes(file, c.bytes);
    Result r = RunCli({"check", "--json", file.string()});
    EXPECT_EQ(r.status, 1) << r.err;
    const Json j = Json::parse(r.out);
    EXPECT_GE(j["damaged_bytes"].get<uint64_t>(), c.least);
    bool found = false;
    for (const Json& p : j["problems"]) found = found || p["kind"] == c.kind;
    EXPECT_TRUE(found) << r.out;
  }
  // cat a.blk a.blk
  const fs::path twice = Scratch() / "twice.blk";
  WriteBytes(twice, Concat({block, block}));
  Result r = RunCli({"check", twice.string()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  const std::vector<Json> once = JsonLines(RunCli({"frames", "--json", Sample("block-clean.blk").string()}).out);
  const std::vector<Json> rows = JsonLines(RunCli({"frames", "--json", twice.string()}).out);
  ASSERT_EQ(rows.size(), 2 * once.size());
  uint64_t last = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const Json& want = once[i % once.size()];
    EXPECT_EQ(rows[i]["frame_length"], want["frame_length"]);
    EXPECT_EQ(rows[i]["flags"], 0);
    // Where its payload begins, in the recording it belongs to (but the
    // last picture of the file alone: the parse of the end finds it where
    // the bytes read last are gone, and shows where the frame before ended).
    if (i % once.size() != once.size() - 1) {
      EXPECT_EQ(rows[i]["offset"].get<uint64_t>(),
                want["offset"].get<uint64_t>() + (i < once.size() ? 0 : block.size()));
    }
    if (rows[i]["kind"] == "key") {
      EXPECT_GT(rows[i]["offset"].get<uint64_t>(), last);
      last = rows[i]["offset"].get<uint64_t>();
    }
  }
}

TEST(CliErrors, UsageErrorsExitTwoWithOneLine) {
  FSX_NEED_CLI();
  std::string file = Sample("jxmf-clean.jxmf").string();
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"bogus", file},
      {"frames"},
      {"frames", "--kind", "bogus", file},
      {"frames", "--json", "--csv", file},
      {"info", "--nope", file},
      {"extract", file},
      {"plot", file},
      {"walk", "--from", "-5", file},
      {"walk", "--from", "12zz", file},
      {"index", "-"},
      {"frames", file, "extra"},
  };
  for (const auto& args : cases) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    Result r = RunCli(args);
    EXPECT_EQ(r.status, 2) << line;
    EXPECT_TRUE(OneLineNaming(r, "framesift")) << line;
  }
  // A first word that names no command is named.
  EXPECT_TRUE(OneLineNaming(RunCli({"--bogus"}), "unknown option: --bogus"));
  EXPECT_TRUE(OneLineNaming(RunCli({"frobnicate", file}), "unknown command: frobnicate"));
}

TEST(CliErrors, UnreadableInputsExitThreeNamingFileAndCause) {
  FSX_NEED_CLI();
  fs::path missing = Scratch() / "no-such-file.jxmf";
  fs::path empty = Scratch() / "empty.bin";
  fs::path noise = Scratch() / "noise.bin";
  WriteBytes(empty, {});
  WriteBytes(noise, jxmf::Pattern(5000, 3));
  // A FIFO that no one writes: never waited on.
  fs::path fifo = Scratch() / "no-writer.fifo";
  fs::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct {
    std::vector<std::string> args;
    std::string input;  // standard input
    std::string named, cause;
  } cases[] = {
      {{"info", missing.string()}, "", missing.string(), "No such file"},
      {{"frames", "--json", missing.string()}, "", missing.string(), "No such file"},
      {{"index", missing.string()}, "", missing.string(), "No such file"},
      {{"walk", missing.string()}, "", missing.string(), "No such file"},
      {{"frames", Scratch().string()}, "", Scratch().string(), "is a directory"},
      {{"walk", Scratch().string()}, "", Scratch().string(), "is a directory"},
      {{"info", fifo.string()}, "", fifo.string(), "is a FIFO"},
      {{"index", fifo.string()}, "", fifo.string(), "is a FIFO"},
      {{"walk", fifo.string()}, "", fifo.string(), "is a FIFO"},
      {{"frames", "/dev/zero"}, "", "/dev/zero", "is a device"},
      {{"walk", "/dev/zero"}, "", "/dev/zero", "is a device"},
      {{"info", empty.string()}, "", empty.string(), "empty"},
      {{"index", empty.string()}, "", empty.string(), "empty"},
      {{"info", noise.string()}, "", noise.string(), "format not recognised"},
      {{"index", noise.string()}, "", noise.string(), "format not recognised"},
      {{"check", "-"}, noise.string(), "standard input", "format not recognised"},
      {{"extract", Sample("jxmf-clean.jxmf").string(), "--video", (Scratch() / "no/dir/v.h264").string()},
       "",
       "v.h264",
       "cannot create"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    Result r = RunCli(c.args, c.input);
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(OneLineNaming(r, c.named));
    EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
  }
  // A file the user may not read (root reads every file).
  if (geteuid() != 0) {
    fs::path closed = Scratch() / "closed.jxmf";
    fs::copy_file(Sample("jxmf-clean.jxmf"), closed, fs::copy_options::overwrite_existing);
    fs::permissions(closed, fs::perms::none);
    for (const char* command : {"info", "index", "walk"}) {
      Result r = RunCli({command, closed.string()});
      EXPECT_EQ(r.status, 3) << command;
      EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << command << ": " << r.err;
    }
  }
}

// A FIFO whose writer is open but silent is refused at once by every
// command (a pipe goes to standard input), never waited on.
TEST(CliErrors, ANamedFifoIsRefusedAtOnce) {
  FSX_NEED_CLI();
  fs::path fifo = Scratch() / "silent-writer.fifo";
  fs::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // a writer that never writes
  ASSERT_GE(writer, 0);
  const std::string out = (Scratch() / "fifo.out").string();
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"info", fifo.string()},
                                             {"frames", fifo.string()},
                                             {"check", fifo.string()},
                                             {"extract", fifo.string(), "--video", out},
                                             {"plot", fifo.string(), "-o", out},
                                             {"index", fifo.string()},
                                             {"walk", fifo.string()},
                                             {"check", fifo.string(), Sample("jxmf-clean.jxmf").string()}}) {
    SCOPED_TRACE(args[0]);
    Result r = RunCli(args);
    EXPECT_EQ(r.status, 3);
    // One file: on standard error; among several: its summary line.
    EXPECT_NE((r.err + r.out).find("is a FIFO"), std::string::npos) << r.err << r.out;
  }
  EXPECT_FALSE(fs::exists(out));  // a refused input leaves no empty output behind
  close(writer);
}

TEST(CliErrors, HelpForEveryCommandWithExamples) {
  FSX_NEED_CLI();
  for (const char* command : {"info", "frames", "check", "index", "walk", "extract", "plot"}) {
    Result r = RunCli({command, "--help"});
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_NE(r.out.find("Examples:"), std::string::npos) << command;
    EXPECT_NE(r.out.find(std::string("framesift ") + command), std::string::npos) << command;
  }
  Result top = RunCli({"--help"});
  EXPECT_EQ(top.status, 0);
  EXPECT_NE(top.out.find("Exit status"), std::string::npos);
}

}  // namespace
}  // namespace fsxtest::cli

#endif  // _WIN32
