// framesiftdemux in pipelines: the samples of each recorder format, pulled
// from a file and pushed in pieces, seeks, damage, gaps and left-out audio.
// The frames expected are the library's own (its parse of the whole file),
// compared byte for byte, and the counts the samples were written with.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GstRig.h"
#include "support/Chunking.h"
#include "support/JxmfWriter.h"

namespace {

using fsxgsttest::Bytes;
using fsxgsttest::Out;

// The whole video frames of the library's parse of a file, in order.
std::vector<fsxtest::Frame> LibraryVideo(const std::string& path) {
  std::vector<fsxtest::Frame> video;
  for (auto& f : fsxtest::ParseFileFrames(fsxgsttest::ReadFile(path)))
    if (f.info.MediaType == FSX_MEDIA_VIDEO && (f.info.ErrorFlags & ~FSX_ERR_SEQUENCE) == 0) video.push_back(f);
  return video;
}

// The library's time of a frame in ms since 1970.
int64_t WallMs(const FSX_FrameInfo& f) { return int64_t{f.Timestamp} * 1000 + f.Millisecond; }

struct SampleCase {
  const char* name;
  size_t videoFrames;  // as the sample was written
  const char* caps;    // the start of the first caps
  bool ownTimes;       // every frame's time from the library is its presentation time
};

const SampleCase kSamples[] = {
    // Four seconds of H.264 pictures, 352x288 at 25 fps, a key picture a second.
    {"jxmf-clean.jxmf", 100,
     "video/x-h264, stream-format=(string)byte-stream, alignment=(string)au, width=(int)352, height=(int)288, "
     "framerate=(fraction)25/1",
     true},
    // The same pictures in start-code frames.
    {"startcode-clean.sc", 100,
     "video/x-h264, stream-format=(string)byte-stream, alignment=(string)au, width=(int)352, height=(int)288, "
     "framerate=(fraction)25/1",
     true},
    // Four seconds of MPEG-4 Part 2 pictures in 1024-byte blocks, 352x288 at 25 fps.
    {"block-clean.blk", 100,
     "video/mpeg, mpegversion=(int)4, systemstream=(boolean)false, width=(int)352, height=(int)288, "
     "framerate=(fraction)25/1",
     false},
    // The MPEG-4 pictures in JXNK frames; the format gives no size, rate or time.
    {"jxnk-clean.jxnk", 100, "video/mpeg, mpegversion=(int)4, systemstream=(boolean)false", false},
};

void ExpectFramesOf(const SampleCase& c, const fsxgsttest::Run& run, const std::string& how) {
  std::string path = fsxgsttest::Sample(c.name);
  EXPECT_TRUE(run.eos) << c.name << " " << how << ": " << run.error;
  auto lib = LibraryVideo(path);
  ASSERT_EQ(lib.size(), c.videoFrames) << c.name;
  ASSERT_EQ(run.buffers.size(), c.videoFrames) << c.name << " " << how;
  ASSERT_FALSE(run.caps.empty()) << c.name;
  EXPECT_EQ(run.caps.front(), c.caps) << c.name << " " << how;
  for (size_t i = 0; i < lib.size(); ++i) {
    const Out& o = run.buffers[i];
    EXPECT_EQ(o.bytes, lib[i].payload) << c.name << " " << how << ", frame " << i;
    EXPECT_EQ(o.key, lib[i].info.SubType == 0) << c.name << " " << how << ", frame " << i;
    if (i) {
      EXPECT_GT(o.pts, run.buffers[i - 1].pts) << c.name << " " << how << ", frame " << i;
    }
    if (c.ownTimes) {
      EXPECT_EQ(o.pts, static_cast<uint64_t>(WallMs(lib[i].info) - WallMs(lib[0].info)) * GST_MSECOND)
          << c.name << " " << how << ", frame " << i;
    }
    EXPECT_EQ(o.duration, GST_SECOND / 25) << c.name;
  }
  EXPECT_EQ(run.buffers.front().pts, 0u) << c.name;
}

TEST(FramesiftDemux, FileSamplesGiveTheLibrarysFrames) {
  for (const auto& c : kSamples) {
    std::string path = fsxgsttest::Sample(c.name);
    ExpectFramesOf(c, fsxgsttest::Play("filesrc location=\"" + path + "\""), "pulled");
    // A queue between makes the element take the bytes pushed.
    ExpectFramesOf(c, fsxgsttest::Play("filesrc location=\"" + path + "\" blocksize=1000 ! queue"), "pushed");
  }
}

TEST(FramesiftDemux, PiecesOfAnySizeGiveTheSameFrames) {
  for (const auto& c : kSamples) {
    Bytes bytes = fsxgsttest::ReadFile(fsxgsttest::Sample(c.name));
    for (const auto& plan : fsxtest::StandardPlans()) {
      if (plan.name == "1" && bytes.size() > 20000) continue;  // byte by byte: the shorter samples only
      ExpectFramesOf(c, fsxgsttest::PushPieces(bytes, plan.Pieces(bytes.size())), "pieces " + plan.name);
    }
  }
}

TEST(FramesiftDemux, BlockStreamPushedGivesEveryPicture) {
  // Without the file, the parse of the carried bytes at the end closes the
  // picture the library's assembly holds: every frame comes out, the last
  // one too, at every chunking.
  std::string path = fsxgsttest::Sample("block-clean.blk");
  auto lib = LibraryVideo(path);
  Bytes bytes = fsxgsttest::ReadFile(path);
  for (size_t piece : {size_t{7}, size_t{1040}, size_t{4096}, bytes.size()}) {
    auto run = fsxgsttest::PushPieces(bytes, {piece});
    ASSERT_EQ(run.buffers.size(), lib.size()) << piece;
    for (size_t i = 0; i < run.buffers.size(); ++i) EXPECT_EQ(run.buffers[i].bytes, lib[i].payload) << piece;
  }
}

TEST(FramesiftDemux, DamagedSamplesPlayThroughWithTheirWarning) {
  const struct {
    const char* name;
    size_t frames;
    unsigned dropped;
  } cases[] = {
      // Junk between frames, a payload checksum failure, a header checksum
      // failure (the frame and the bytes behind its magic) and a cut-off last
      // frame: 5 dropped; the frame after five lost ones is kept, marked.
      {"jxmf-damaged.jxmf", 11, 5},
      // Junk between frames and a frame declared longer than the data: 2.
      {"startcode-damaged.sc", 4, 2},
  };
  for (const auto& c : cases) {
    auto run = fsxgsttest::Play("filesrc location=\"" + fsxgsttest::Sample(c.name) + "\"");
    EXPECT_TRUE(run.eos) << c.name << ": " << run.error;
    EXPECT_EQ(run.buffers.size(), c.frames) << c.name;
    const GstStructure* details = run.Details(GST_MESSAGE_WARNING);
    ASSERT_NE(details, nullptr) << c.name;
    guint dropped = 0;
    EXPECT_TRUE(gst_structure_get_uint(details, "dropped", &dropped));
    EXPECT_EQ(dropped, c.dropped) << c.name;
    for (size_t i = 1; i < run.buffers.size(); ++i) EXPECT_GT(run.buffers[i].pts, run.buffers[i - 1].pts) << c.name;
  }
  // The first frame after the damage is marked as a break in the data.
  auto run = fsxgsttest::Play("filesrc location=\"" + fsxgsttest::Sample("jxmf-damaged.jxmf") + "\"");
  ASSERT_GE(run.buffers.size(), 7u);
  EXPECT_FALSE(run.buffers[5].discont);
  EXPECT_TRUE(run.buffers[6].discont);
}

TEST(FramesiftDemux, AStopInTheRecordingIsAGap) {
  namespace jx = fsxtest::jxmf;
  std::vector<Bytes> parts;
  uint32_t seq = 1;
  for (int second : {10, 11, 15}) {
    uint32_t t = jx::PackTime(2024, 3, 9, 14, 30, second);
    parts.push_back(jx::Frame(jx::kKey).Sequence(seq++).Time(t).Size80(0, 352, 288).Codec81(8, 25).Payload(500).Build());
    for (int p = 0; p < 4; ++p) parts.push_back(jx::Frame(jx::kPredicted).Sequence(seq++).Time(t).Payload(200).Build());
  }
  auto run = fsxgsttest::PushPieces(jx::Join(parts), {4096});
  ASSERT_EQ(run.buffers.size(), 15u);
  // 10 s: 0..160 ms, then nothing until 11 s (1000..1160 ms), then nothing
  // until 15 s: two gaps, from the end of the last frame before each.
  ASSERT_EQ(run.gaps.size(), 2u);
  EXPECT_EQ(run.gaps[0].start, 200 * GST_MSECOND);
  EXPECT_EQ(run.gaps[0].duration, 800 * GST_MSECOND);
  EXPECT_EQ(run.gaps[1].start, 1200 * GST_MSECOND);
  EXPECT_EQ(run.gaps[1].duration, 3800 * GST_MSECOND);
  EXPECT_EQ(run.buffers[10].pts, 5 * GST_SECOND);
}

TEST(FramesiftDemux, AudioOfNoKnownCodecIsLeftOutWithAMessage) {
  auto run = fsxgsttest::Play("filesrc location=\"" + fsxgsttest::Sample("jxmf-clean.jxmf") + "\"");
  const GstStructure* details = run.Details(GST_MESSAGE_INFO);
  ASSERT_NE(details, nullptr);
  EXPECT_STREQ(gst_structure_get_string(details, "media"), "audio");
  guint codec = 0;
  EXPECT_TRUE(gst_structure_get_uint(details, "codec", &codec));
  EXPECT_EQ(codec, 14u);  // the samples' audio codec byte
}

TEST(FramesiftDemux, TypefindingPicksTheElementForRecorderFormatsOnly) {
  const struct {
    const char* name;
    const char* caps;
  } cases[] = {
      {"jxmf-clean.jxmf", "video/x-framesift, format=(string)jxmf"},
      {"startcode-clean.sc", "video/x-framesift, format=(string)start-code"},
      {"block-clean.blk", "video/x-framesift, format=(string)block"},
      {"jxnk-clean.jxnk", "video/x-framesift, format=(string)jxnk"},
      {"avi-clean.avi", "video/x-msvideo"},
      {"ps-clean.mpg", "video/mpeg, systemstream=(boolean)true, mpegversion=(int)2"},
  };
  for (const auto& c : cases) {
    std::string desc = "filesrc location=\"" + fsxgsttest::Sample(c.name) + "\" ! typefind name=tf ! fakesink";
    GstElement* p = gst_parse_launch(desc.c_str(), nullptr);
    ASSERT_NE(p, nullptr);
    gst_element_set_state(p, GST_STATE_PAUSED);
    gst_element_get_state(p, nullptr, nullptr, 10 * GST_SECOND);
    GstElement* tf = gst_bin_get_by_name(GST_BIN(p), "tf");
    GstCaps* caps = nullptr;
    g_object_get(tf, "caps", &caps, nullptr);
    ASSERT_NE(caps, nullptr) << c.name;
    gchar* s = gst_caps_to_string(caps);
    EXPECT_STREQ(s, c.caps) << c.name;
    g_free(s);
    gst_caps_unref(caps);
    gst_object_unref(tf);
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
  }
}

TEST(FramesiftDemux, SeekLandsOnTheKeyFrameAtOrBeforeTheTarget) {
  for (const char* name : {"jxmf-clean.jxmf", "startcode-clean.sc"}) {
    std::string path = fsxgsttest::Sample(name);
    auto lib = LibraryVideo(path);
    ASSERT_FALSE(lib.empty());
    // Key frames with their times, from the library's own frame times.
    std::vector<uint64_t> keys;
    for (const auto& f : lib)
      if (f.info.SubType == 0) keys.push_back(static_cast<uint64_t>(WallMs(f.info) - WallMs(lib[0].info)) * GST_MSECOND);
    uint64_t last = static_cast<uint64_t>(WallMs(lib.back().info) - WallMs(lib[0].info)) * GST_MSECOND;
    fsxgsttest::Paused p(path);
    EXPECT_EQ(p.Duration(), static_cast<int64_t>(last + GST_SECOND / 25)) << name;
    std::vector<uint64_t> targets = {0, last / 3, last / 2, last - 1, last};
    for (uint64_t k : keys) targets.insert(targets.end(), {k, k + 1, k > 0 ? k - 1 : 0});
    for (uint64_t target : targets) {
      uint64_t expected = keys.front();
      for (uint64_t k : keys)
        if (k <= target) expected = k;
      for (GstSeekFlags flags : {GST_SEEK_FLAG_KEY_UNIT, GST_SEEK_FLAG_ACCURATE}) {
        Out first;
        uint64_t start = 0;
        ASSERT_TRUE(p.Seek(target, flags, first, start)) << name << " " << target;
        EXPECT_TRUE(first.key) << name << " " << target;
        EXPECT_EQ(first.pts, expected) << name << " target " << target;
        EXPECT_EQ(start, flags == GST_SEEK_FLAG_KEY_UNIT ? expected : target) << name << " " << target;
        EXPECT_TRUE(first.discont) << name;
      }
    }
  }
}

// Whether a payload holds an H.264 sequence parameter set: the samples carry
// real pictures (earlier samples held made-up bytes).
bool HoldsSps(const Bytes& b) {
  for (size_t i = 0; i + 4 < b.size(); ++i)
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && (b[i + 3] & 0x1F) == 7) return true;
  return false;
}

TEST(FramesiftDemux, PlaybinDecodesEveryPictureOfASample) {
  for (const char* name : {"jxmf-clean.jxmf", "startcode-clean.sc", "block-clean.blk", "jxnk-clean.jxnk"}) {
    std::string path = fsxgsttest::Sample(name);
    auto lib = LibraryVideo(path);
    ASSERT_FALSE(lib.empty());
    if (lib.front().info.Codec == 4 && !HoldsSps(lib.front().payload))
      GTEST_SKIP() << "the samples carry no real pictures (no sequence parameter set in " << name << ")";
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    GstElement* audio = gst_element_factory_make("fakesink", nullptr);
    ASSERT_TRUE(playbin && sink && audio);
    g_object_set(sink, "sync", FALSE, "max-buffers", 0u, "emit-signals", FALSE, nullptr);
    g_object_set(audio, "sync", FALSE, nullptr);
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    g_object_set(playbin, "uri", uri, "video-sink", sink, "audio-sink", audio, nullptr);
    g_free(uri);
    auto run = fsxgsttest::PlayPipeline(playbin, sink);
    gst_object_unref(playbin);
    EXPECT_TRUE(run.eos) << name << ": " << run.error;
    EXPECT_EQ(run.buffers.size(), lib.size()) << name;  // every picture decoded
    ASSERT_FALSE(run.caps.empty()) << name;
    EXPECT_EQ(run.caps.back().rfind("video/x-raw", 0), 0u) << name << ": " << run.caps.back();
    EXPECT_NE(run.caps.back().find("width=(int)352, height=(int)288"), std::string::npos) << name;
  }
}

}  // namespace
