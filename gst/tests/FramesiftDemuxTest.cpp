// framesiftdemux in pipelines: the samples of each recorder format, pulled
// from a file and pushed in pieces, seeks, damage, gaps and left-out audio.
// The frames expected are the library's own (its parse of the whole file),
// compared byte for byte, and the counts the samples were written with.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "gst/tests/GstRig.h"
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

TEST(FramesiftDemux, AviFilesPushedInSmallPiecesGiveTheirPictures) {
  // ffmpeg's AVI files that open with audio chunks hold their stream
  // headers further in than a small first piece reaches; the first bytes
  // are gathered until the library can tell the format from them, as the
  // tool's pieces let it, so the pictures come out whatever the pieces.
  for (const char* name : {"ff-avi-audio-first-h264.avi", "ff-avi-audio-first-mpeg4.avi", "ff-avi-gaps-h264.avi"}) {
    const std::string path = FRAMESIFT_SOURCE_DIR "/tests/data/corpus/" + std::string(name);
    const auto lib = LibraryVideo(path);
    ASSERT_FALSE(lib.empty()) << name;
    const Bytes bytes = fsxgsttest::ReadFile(path);
    for (size_t piece : {size_t{1000}, size_t{4096}, size_t{65537}}) {
      auto run = fsxgsttest::PushPieces(bytes, {piece});
      EXPECT_TRUE(run.eos) << name << " " << piece << ": " << run.error;
      ASSERT_EQ(run.buffers.size(), lib.size()) << name << " " << piece;
      for (size_t i = 0; i < lib.size(); ++i) EXPECT_EQ(run.buffers[i].bytes, lib[i].payload) << name << " " << i;
    }
  }
}

TEST(FramesiftDemux, DamagedSamplesPlayThroughWithTheirWarning) {
  // The pictures kept are those framesift remux keeps: it says "Matroska 10
  // video frames; left out: 2 damaged frames, 1 predicted picture after a
  // damaged one, 3 stretches of damaged data" and "4 video frames; left out:
  // 2 stretches of damaged data".
  const struct {
    const char* name;
    size_t frames;
    unsigned dropped, afterDamage;
  } cases[] = {
      // Junk between frames, a payload checksum failure, a header checksum
      // failure (the frame and the bytes behind its magic) and a cut-off last
      // frame: 5 dropped, and the picture after them (predicted from the
      // damaged one: frames were lost before it) up to the next key picture.
      {"jxmf-damaged.jxmf", 10, 5, 1},
      // Junk between frames and a frame declared longer than the data: 2.
      {"startcode-damaged.sc", 4, 2, 0},
  };
  for (const auto& c : cases) {
    auto run = fsxgsttest::Play("filesrc location=\"" + fsxgsttest::Sample(c.name) + "\"");
    EXPECT_TRUE(run.eos) << c.name << ": " << run.error;
    EXPECT_EQ(run.buffers.size(), c.frames) << c.name;
    const GstStructure* details = run.Details(GST_MESSAGE_WARNING);
    ASSERT_NE(details, nullptr) << c.name;
    guint dropped = 0, after = 0;
    EXPECT_TRUE(gst_structure_get_uint(details, "dropped", &dropped));
    EXPECT_TRUE(gst_structure_get_uint(details, "after-damage", &after));
    EXPECT_EQ(dropped, c.dropped) << c.name;
    EXPECT_EQ(after, c.afterDamage) << c.name;
    for (size_t i = 1; i < run.buffers.size(); ++i) EXPECT_GT(run.buffers[i].pts, run.buffers[i - 1].pts) << c.name;
  }
  // The first picture after the damage, a key picture, is marked as a break
  // in the data.
  auto run = fsxgsttest::Play("filesrc location=\"" + fsxgsttest::Sample("jxmf-damaged.jxmf") + "\"");
  ASSERT_GE(run.buffers.size(), 7u);
  EXPECT_FALSE(run.buffers[5].discont);
  EXPECT_TRUE(run.buffers[6].discont && run.buffers[6].key);
}

TEST(FramesiftDemux, AStopInTheRecordingIsAGap) {
  namespace jx = fsxtest::jxmf;
  std::vector<Bytes> parts;
  uint32_t seq = 1;
  for (int second : {10, 11, 15}) {
    uint32_t t = jx::PackTime(2024, 3, 9, 14, 30, second);
    parts.push_back(
        jx::Frame(jx::kKey).Sequence(seq++).Time(t).Size80(0, 352, 288).Codec81(8, 25).Payload(500).Build());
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

// The caps typefinding gives a file.
std::string TypeOf(const std::string& path) {
  std::string desc = "filesrc location=\"" + path + "\" ! typefind name=tf ! fakesink";
  GstElement* p = gst_parse_launch(desc.c_str(), nullptr);
  if (!p) return "no pipeline";
  gst_element_set_state(p, GST_STATE_PAUSED);
  gst_element_get_state(p, nullptr, nullptr, 10 * GST_SECOND);
  GstElement* tf = gst_bin_get_by_name(GST_BIN(p), "tf");
  GstCaps* caps = nullptr;
  g_object_get(tf, "caps", &caps, nullptr);
  std::string found = "none";
  if (caps) {
    gchar* text = gst_caps_to_string(caps);
    found = text;
    g_free(text);
    gst_caps_unref(caps);
  }
  gst_object_unref(tf);
  gst_element_set_state(p, GST_STATE_NULL);
  gst_object_unref(p);
  return found;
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
      // H.264 in stream 0xE0 and no stream map: GStreamer's demuxer would
      // take it for MPEG-2 video.
      {"ps-clean.mpg", "video/x-framesift, format=(string)mpeg-ps"},
  };
  for (const auto& c : cases) EXPECT_EQ(TypeOf(fsxgsttest::Sample(c.name)), c.caps) << c.name;
}

TEST(FramesiftDemux, TypefindingClaimsOnlyTheProgramStreamsGStreamerCannotPlay) {
  const std::string corpus = FRAMESIFT_SOURCE_DIR "/tests/data/";
  const char* ours = "video/x-framesift, format=(string)mpeg-ps";
  const char* theirs = "video/mpeg, systemstream=(boolean)true, mpegversion=(int)";
  const struct {
    const char* name;
    bool ours;
  } cases[] = {
      // No stream map, video that opens with H.264 (ffmpeg puts it in 0xE2)
      // or MPEG-4 Part 2: ours.
      {"corpus/ff-dvd-h264-mp2.vob", true},
      {"corpus/ff-vob-h264-mp2.vob", true},
      {"corpus/ff-dvd-mpeg4-mp2.vob", true},
      {"corpus/ff-vob-mpeg4-mp2.vob", true},
      {"ps-h264-200x136.vob", true},
      // MPEG-1/2 video, or a stream map that names the codecs: GStreamer's.
      {"corpus/ff-vob-mpeg2-mp2.vob", false},
      {"corpus/ff-mpeg1-mp2.mpg", false},
      {"ps-mpeg2-176x120.vob", false},
      {"corpus/gst-ps-h264-mp2.mpg", false},
      {"corpus/gst-ps-mpeg4-mp2.mpg", false},
  };
  for (const auto& c : cases) {
    std::string caps = TypeOf(corpus + c.name);
    if (c.ours)
      EXPECT_EQ(caps, ours) << c.name;
    else
      EXPECT_EQ(caps.rfind(theirs, 0), 0u) << c.name << ": " << caps;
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
      if (f.info.SubType == 0)
        keys.push_back(static_cast<uint64_t>(WallMs(f.info) - WallMs(lib[0].info)) * GST_MSECOND);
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
    auto run = fsxgsttest::Playbin(path);
    EXPECT_TRUE(run.eos) << name << ": " << run.error;
    EXPECT_EQ(run.buffers.size(), lib.size()) << name;  // every picture decoded
    ASSERT_FALSE(run.caps.empty()) << name;
    EXPECT_EQ(run.caps.back().rfind("video/x-raw", 0), 0u) << name << ": " << run.caps.back();
    EXPECT_NE(run.caps.back().find("width=(int)352, height=(int)288"), std::string::npos) << name;
  }
}

// The pictures ffmpeg reads from a corpus file: its reference's video packets.
size_t ReferencePictures(const std::string& path) {
  std::ifstream ref(path + ".ref");
  size_t n = 0;
  for (std::string line; std::getline(ref, line);) n += line.rfind("packet video ", 0) == 0;
  return n;
}

TEST(FramesiftDemux, PlaybinDecodesEveryPictureOfTheProgramStreamsItClaims) {
  // The sample: 100 pictures, 352x288, H.264 in stream 0xE0 without a stream map.
  auto run = fsxgsttest::Playbin(fsxgsttest::Sample("ps-clean.mpg"));
  EXPECT_TRUE(run.eos) << run.error;
  EXPECT_EQ(run.buffers.size(), 100u);
  ASSERT_FALSE(run.caps.empty());
  EXPECT_NE(run.caps.back().find("width=(int)352, height=(int)288"), std::string::npos) << run.caps.back();
  for (const char* name :
       {"ff-dvd-h264-mp2.vob", "ff-vob-h264-mp2.vob", "ff-dvd-mpeg4-mp2.vob", "ff-vob-mpeg4-mp2.vob"}) {
    std::string path = FRAMESIFT_SOURCE_DIR "/tests/data/corpus/" + std::string(name);
    auto played = fsxgsttest::Playbin(path);
    EXPECT_TRUE(played.eos) << name << ": " << played.error;
    EXPECT_EQ(played.buffers.size(), ReferencePictures(path)) << name;
  }
}

// The audio frames of the library's parse of a file, with their payloads.
std::vector<fsxtest::Frame> LibraryAudio(const std::string& path) {
  std::vector<fsxtest::Frame> audio;
  for (auto& f : fsxtest::ParseFileFrames(fsxgsttest::ReadFile(path)))
    if (f.info.MediaType == FSX_MEDIA_AUDIO && f.info.ErrorFlags == 0) audio.push_back(f);
  return audio;
}

TEST(FramesiftDemux, ANamedAudioCodecGivesAnAudioPadOfTheFramesPayloads) {
  const std::string path = fsxgsttest::Sample("jxmf-clean.jxmf");
  const auto audio = LibraryAudio(path);
  const auto video = LibraryVideo(path);
  ASSERT_FALSE(audio.empty());
  const struct {
    const char* name;
    const char* caps;
    unsigned bytesPerSample;
  } cases[] = {
      {"alaw", "audio/x-alaw, rate=(int)8000, channels=(int)1", 1},
      {"g711u", "audio/x-mulaw, rate=(int)8000, channels=(int)1", 1},
      {"pcm_u8", "audio/x-raw, format=(string)U8, layout=(string)interleaved, rate=(int)8000, channels=(int)1", 1},
  };
  for (const auto& c : cases) {
    auto run = fsxgsttest::Launch("filesrc location=\"" + path + "\" ! framesiftdemux name=d audio-codec=" + c.name +
                                  " d.audio_0 ! queue ! appsink name=out sync=false max-buffers=0 emit-signals=false"
                                  " d.video_0 ! queue ! fakesink sync=false");
    EXPECT_TRUE(run.eos) << c.name << ": " << run.error;
    ASSERT_EQ(run.buffers.size(), audio.size()) << c.name;
    ASSERT_FALSE(run.caps.empty());
    EXPECT_EQ(run.caps.front(), c.caps) << c.name;
    // The first at its own time on the video's time line, the others right
    // after the samples before them.
    EXPECT_EQ(run.buffers[0].pts, static_cast<uint64_t>(WallMs(audio[0].info) - WallMs(video[0].info)) * GST_MSECOND);
    for (size_t i = 0; i < audio.size(); ++i) {
      EXPECT_EQ(run.buffers[i].bytes, audio[i].payload) << c.name << " " << i;
      EXPECT_EQ(run.buffers[i].duration, audio[i].payload.size() / c.bytesPerSample * GST_SECOND / 8000) << c.name;
      if (i) {
        EXPECT_EQ(run.buffers[i].pts, run.buffers[i - 1].pts + run.buffers[i - 1].duration) << c.name << " " << i;
      }
    }
  }
  // Only the sound taken: the video pad left unlinked stops nothing.
  auto sound = fsxgsttest::Launch("filesrc location=\"" + path +
                                  "\" ! framesiftdemux name=d audio-codec=alaw"
                                  " d.audio_0 ! appsink name=out sync=false max-buffers=0 emit-signals=false");
  EXPECT_TRUE(sound.eos) << sound.error;
  EXPECT_EQ(sound.buffers.size(), audio.size());
  // Names that are no codec, or whose packets cannot be timed, as the tool refuses them.
  for (const auto& [name, why] : {std::pair<const char*, const char*>{"bogus", "not an audio codec: bogus"},
                                  {"aac", "aac is not a sample format"}}) {
    auto run = fsxgsttest::Launch("filesrc location=\"" + path +
                                  "\" ! framesiftdemux audio-codec=" + std::string(name) + " ! appsink name=out");
    EXPECT_NE(run.error.find(why), std::string::npos) << name << ": " << run.error;
  }
}

TEST(FramesiftDemux, ProgramStreamAudioIsMpegAudioWhateverTheProperty) {
  const std::string path = fsxgsttest::Sample("ps-clean.mpg");
  const auto audio = LibraryAudio(path);
  ASSERT_FALSE(audio.empty());
  for (const char* property : {"", " audio-codec=alaw"}) {
    auto run = fsxgsttest::Launch("filesrc location=\"" + path + "\" ! framesiftdemux name=d" + property +
                                  " d.audio_0 ! queue ! appsink name=out sync=false max-buffers=0 emit-signals=false"
                                  " d.video_0 ! queue ! fakesink sync=false");
    EXPECT_TRUE(run.eos) << property << ": " << run.error;
    ASSERT_FALSE(run.caps.empty());
    EXPECT_EQ(run.caps.front(), "audio/mpeg, mpegversion=(int)1, parsed=(boolean)false") << property;
    ASSERT_EQ(run.buffers.size(), audio.size()) << property;
    for (size_t i = 0; i < audio.size(); ++i) EXPECT_EQ(run.buffers[i].bytes, audio[i].payload) << property << " " << i;
  }
}

TEST(FramesiftDemux, APlayerToldTheCodecPlaysRecorderSound) {
  // gst-play-1.0 and playbin cannot set the element's properties: the
  // environment tells it.
  const std::string path = fsxgsttest::Sample("jxmf-clean.jxmf");
  size_t coded = 0;
  for (const auto& f : LibraryAudio(path)) coded += f.payload.size();
  g_setenv("FRAMESIFT_AUDIO_CODEC", "alaw", TRUE);
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  GstElement* video = gst_element_factory_make("fakesink", nullptr);
  ASSERT_TRUE(playbin && sink && video);
  g_object_set(sink, "sync", FALSE, "max-buffers", 0u, "emit-signals", FALSE, nullptr);
  g_object_set(video, "sync", FALSE, nullptr);
  gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
  g_object_set(playbin, "uri", uri, "video-sink", video, "audio-sink", sink, nullptr);
  g_free(uri);
  auto run = fsxgsttest::PlayPipeline(playbin, sink);
  gst_object_unref(playbin);
  g_unsetenv("FRAMESIFT_AUDIO_CODEC");
  EXPECT_TRUE(run.eos) << run.error;
  size_t bytes = 0;
  for (const auto& b : run.buffers) bytes += b.bytes.size();
  ASSERT_FALSE(run.caps.empty());
  EXPECT_NE(run.caps.back().find("format=(string)S16LE"), std::string::npos) << run.caps.back();
  EXPECT_EQ(bytes, 2 * coded);  // one 16-bit sample for each A-law byte
}

// Whether a picture is coded without reference to others: an H.264 IDR
// slice, or an MPEG-4 Part 2 I-VOP.
bool IsIntraPicture(const Bytes& b) {
  for (size_t i = 0; i + 4 < b.size(); ++i) {
    if (b[i] || b[i + 1] || b[i + 2] != 1) continue;
    if ((b[i + 3] & 0x9F) == 5) return true;            // H.264 NAL type 5
    if (b[i + 3] == 0xB6) return (b[i + 4] >> 6) == 0;  // VOP coding type I
  }
  return false;
}

TEST(FramesiftDemux, SeeksLandOnPicturesThatDecode) {
  const struct {
    const char* name;
    const char* decoder;
  } cases[] = {
      {"jxmf-clean.jxmf", "h264parse ! avdec_h264"},
      {"startcode-clean.sc", "h264parse ! avdec_h264"},
      {"jxnk-clean.jxnk", "mpeg4videoparse ! avdec_mpeg4"},
  };
  for (const auto& c : cases) {
    std::string path = fsxgsttest::Sample(c.name);
    auto lib = LibraryVideo(path);
    // Times of the pictures: their own, or for a format without times
    // their place at the stream's rate.
    std::vector<uint64_t> times, keys;
    const bool timed = WallMs(lib[0].info) >= 86400 * 1000;
    for (size_t i = 0; i < lib.size(); ++i) {
      times.push_back(timed ? static_cast<uint64_t>(WallMs(lib[i].info) - WallMs(lib[0].info)) * GST_MSECOND
                            : i * (GST_SECOND / 25));
      if (lib[i].info.SubType == 0) keys.push_back(times.back());
    }
    ASSERT_GE(keys.size(), 2u) << c.name;
    fsxgsttest::Paused p(path, c.decoder), demuxed(path);
    for (uint64_t target : {keys[1] + GST_SECOND / 2, keys.back(), keys[1], keys.front() + 3 * (GST_SECOND / 25)}) {
      uint64_t key = keys.front();
      for (uint64_t k : keys)
        if (k <= target) key = k;
      // The picture shown at the target (its start clipped to the segment's).
      uint64_t at = times.back();
      for (auto t = times.rbegin(); t != times.rend(); ++t)
        if (*t + GST_SECOND / 25 > target) at = std::max(*t, target);
      Out first;
      uint64_t start = 0;
      // The picture a seek starts at is coded on its own.
      ASSERT_TRUE(demuxed.Seek(target, GST_SEEK_FLAG_KEY_UNIT, first, start)) << c.name << " " << target;
      EXPECT_TRUE(IsIntraPicture(first.bytes)) << c.name << " target " << target;
      // To the key picture: it is the first picture decoded. Accurately: the
      // decoder decodes from it, and the first picture it shows is the one of
      // the target.
      ASSERT_TRUE(p.Seek(target, GST_SEEK_FLAG_KEY_UNIT, first, start)) << c.name << " " << target;
      EXPECT_EQ(first.pts, key) << c.name << " target " << target;
      EXPECT_FALSE(first.bytes.empty()) << c.name;
      ASSERT_TRUE(p.Seek(target, GST_SEEK_FLAG_ACCURATE, first, start)) << c.name << " " << target;
      EXPECT_EQ(first.pts, at) << c.name << " target " << target;
    }
  }
}

}  // namespace
