// Program streams and AVI files written by other people's muxers (ffmpeg,
// GStreamer, MEncoder; tests/data/corpus, made by make-corpus.sh), against
// what ffmpeg reads from the same files: the elementary streams it copies
// out and the packets it lists. Every frame, no damage reported in a clean
// file, the same frames at every chunking, and the tool's check and
// extract agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "cli_run.h"
#include "formats/AviStreamDemuxer.h"
#include "formats/ProgramStreamDemuxer.h"
#include "stream/FormatDetector.h"
#include "support/Chunking.h"
#include "support/DirectFeed.h"
#include "support/JxmfWriter.h"
#include "support/JxnkWriter.h"

namespace {

namespace fs = std::filesystem;
using fsxtest::Bytes;
using fsxtest::Frame;

const fs::path kDir = fs::path(FRAMESIFT_SOURCE_DIR) / "tests" / "data" / "corpus";

// A plain bitwise CRC-32 (the polynomial of ffprobe's CRC32 hash and of
// zlib), independent of the library's own.
using fsxtest::jxmf::RefCrc32;

// What ffmpeg reads from one file (NAME.ref).
struct Reference {
  struct Stream {
    std::string codec;
    uint64_t bytes = 0;
    uint32_t crc = 0;
  };
  struct Packet {
    uint32_t size = 0;
    bool key = false;
    uint32_t crc = 0;
  };
  std::optional<Stream> video, audio;
  std::vector<Packet> videoPackets, audioPackets;
};

Reference ReadReference(const std::string& file) {
  Reference r;
  std::ifstream in(kDir / (file + ".ref"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string what, kind;
    s >> what >> kind;
    if (what == "stream") {
      Reference::Stream st;
      std::string crc;
      s >> st.codec >> st.bytes >> crc;
      st.crc = static_cast<uint32_t>(std::stoul(crc, nullptr, 16));
      (kind == "video" ? r.video : r.audio) = st;
    } else if (what == "packet") {
      Reference::Packet p;
      std::string key, crc;
      s >> p.size >> key >> crc;
      p.key = key == "K";
      p.crc = static_cast<uint32_t>(std::stoul(crc, nullptr, 16));
      (kind == "video" ? r.videoPackets : r.audioPackets).push_back(p);
    }
  }
  return r;
}

std::vector<std::string> Files(bool withReference) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(kDir)) {
    const std::string n = e.path().filename().string();
    const std::string ext = e.path().extension().string();
    if (ext != ".vob" && ext != ".mpg" && ext != ".avi") continue;
    if (fs::exists(kDir / (n + ".ref")) == withReference) names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

Bytes Read(const std::string& file) { return fsxtest::ReadClip(("corpus/" + file).c_str()); }

// The file through FSX_ParseFile, where it lies.
std::vector<Frame> ParseWhole(const std::string& file) {
  int result = -1;
  std::vector<Frame> frames = fsxtest::ParseNamedFile((kDir / file).string(), &result);
  EXPECT_EQ(result, 0) << file;
  return frames;
}

bool IsVideo(const Frame& f) { return f.info.MediaType == FSX_MEDIA_VIDEO; }
bool IsAudio(const Frame& f) { return f.info.MediaType == FSX_MEDIA_AUDIO; }

struct Streams {
  Bytes video, audio;
};
Streams Concatenated(const std::vector<Frame>& frames) {
  Streams s;
  for (const Frame& f : frames) {
    if (IsVideo(f)) s.video.insert(s.video.end(), f.payload.begin(), f.payload.end());
    if (IsAudio(f)) s.audio.insert(s.audio.end(), f.payload.begin(), f.payload.end());
  }
  return s;
}

// The stream matches the reference, or (prefix) begins it.
::testing::AssertionResult Matches(const Bytes& got, const std::optional<Reference::Stream>& want,
                                   bool prefix = false) {
  if (!want) {
    if (got.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got.size() << " bytes where the file has no such stream";
  }
  if (prefix ? got.size() > want->bytes : got.size() != want->bytes)
    return ::testing::AssertionFailure() << got.size() << " bytes where ffmpeg has " << want->bytes;
  if (!prefix && RefCrc32(got) != want->crc)
    return ::testing::AssertionFailure() << "CRC-32 " << std::hex << RefCrc32(got) << " where ffmpeg has " << want->crc;
  return ::testing::AssertionSuccess();
}

std::string Problems(const std::vector<Frame>& frames) {
  std::string out;
  for (size_t i = 0; i < frames.size() && out.size() < 400; ++i) {
    const FSX_FrameInfo& f = frames[i].info;
    if (frames[i].damaged())
      out += "frame " + std::to_string(i) + ": damaged data of " + std::to_string(f.FrameLength) + " bytes\n";
    else if (f.ErrorFlags)
      out += "frame " + std::to_string(i) + ": flags " + std::to_string(f.ErrorFlags) + "\n";
  }
  return out;
}

// Whether ffmpeg's video stream is its video packets as they stand. It is
// not for AVI chunks of length-prefixed H.264 NAL units, which it writes
// out as Annex B with the parameter sets of the stream format before key
// pictures: the frames of those are its packets, and the tool's extract is
// its stream.
bool VideoStreamIsThePackets(const Reference& r) {
  uint64_t bytes = 0;
  for (const auto& p : r.videoPackets) bytes += p.size;
  return !r.video || bytes == r.video->bytes;
}

class Corpus : public testing::TestWithParam<std::string> {};

// The whole file through FSX_ParseFile: ffmpeg's streams, exactly, and no
// damage or flag anywhere.
TEST_P(Corpus, WholeFileGivesTheElementaryStreams) {
  const Reference ref = ReadReference(GetParam());
  const auto frames = ParseWhole(GetParam());
  EXPECT_EQ(Problems(frames), "");
  const Streams s = Concatenated(frames);
  if (VideoStreamIsThePackets(ref)) {
    EXPECT_TRUE(Matches(s.video, ref.video)) << "video";
  }
  EXPECT_TRUE(Matches(s.audio, ref.audio)) << "audio";
}

// Pushed in pieces: the same frames at every chunking, the frames of the
// whole file but for those the pushed data has not closed. Detection
// decides from the first push alone (for an AVI file the video codec from
// its stream headers, which these files hold in their first 8 KiB; for a
// program stream its first pack), so the plans cut the file after such a
// first push; the test below cuts the AVI headers too.
TEST_P(Corpus, SameFramesAtEveryChunking) {
  const Bytes bytes = Read(GetParam());
  const auto file = fsxtest::ParseFileFrames(bytes);
  const auto whole = fsxtest::Feed(bytes, fsxtest::Whole());
  ASSERT_LE(whole.size(), file.size());
  EXPECT_GE(whole.size() + 1, file.size());
  EXPECT_EQ(fsxtest::Diff(std::vector<Frame>(file.begin(), file.begin() + static_cast<long>(whole.size())), whole), "");
  auto plans = fsxtest::StandardPlans();
  plans.push_back(fsxtest::Fixed(2048));
  plans.push_back(fsxtest::Fixed(65536));
  const size_t first = GetParam().find(".avi") != std::string::npos ? 8192 : 64;
  for (const auto& plan : plans) {
    const auto cut = fsxtest::AfterFirst(first, plan);
    EXPECT_EQ(fsxtest::Diff(whole, fsxtest::Feed(bytes, cut)), "") << cut.name;
  }
}

// The audio format the file's headers give (the files hold tones of 8000
// samples a second: 16-bit PCM, or 8-bit A-law and mu-law).
TEST_P(Corpus, AviAudioFramesHaveTheFilesFormat) {
  const Reference ref = ReadReference(GetParam());
  if (GetParam().find(".avi") == std::string::npos || !ref.audio) GTEST_SKIP() << "no AVI audio";
  const uint32_t bits = ref.audio->codec == "pcm_s16le" ? 16 : 8;
  uint32_t audio = 0;
  for (const Frame& f : ParseWhole(GetParam())) {
    if (!IsAudio(f)) continue;
    ++audio;
    EXPECT_EQ(f.info.SampleRate, 8000u);
    EXPECT_EQ(f.info.BitsPerSample, bits);
  }
  EXPECT_GT(audio, 0u);
}

// The AVI demuxer that detection chooses for the file, fed the file from
// its first byte: the same frames at every chunking, the headers cut into
// pieces as well.
TEST_P(Corpus, AviDemuxerGivesTheSameFramesAtEveryChunking) {
  if (GetParam().find(".avi") == std::string::npos) GTEST_SKIP() << "not an AVI file";
  const Bytes bytes = Read(GetParam());
  const fsx::FormatDetector::Detected detected = fsx::FormatDetector::Scan(bytes.data(), bytes.size());
  ASSERT_NE(detected.aviSelector, 0);
  const fsxtest::MakeDemuxer make = [&](uint8_t* b, uint32_t capacity) {
    return std::unique_ptr<fsx::Demuxer>(
        new fsx::AviStreamDemuxer(b, capacity, detected.aviSelector, &detected.aviParams));
  };
  const auto file = fsxtest::FeedDirect(make, bytes, fsxtest::Whole(), 1u << 20, true);
  EXPECT_EQ(fsxtest::Diff(file, fsxtest::Good(file)), "") << "no damaged data";
  const auto whole = fsxtest::FeedDirect(make, bytes, fsxtest::Whole());
  EXPECT_EQ(fsxtest::Diff(file, whole), "");
  auto plans = fsxtest::StandardPlans();
  plans.push_back(fsxtest::Random(5, 3000));
  for (const auto& plan : plans)
    EXPECT_EQ(fsxtest::Diff(whole, fsxtest::FeedDirect(make, bytes, plan)), "") << plan.name;
}

// AVI files cut chunk by chunk (H.264, MJPEG): one video frame per packet
// ffprobe lists, of its size, bytes and key flag.
TEST_P(Corpus, ChunkFramesAreThePackets) {
  const Reference ref = ReadReference(GetParam());
  if (!ref.video || (ref.video->codec != "h264" && ref.video->codec != "mjpeg") ||
      GetParam().find(".avi") == std::string::npos)
    GTEST_SKIP() << "frames are not chunks";
  std::vector<Reference::Packet> got;
  for (const Frame& f : ParseWhole(GetParam()))
    if (IsVideo(f)) got.push_back({f.info.PayloadLength, f.info.SubType == 0, RefCrc32(f.payload)});
  std::vector<Reference::Packet> want;
  for (const auto& p : ref.videoPackets)
    if (p.size) want.push_back(p);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].size, want[i].size) << "frame " << i;
    EXPECT_EQ(got[i].crc, want[i].crc) << "frame " << i;
    EXPECT_EQ(got[i].key, want[i].key) << "frame " << i;
  }
}

#ifndef _WIN32
// The tool finds the file clean and extracts ffmpeg's streams.
TEST_P(Corpus, ToolChecksCleanAndExtractsTheStreams) {
  FSX_NEED_CLI();
  namespace cli = fsxtest::cli;
  const Reference ref = ReadReference(GetParam());
  const std::string path = (kDir / GetParam()).string();
  const cli::Result check = cli::RunCli({"check", path});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  const fs::path video = cli::Scratch() / (GetParam() + ".video"), audio = cli::Scratch() / (GetParam() + ".audio");
  const cli::Result x = cli::RunCli({"extract", path, "--video", video.string(), "--audio", audio.string()});
  ASSERT_EQ(x.status, 0) << x.err;
  auto bytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_TRUE(Matches(bytes(video), ref.video)) << "video";
  EXPECT_TRUE(Matches(bytes(audio), ref.audio)) << "audio";
  fs::remove(video);
  fs::remove(audio);
}
#endif

// ---- program streams cut short, and sought in --------------------------------

// The pack headers and packets of a program stream as its syntax lays them
// out, read here on their own (an independent reading for the cuts): each
// with its stream id (0xBA: a pack header), its extent and, for audio and
// video packets, where its payload begins (MPEG-2 or MPEG-1 header syntax,
// by the pack header's kind).
struct PsUnit {
  uint8_t id;
  size_t start, end, payloadAt;
};

std::vector<PsUnit> PsUnits(const Bytes& b) {
  std::vector<PsUnit> out;
  bool mpeg1 = false;
  size_t i = 0;
  while (i + 6 <= b.size() && b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
    const uint8_t id = b[i + 3];
    if (id == 0xB9) break;
    if (id == 0xBA) {
      mpeg1 = (b[i + 4] >> 4) == 2;
      const size_t end = mpeg1 ? i + 12 : i + 14 + (b[i + 13] & 7);
      out.push_back({id, i, end, end});
      i = end;
      continue;
    }
    const size_t end = i + 6 + (size_t{b[i + 4]} << 8 | b[i + 5]);
    size_t h = i + 6;
    if (id >= 0xC0 && id <= 0xEF) {
      if (!mpeg1) {
        h = i + 9 + b[i + 8];
      } else {
        while (b[h] == 0xFF) ++h;
        if ((b[h] >> 6) == 1) h += 2;
        h += (b[h] >> 4) == 2 ? 5 : (b[h] >> 4) == 3 ? 10 : 1;
      }
    }
    out.push_back({id, i, std::min(end, b.size()), h});
    i = end;
  }
  return out;
}

uint64_t OffsetIn(const Bytes& b, const Frame& f) { return static_cast<uint64_t>(f.info.FrameStart - b.data()); }

// A program stream cut at bytes inside packets and pack headers, and at
// their ends: the audio frames of every audio packet the cut leaves whole
// come out as from the whole file, the video payloads are the whole file's
// video stream up to the last video packet left whole, and the bytes from
// the packet (or pack) the cut falls in are the one frame cut off: a
// damaged-data record with the length bit, reaching the end (without it
// when the cut leaves less than a start code after a whole packet: those
// bytes begin nothing). A cut between packets cannot be told from a file
// that ends there: no damage.
TEST_P(Corpus, ProgramStreamCutAnywhereGivesEveryWholePacket) {
  if (GetParam().find(".avi") != std::string::npos) GTEST_SKIP() << "not a program stream";
  const Bytes bytes = Read(GetParam());
  const auto make = [](uint8_t* b, uint32_t c) { return std::make_unique<fsx::ProgramStreamDemuxer>(b, c); };
  const auto parse = [&](const Bytes& b) { return fsxtest::FeedDirect(make, b, fsxtest::Whole(), 1u << 20, true); };
  const auto whole = parse(bytes);
  Bytes video;
  std::vector<Frame> audio;
  for (const Frame& f : whole) {
    if (IsVideo(f)) video.insert(video.end(), f.payload.begin(), f.payload.end());
    if (IsAudio(f)) audio.push_back(f);
  }
  const std::vector<PsUnit> units = PsUnits(bytes);
  ASSERT_FALSE(units.empty());
  uint8_t videoId = 0, audioId = 0;
  for (const PsUnit& u : units) {
    if (!videoId && u.id >= 0xE0 && u.id <= 0xEF) videoId = u.id;
    if (!audioId && u.id >= 0xC0 && u.id <= 0xDF) audioId = u.id;
  }
  std::vector<size_t> cuts;
  for (const PsUnit& u : units) {
    for (size_t k : {size_t{1}, size_t{3}, size_t{4}, size_t{5}, size_t{8}, (u.end - u.start) / 2, u.end - u.start - 1})
      if (u.start + k < u.end) cuts.push_back(u.start + k);
    cuts.push_back(u.end);
  }
  for (size_t cut : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const Bytes head(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    const auto got = parse(head);
    size_t videoBytes = 0, audioFrames = 0;
    bool between = false;
    for (const PsUnit& u : units) {
      if (u.end <= cut) {
        if (u.id == videoId) videoBytes += u.end - u.payloadAt;
        if (u.id == audioId) ++audioFrames;
      }
      between = between || u.end == cut;
    }
    Bytes gotVideo;
    std::vector<Frame> gotAudio, damaged;
    for (const Frame& f : got) {
      if (f.damaged())
        damaged.push_back(f);
      else
        EXPECT_EQ(f.info.ErrorFlags, 0u) << "media type " << f.info.MediaType;
      if (IsVideo(f)) gotVideo.insert(gotVideo.end(), f.payload.begin(), f.payload.end());
      if (IsAudio(f)) gotAudio.push_back(f);
    }
    ASSERT_LE(audioFrames, audio.size());
    EXPECT_EQ(
        fsxtest::Diff(std::vector<Frame>(audio.begin(), audio.begin() + static_cast<long>(audioFrames)), gotAudio), "");
    ASSERT_LE(videoBytes, video.size());
    EXPECT_EQ(gotVideo, Bytes(video.begin(), video.begin() + static_cast<long>(videoBytes)));
    if (between) {
      EXPECT_TRUE(damaged.empty()) << damaged.size() << " damaged-data records";
    } else {
      ASSERT_EQ(damaged.size(), 1u);
      const FSX_FrameInfo& d = damaged[0].info;
      EXPECT_EQ(d.ErrorFlags, d.FrameLength < 4 ? FSX_ERR_SKIPPED : FSX_ERR_SKIPPED | FSX_ERR_LENGTH);
      EXPECT_EQ(OffsetIn(head, damaged[0]) + d.FrameLength, cut);
    }
  }
}

// Files of two audio streams (0xC0, then 0xC1), read from the start and
// then, as a host that seeks in the same file does, from a pack that opens
// with a packet of 0xC1: after FSX_ClearBuffer the audio is still 0xC0's,
// packet by packet; after FSX_Reset(0) the stream is detected afresh and
// its first audio stream is 0xC1.
TEST(CorpusProgramStreams, ASeekKeepsTheStreamsAndAResetLearnsThemAgain) {
  for (const char* name : {"ff-vob-two-audio-h264.vob", "gst-ps-two-audio-h264.mpg"}) {
    SCOPED_TRACE(name);
    const Bytes bytes = Read(name);
    const std::vector<PsUnit> units = PsUnits(bytes);
    size_t pack = 0;
    for (size_t k = 1; k < units.size() && !pack; ++k)
      if (units[k - 1].id == 0xBA && units[k].id == 0xC1) pack = units[k - 1].start;
    ASSERT_GT(pack, 0u);
    auto payloads = [&](uint8_t id) {
      std::vector<Bytes> out;
      for (const PsUnit& u : units)
        if (u.id == id && u.start >= pack)
          out.emplace_back(bytes.begin() + static_cast<long>(u.payloadAt), bytes.begin() + static_cast<long>(u.end));
      return out;
    };
    // The end code closes the last frame of the pushed stream.
    Bytes rest(bytes.begin() + static_cast<long>(pack), bytes.end());
    rest.insert(rest.end(), {0x00, 0x00, 0x01, 0xB9});
    for (const bool reset : {false, true}) {
      SCOPED_TRACE(reset ? "FSX_Reset(0)" : "FSX_ClearBuffer");
      FSX_HANDLE h = nullptr;
      ASSERT_EQ(FSX_CreateStream(0, &h), 0);
      ASSERT_EQ(FSX_InputData(h, bytes.data(), static_cast<int32_t>(pack + 100)), static_cast<int>(pack + 100));
      fsxtest::TakeAll(h);
      EXPECT_EQ(reset ? FSX_Reset(h, 0) : FSX_ClearBuffer(h), 0);
      std::vector<Bytes> audio;
      size_t at = 0;
      for (size_t n : fsxtest::Fixed(2048).Pieces(rest.size())) {
        ASSERT_EQ(FSX_InputData(h, rest.data() + at, static_cast<int32_t>(n)), static_cast<int>(n));
        for (const Frame& f : fsxtest::TakeAll(h))
          if (IsAudio(f)) audio.push_back(f.payload);
        at += n;
      }
      EXPECT_EQ(audio, payloads(reset ? 0xC1 : 0xC0));
      FSX_Destroy(h);
    }
  }
}

#ifndef _WIN32
// The tool on program streams: the audio and video streams left out named
// once each, as a note, where their first packet is (in check and info);
// a file cut inside a packet damaged, with the cut packet the one truncated
// frame at its offset; a file ending in a pack of padding clean.
TEST(CorpusProgramStreams, ToolNamesWhatIsLeftOutAndWhatIsCut) {
  FSX_NEED_CLI();
  namespace cli = fsxtest::cli;
  using Json = nlohmann::json;
  for (const std::string& name : Files(true)) {
    if (name.find(".avi") != std::string::npos) continue;
    SCOPED_TRACE(name);
    const std::vector<PsUnit> units = PsUnits(Read(name));
    uint64_t second = 0;  // the first packet of 0xC1, the second audio stream of the two-audio files
    for (const PsUnit& u : units)
      if (u.id == 0xC1 && !second) second = u.start;
    const cli::Result check = cli::RunCli({"check", "--json", (kDir / name).string()});
    EXPECT_EQ(check.status, 0) << check.out;
    const Json info = Json::parse(cli::RunCli({"info", "--json", (kDir / name).string()}).out);
    for (const Json& problems : {Json::parse(check.out)["problems"], info["notes"]}) {
      ASSERT_EQ(problems.size(), second ? 1u : 0u) << problems.dump();
      if (!second) continue;
      EXPECT_EQ(problems[0]["kind"], "stream-not-cut");
      EXPECT_EQ(problems[0]["offset"], second);
      EXPECT_NE(problems[0]["detail"].get<std::string>().find("0xC1"), std::string::npos);
    }
  }
  struct Case {
    const char* name;
    const char* file;
    long cut;        // bytes kept (negative: from the end), or 0
    Bytes appended;  // after them
    int status;
    int64_t truncatedAt;  // offset of the truncated problem, or -1
  };
  const Bytes paddingPack =
      fsxtest::Concat({{0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8},
                       {0x00, 0x00, 0x01, 0xBE, 0x00, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}});
  const Case cases[] = {
      // Inside the first pack of many packets: an audio packet at 5000
      // (and at a packet's end: a file that may end there).
      {"cut inside an audio packet", "gst-ps-h264-mp2.mpg", 5010, {}, 1, 5000},
      {"cut between two packets", "gst-ps-h264-mp2.mpg", 5000, {}, 0, -1},
      {"cut inside a video packet of a pack of many", "gst-ps-h264-mp2.mpg", 9000, {}, 1, 8986},
      {"a pack of padding after the end", "ff-vob-h264-mp2.vob", 0, paddingPack, 0, -1},
      {"cut inside that pack", "ff-vob-h264-mp2.vob", 0, Bytes(paddingPack.begin(), paddingPack.end() - 2), 1, 36864},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = Read(c.file);
    if (c.cut) bytes.resize(static_cast<size_t>(c.cut));
    bytes.insert(bytes.end(), c.appended.begin(), c.appended.end());
    const fs::path file = cli::Scratch() / "cut.mpg";
    cli::WriteBytes(file, bytes);
    const cli::Result r = cli::RunCli({"check", "--json", file.string()});
    EXPECT_EQ(r.status, c.status) << r.out;
    const Json problems = Json::parse(r.out)["problems"];
    ASSERT_EQ(problems.size(), c.truncatedAt >= 0 ? 1u : 0u) << problems.dump();
    if (c.truncatedAt < 0) continue;
    EXPECT_EQ(problems[0]["kind"], "truncated");
    EXPECT_EQ(problems[0]["offset"], c.truncatedAt);
    EXPECT_EQ(problems[0]["offset"].get<uint64_t>() + problems[0]["length"].get<uint64_t>(), bytes.size());
  }
}
#endif

std::string Name(const testing::TestParamInfo<std::string>& i) {
  std::string n = i.param;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, testing::ValuesIn(Files(true)), Name);

// Video the library does not cut (MPEG-1 and MPEG-2 video): read through
// without a crash or a hang at any chunking; every video frame carries the
// codec flag and nothing else, no bytes are damaged, and the tool finds the
// file clean with one note.
TEST(CorpusOtherFormats, ReadThroughWithTheCodecNote) {
  for (const std::string& name : Files(false)) {
    SCOPED_TRACE(name);
    const Bytes bytes = Read(name);
    size_t video = 0;
    for (const Frame& f : fsxtest::ParseFileFrames(bytes)) {
      EXPECT_FALSE(f.damaged());
      if (IsVideo(f)) ++video;
      EXPECT_EQ(f.info.ErrorFlags, IsVideo(f) ? FSX_ERR_CODEC : 0u);
    }
    EXPECT_GT(video, 0u);
    for (const auto& plan : {fsxtest::Whole(), fsxtest::Fixed(7), fsxtest::Random(3, 5000)}) fsxtest::Feed(bytes, plan);
#ifndef _WIN32
    if (!fsxtest::cli::kHaveCli) continue;
    const fsxtest::cli::Result check = fsxtest::cli::RunCli({"check", "--json", (kDir / name).string()});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    const auto j = nlohmann::json::parse(check.out);
    ASSERT_EQ(j["problems"].size(), 1u);
    EXPECT_EQ(j["problems"][0]["kind"], "unknown-codec");
#endif
  }
}

}  // namespace
