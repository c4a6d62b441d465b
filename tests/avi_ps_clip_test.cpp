// The program stream and AVI demuxers on real clips (tests/data, made by
// make-clips.sh): the same frames at every chunking, counts and key frames
// as the encoder made them, and, where ffmpeg is installed, the elementary
// streams and packet lists it reads from the same files.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "formats/AviStreamDemuxer.h"
#include "formats/ProgramStreamDemuxer.h"
#include "support/DirectFeed.h"

namespace {

using fsxtest::Bytes;
using fsxtest::Frame;

struct Clip {
  const char* file;
  int mode;  // 7: program stream, else the AVI demuxer's mode
  uint16_t width, height;
  uint8_t rate;
  uint16_t sampleRate;
  // What the clip holds.
  uint32_t video, keys, audio;
  const char* videoFormat;  // ffmpeg's raw format of the video stream
  const char* audioFormat;  // of the audio stream, or null
};
void PrintTo(const Clip& c, std::ostream* os) { *os << c.file; }

const Clip kClips[] = {
    {"ps-mpeg2-176x120.vob", 7, 0, 0, 0, 0, 18, 1, 4, "mpeg2video", "mp2"},
    {"ps-h264-200x136.vob", 7, 200, 136, 0, 0, 5, 1, 0, "h264", nullptr},
    {"avi-h264-main-alaw.avi", 3, 208, 120, 25, 8000, 25, 3, 8, "h264", "alaw"},
    {"avi-h264-high-mulaw.avi", 3, 180, 100, 25, 8000, 25, 3, 8, "h264", "mulaw"},
    {"avi-mjpeg-alaw.avi", 4, 120, 90, 10, 8000, 10, 10, 8, "mjpeg", "alaw"},
    {"avi-mpeg4-mp2.avi", 2, 176, 144, 25, 16000, 25, 3, 14, "m4v", "mp2"},
};

fsxtest::MakeDemuxer Make(int mode, FSX_FrameInfo record) {
  return [mode, record](uint8_t* b, uint32_t cap) -> std::unique_ptr<fsx::Demuxer> {
    if (mode == 7) return std::make_unique<fsx::ProgramStreamDemuxer>(b, cap);
    return std::make_unique<fsx::AviStreamDemuxer>(b, cap, mode, &record);
  };
}

FSX_FrameInfo RecordOf(const Clip& c) {
  FSX_FrameInfo r{};
  r.Width = c.width;
  r.Height = c.height;
  r.FrameRate = c.rate;
  r.SampleRate = c.sampleRate;
  r.BitsPerSample = 8;
  return r;
}

fsxtest::MakeDemuxer Make(const Clip& c) { return Make(c.mode, RecordOf(c)); }

std::vector<Frame> WholeFile(const Clip& c) {
  return fsxtest::FeedDirect(Make(c), fsxtest::ReadClip(c.file), fsxtest::Whole(), 1u << 20, true);
}

bool IsVideo(const Frame& f) { return f.info.MediaType == FSX_MEDIA_VIDEO; }
bool IsAudio(const Frame& f) { return f.info.MediaType == FSX_MEDIA_AUDIO; }

class ContainerClip : public testing::TestWithParam<Clip> {};

TEST_P(ContainerClip, FramesAsEncoded) {
  const Clip& c = GetParam();
  const auto frames = WholeFile(c);
  uint32_t video = 0, keys = 0, audio = 0;
  for (const Frame& f : frames) {
    video += IsVideo(f);
    keys += IsVideo(f) && f.info.SubType == 0;
    audio += IsAudio(f);
  }
  EXPECT_EQ(video, c.video);
  EXPECT_EQ(keys, c.keys);
  EXPECT_EQ(audio, c.audio);
  for (const Frame& f : frames) {
    if (!IsVideo(f) || f.info.SubType != 0 || !c.width) continue;
    EXPECT_EQ(f.info.Width, c.width);
    EXPECT_EQ(f.info.Height, c.height);
  }
}

TEST_P(ContainerClip, SameFramesAtEveryChunking) {
  const Clip& c = GetParam();
  const Bytes bytes = fsxtest::ReadClip(c.file);
  ASSERT_FALSE(bytes.empty()) << c.file;
  const auto whole = fsxtest::FeedDirect(Make(c), bytes, fsxtest::Whole());
  for (const auto& plan : fsxtest::StandardPlans()) {
    const auto got = fsxtest::FeedDirect(Make(c), bytes, plan);
    EXPECT_EQ(fsxtest::DamagedBytes(whole), fsxtest::DamagedBytes(got)) << plan.name;
    EXPECT_EQ(fsxtest::Diff(fsxtest::Good(whole), fsxtest::Good(got)), "") << plan.name;
  }
}

// Through the public interface: detection picks the demuxer from the first
// bytes (a first piece that holds the whole AVI header, from which the
// stream parameters are read).
TEST_P(ContainerClip, ThroughTheHandle) {
  const Clip& c = GetParam();
  const Bytes bytes = fsxtest::ReadClip(c.file);
  const auto file = fsxtest::ParseFileFrames(bytes);
  uint32_t video = 0, audio = 0;
  for (const Frame& f : file) {
    video += IsVideo(f);
    audio += IsAudio(f);
  }
  EXPECT_EQ(video, c.video);
  EXPECT_EQ(audio, c.audio);
  const auto whole = fsxtest::Feed(bytes, fsxtest::Whole());
  for (const auto& plan : {fsxtest::Fixed(16384), fsxtest::SplitAt(20000)}) {
    EXPECT_EQ(fsxtest::Diff(fsxtest::Good(whole), fsxtest::Good(fsxtest::Feed(bytes, plan))), "") << plan.name;
  }
}

// ---- against ffmpeg ---------------------------------------------------------------

bool Have(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

Bytes RunCommand(const std::string& cmd) {
  Bytes out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    uint8_t tmp[65536];
    size_t n;
    while ((n = std::fread(tmp, 1, sizeof tmp, p)) > 0) out.insert(out.end(), tmp, tmp + n);
    pclose(p);
  }
  return out;
}

std::string ClipPath(const Clip& c) { return std::string(FRAMESIFT_SOURCE_DIR) + "/tests/data/" + c.file; }

// The elementary stream ffmpeg copies out of the file.
Bytes Extract(const std::string& path, const char* map, const char* format) {
  return RunCommand("ffmpeg -v error -i '" + path + "' -map " + map + " -c copy -f " + format + " -");
}

// AVI: one frame per packet, of the packet's size (audio: its whole data)
// and key flag (video). Program streams: frames are packs, so only the
// streams are compared whole.
void CompareWithFfmpeg(const Clip& c, const std::string& path, const std::vector<Frame>& frames) {
  Bytes video, audio;
  std::vector<std::pair<uint32_t, bool>> videoPackets;
  std::vector<uint32_t> audioSizes;
  for (const Frame& f : frames) {
    if (IsVideo(f)) {
      video.insert(video.end(), f.payload.begin(), f.payload.end());
      videoPackets.emplace_back(f.info.PayloadLength, f.info.SubType == 0);
    }
    if (IsAudio(f)) {
      audio.insert(audio.end(), f.payload.begin(), f.payload.end());
      audioSizes.push_back(f.info.PayloadLength);
    }
  }
  EXPECT_EQ(video, Extract(path, "0:v", c.videoFormat)) << "video stream of " << c.file;
  if (c.audioFormat) {
    EXPECT_EQ(audio, Extract(path, "0:a", c.audioFormat)) << "audio stream of " << c.file;
  }
  if (c.mode == 7) return;
  // Packet lists: size and key flag per packet.
  const Bytes csv = RunCommand(
      "ffprobe -v error -show_packets -show_entries packet=codec_type,size,flags -of csv=p=0 '" + path + "'");
  std::vector<std::pair<uint32_t, bool>> wantVideo;
  std::vector<uint32_t> wantAudio;
  std::string line;
  for (uint8_t ch : csv) {
    if (ch != '\n') {
      line += static_cast<char>(ch);
      continue;
    }
    char type[16] = {};
    unsigned size = 0;
    char flags[8] = {};
    if (std::sscanf(line.c_str(), "%15[^,],%u,%7s", type, &size, flags) >= 2) {
      if (std::string(type) == "video") wantVideo.emplace_back(size, flags[0] == 'K');
      if (std::string(type) == "audio") wantAudio.push_back(size);
    }
    line.clear();
  }
  EXPECT_EQ(audioSizes, wantAudio);
  EXPECT_EQ(videoPackets, wantVideo);
}

TEST_P(ContainerClip, AgreesWithFfmpeg) {
  const Clip& c = GetParam();
  if (!Have("ffmpeg") || !Have("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  CompareWithFfmpeg(c, ClipPath(c), WholeFile(c));
}

INSTANTIATE_TEST_SUITE_P(Clips, ContainerClip, testing::ValuesIn(kClips), [](const testing::TestParamInfo<Clip>& i) {
  std::string n = i.param.file;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

// A range of clips made here, when ffmpeg is installed: sizes that are and
// are not multiples of 16, several rates, each codec and container.
struct Made {
  const char* name;
  const char* args;  // ffmpeg output options
  Clip clip;         // mode, record, and the raw formats
};

const Made kMade[] = {
    {"h264-main.avi",
     "-pix_fmt yuv420p -c:v libx264 -profile:v main -g 7 -c:a pcm_alaw -ac 1",
     {nullptr, 3, 0, 0, 0, 0, 0, 0, 0, "h264", "alaw"}},
    {"h264-high.avi",
     "-pix_fmt yuv420p -c:v libx264 -profile:v high -g 12 -c:a pcm_mulaw -ac 1",
     {nullptr, 3, 0, 0, 0, 0, 0, 0, 0, "h264", "mulaw"}},
    {"mjpeg.avi", "-c:v mjpeg -q:v 12 -c:a pcm_alaw -ac 1", {nullptr, 4, 0, 0, 0, 0, 0, 0, 0, "mjpeg", "alaw"}},
    {"mpeg4.avi", "-c:v mpeg4 -g 9 -c:a mp2 -ac 1", {nullptr, 2, 0, 0, 0, 0, 0, 0, 0, "m4v", "mp2"}},
    {"mpeg2.vob", "-c:v mpeg2video -g 6 -c:a mp2", {nullptr, 7, 0, 0, 0, 0, 0, 0, 0, "mpeg2video", "mp2"}},
    {"h264.vob", "-pix_fmt yuv420p -c:v libx264 -g 5 -bf 0 -an", {nullptr, 7, 0, 0, 0, 0, 0, 0, 0, "h264", nullptr}},
};

TEST(ContainerClips, MadeHereAgreeWithFfmpeg) {
  if (!Have("ffmpeg") || !Have("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  const char* sizes[] = {"64x48", "100x60", "352x288"};
  const int rates[] = {10, 25, 30};
  for (const Made& m : kMade) {
    for (size_t i = 0; i < 3; ++i) {
      // A name of its own: several builds may run this test at once.
      const std::string path = fsxtest::TempFile({}, "-" + std::to_string(i) + "-" + m.name);
      ASSERT_FALSE(path.empty());
      const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::string(sizes[i]) +
                              ":rate=" + std::to_string(rates[i]) + " -f lavfi -i sine=sample_rate=8000 -t 1 " +
                              m.args + " '" + path + "'";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
      Bytes bytes;
      if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t tmp[65536];
        size_t n;
        while ((n = std::fread(tmp, 1, sizeof tmp, f)) > 0) bytes.insert(bytes.end(), tmp, tmp + n);
        std::fclose(f);
      }
      std::remove(path.c_str());
      // The muxer gives H.264 in program streams the stream id 0xE2; recorders use 0xE0.
      for (size_t k = 0; m.clip.mode == 7 && k + 4 <= bytes.size(); ++k)
        if (bytes[k] == 0 && bytes[k + 1] == 0 && bytes[k + 2] == 1 && bytes[k + 3] == 0xE2) bytes[k + 3] = 0xE0;
      std::FILE* out = std::fopen(path.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
      SCOPED_TRACE(path);
      const auto frames = fsxtest::FeedDirect(Make(m.clip), bytes, fsxtest::Whole(), 1u << 20, true);
      CompareWithFfmpeg(m.clip, path, frames);
      // Program streams of H.264: key frames carry the picture size of the stream.
      if (m.clip.mode == 7 && std::string(m.clip.videoFormat) == "h264") {
        for (const Frame& f : frames) {
          if (!IsVideo(f) || f.info.SubType != 0) continue;
          EXPECT_EQ(std::to_string(f.info.Width) + "x" + std::to_string(f.info.Height), sizes[i]);
        }
      }
      std::remove(path.c_str());
    }
  }
}

}  // namespace
