// The framesift tool on files larger than its read piece, of every format:
// it reads them in pieces of bounded memory, yet lists the frames the
// library's parse of the whole file gives, down to the last one (a block
// stream's last picture too), and extracts their payloads byte for byte.
// The tool is built for POSIX hosts only.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_run.h"
#include "framesift.h"
#include "support/BlockWriter.h"
#include "support/Chunking.h"
#include "support/DirectFeed.h"
#include "support/Recordings.h"
#include "support/StartCodeWriter.h"

namespace fsxtest::cli {
namespace {

// The tool reads pieces of 4 MiB: these files end in a second piece.
constexpr size_t kAtLeast = 5u << 20;

Bytes Repeated(const Bytes& one) {
  Bytes out;
  while (out.size() < kAtLeast) out.insert(out.end(), one.begin(), one.end());
  return out;
}

// MPEG-4 pictures of 1-4 KB in one run of numbered blocks, with an audio
// frame now and then; the stream ends inside a picture.
Bytes LargeBlockStream() {
  BlockWriter w;
  BlockHeader h;
  uint32_t number = 1;
  for (uint32_t part = 0; w.size() < kAtLeast; ++part) {
    const Bytes stream = fsxtest::Mpeg4Pictures(
        25, 12, [&](uint32_t i) { return PayloadBytes(1000 + 131 * ((i + part) % 23), part * 25 + i); });
    number = w.Video(stream, number, h);
    w.Audio(14, 2, PayloadBytes(320, part));
    ++h.time;
  }
  return w.bytes();
}

struct Input {
  std::string name;
  Bytes bytes;
};

std::vector<Input> Inputs() {
  std::vector<Input> out;
  for (const Format& f : Recordings()) {
    // AVI files cannot be repeated (one RIFF list); the recording stands as it is.
    out.push_back({f.name, std::string(f.name) == "avi" ? f.first : Repeated(f.first)});
  }
  out.push_back({"long_block", LargeBlockStream()});
  out.push_back({"avi_cut", fsxtest::CutAviRecording()});  // a recording cut short inside a chunk
  return out;
}

TEST(CliLargeFiles, FramesAndPayloadsAreThoseOfTheWholeFile) {
  FSX_NEED_CLI();
  for (const Input& in : Inputs()) {
    SCOPED_TRACE(in.name);
    const fs::path file = Scratch() / ("large-" + in.name);
    WriteBytes(file, in.bytes);
    int parsed = 0;
    const std::vector<Frame> whole = ParseNamedFile(file.string(), &parsed);
    ASSERT_EQ(parsed, 0);
    std::vector<Frame> want;
    std::string video, audio;
    for (const Frame& f : Good(whole)) {
      want.push_back(f);
      if (f.info.MediaType == FSX_MEDIA_VIDEO && f.info.ErrorFlags != FSX_ERR_NO_PAYLOAD)
        video.append(f.payload.begin(), f.payload.end());
      if (f.info.MediaType == FSX_MEDIA_AUDIO) audio.append(f.payload.begin(), f.payload.end());
    }
    ASSERT_FALSE(want.empty());

    Result r = RunCli({"frames", "--json", file.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<Json> rows;
    for (const Json& row : JsonLines(r.out))
      if (row["kind"] != "damaged") rows.push_back(row);
    ASSERT_EQ(rows.size(), want.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      const FSX_FrameInfo& f = want[i].info;
      const Json& row = rows[i];
      EXPECT_TRUE(row["sub_type"] == f.SubType && row["stream_type"] == f.StreamType && row["codec"] == f.Codec &&
                  row["frame_length"] == f.FrameLength && row["payload_length"] == f.PayloadLength &&
                  row["frame_number"] == f.FrameNumber && row["width"] == f.Width && row["height"] == f.Height &&
                  row["timestamp"] == f.Timestamp && row["millisecond"] == f.Millisecond &&
                  row["flags"] == f.ErrorFlags)
          << "frame " << i << ": " << row.dump();
    }

    const fs::path v = Scratch() / "large.video", a = Scratch() / "large.audio";
    r = RunCli({"extract", file.string(), "--video", v.string(), "--audio", a.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadText(v) == video) << "video payloads differ";
    EXPECT_TRUE(ReadText(a) == audio) << "audio payloads differ";
    fs::remove(v);
    fs::remove(a);
    fs::remove(file);
  }
}

}  // namespace
}  // namespace fsxtest::cli

#endif  // _WIN32
