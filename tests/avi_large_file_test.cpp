// An AVI file over 1 GB, made at run time by ffmpeg from a corpus file
// played in a loop and copied (its muxer goes on in further "RIFF" "AVIX"
// parts): parsed whole and pushed in 4 MiB pieces, its video and audio
// payloads are the streams that ffmpeg copies out of it. Built in the dev
// preset only (it writes and reads the file several times).
#include <gtest/gtest.h>

#if defined(FRAMESIFT_LARGE_FILE_TESTS) && defined(FRAMESIFT_HAVE_ZLIB) && !defined(_WIN32)

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_run.h"
#include "framesift.h"
#include "support/Chunking.h"

namespace {

// Length and CRC-32 of a byte stream, taken in pieces.
struct Sum {
  uint64_t bytes = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  void Add(const uint8_t* p, size_t n) {
    bytes += n;
    while (n) {
      const uInt k = static_cast<uInt>(std::min<size_t>(n, 1u << 30));
      crc = crc32(crc, p, k);
      p += k;
      n -= k;
    }
  }
  bool operator==(const Sum& o) const { return bytes == o.bytes && crc == o.crc; }
};
void PrintTo(const Sum& s, std::ostream* os) { *os << s.bytes << " bytes, CRC-32 " << std::hex << s.crc; }

struct Streams {
  Sum video, audio;
  uint64_t problems = 0;  // damaged data or flags
};

// Takes every frame the handle has.
void Take(FSX_HANDLE h, Streams* s) {
  FSX_FrameInfo f;
  while (FSX_GetMediaFrame(h, &f) == 0) {
    if (f.MediaType == FSX_MEDIA_DAMAGED || f.ErrorFlags) ++s->problems;
    if (!f.Payload || !f.PayloadLength) continue;
    if (f.MediaType == FSX_MEDIA_VIDEO) s->video.Add(f.Payload, f.PayloadLength);
    if (f.MediaType == FSX_MEDIA_AUDIO) s->audio.Add(f.Payload, f.PayloadLength);
  }
}

// What a command writes to its standard output.
Sum Output(const std::string& command) {
  Sum s;
  if (FILE* p = popen(command.c_str(), "r")) {
    std::vector<uint8_t> tmp(1u << 20);
    size_t n;
    while ((n = std::fread(tmp.data(), 1, tmp.size(), p)) > 0) s.Add(tmp.data(), n);
    pclose(p);
  }
  return s;
}

TEST(AviLargeFile, PartsBeyond1GbGiveTheStreamsFfmpegCopies) {
  if (!fsxtest::cli::OnPath("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string source = std::string(FRAMESIFT_SOURCE_DIR) + "/tests/data/corpus/ff-avi-mpeg4-pcm.avi";
  const std::string path = fsxtest::TempFile({}, "-large.avi");
  ASSERT_FALSE(path.empty());
  // 86 KB of streams played 13,500 times: 1.18 GB, more than the first part holds.
  ASSERT_EQ(std::system(("ffmpeg -v error -y -stream_loop 13499 -i '" + source + "' -c copy '" + path + "'").c_str()),
            0);

  // A part holds at most 1 GiB.
  ASSERT_GT(std::filesystem::file_size(path), (uint64_t{1} << 30) + (uint64_t{1} << 24));
  const Sum video = Output("ffmpeg -v error -i '" + path + "' -map 0:v:0 -c copy -f m4v -");
  const Sum audio = Output("ffmpeg -v error -i '" + path + "' -map 0:a:0 -c copy -f s16le -");

  Streams file;
  FSX_HANDLE h = nullptr;
  ASSERT_EQ(FSX_CreateFile(path.c_str(), &h), 0);
  ASSERT_EQ(FSX_ParseFile(h), 0);
  Take(h, &file);
  FSX_Destroy(h);
  EXPECT_EQ(file.video, video);
  EXPECT_EQ(file.audio, audio);
  EXPECT_EQ(file.problems, 0u);

  Streams pushed;
  ASSERT_EQ(FSX_CreateStream(0, &h), 0);
  if (FILE* in = std::fopen(path.c_str(), "rb")) {
    std::vector<uint8_t> piece(4u << 20);
    size_t n;
    while ((n = std::fread(piece.data(), 1, piece.size(), in)) > 0) {
      EXPECT_EQ(FSX_InputData(h, piece.data(), static_cast<int32_t>(n)), static_cast<int32_t>(n));
      Take(h, &pushed);
    }
    std::fclose(in);
  }
  FSX_Destroy(h);
  EXPECT_EQ(pushed.video, video);
  EXPECT_EQ(pushed.audio, audio);
  EXPECT_EQ(pushed.problems, 0u);
  std::remove(path.c_str());
}

}  // namespace

#endif
