// The file walk (FSX_CallBack, FSX_CallBackEx, FSX_CallBackAndAES): the
// exact sequence of callback calls on JXMF and start-code files, from
// different start offsets, with a callback that stops early, and the
// refusals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>

#include "framesift.h"
#include "support/Chunking.h"
#include "support/JxmfWriter.h"
#include "support/ScopedTz.h"
#include "support/StartCodeWriter.h"

namespace {

using fsxtest::Bytes;
using fsxtest::PayloadBytes;
using fsxtest::StartCodeWriter;
namespace jxmf = fsxtest::jxmf;

// One call of the host function, with copies of what it was handed.
struct Call {
  // Whether the two pointers were non-null. The end-of-walk call passes null for both, which a
  // zeroed info and record could not show.
  bool hasFrame = false, hasRecord = false;
  FSX_FrameInfo info{};
  FSX_IndexRecord record{};
  // Check compares this copy after the walk has returned; info.FrameStart is kept for its null
  // test and must not be read through by then.
  Bytes frame;  // FrameLength bytes at FrameStart
};

struct Recorder {
  std::vector<Call> calls;
  // The default never matches, because call indexes start at 0.
  int stopAt = -1;  // answer -1 on this call (0-based)
};

int FSX_CALL Record(const FSX_FrameInfo* f, const FSX_IndexRecord* r, void* user) {
  auto* rec = static_cast<Recorder*>(user);
  Call c;
  c.hasFrame = f != nullptr;
  c.hasRecord = r != nullptr;
  if (f) {
    c.info = *f;
    // A gap comes with a length but a null FrameStart, so both must be tested before the bytes are
    // copied.
    if (f->FrameStart && f->FrameLength) c.frame.assign(f->FrameStart, f->FrameStart + f->FrameLength);
  }
  if (r) c.record = *r;
  rec->calls.push_back(c);
  // The call is stored before the answer is given, so the call that stops the walk is still in the
  // list. With stopAt 1, the second call makes the size 2, and 2 - 1 = 1 answers -1.
  return static_cast<int>(rec->calls.size()) - 1 == rec->stopAt ? -1 : 0;
}

struct WalkResult {
  int result;
  std::vector<Call> calls;
};

WalkResult Walk(const std::string& path, int64_t offset = 0, int stopAt = -1, const void* key = nullptr) {
  Recorder rec;
  rec.stopAt = stopAt;
  // The library takes the offset as a low unsigned and a high signed half. 5 << 32 becomes low 0
  // and high 5; going through uint64_t keeps the shift and the casts free of sign trouble.
  const uint64_t u = static_cast<uint64_t>(offset);
  int r = FSX_CallBackAndAES(path.c_str(), Record, &rec, static_cast<uint32_t>(u),
                             static_cast<int32_t>(static_cast<uint32_t>(u >> 32)), key);
  return {r, rec.calls};
}

// What a call is expected to be: a frame (bytes at 'at' of the file, of
// 'length' bytes, with its record), a damaged-data gap, a start-code frame
// handed out empty, or the end-of-walk call.
struct Want {
  // The offset is kept in 64 bits although records hold 32, so that Check can find the bytes of a
  // frame above 4 GiB and cut the offset down itself.
  enum Kind { Frame, Gap, End } kind;
  uint64_t at = 0;
  uint32_t length = 0;
  uint32_t dateTime = 0;
};
// Start-code frames are expected with dateTime 0: their records carry no date, even when the key
// header has one and info shows its year. JXMF callers pass the packed time of the frame.
Want FrameAt(uint64_t at, size_t length, uint32_t dateTime = 0) {
  return {Want::Frame, at, static_cast<uint32_t>(length), dateTime};
}
Want GapAt(uint64_t at, size_t length) { return {Want::Gap, at, static_cast<uint32_t>(length), 0}; }
Want End() { return {Want::End}; }

// Compares the calls with the expected ones; the frame bytes must be the
// file's bytes at the frame's offset.
std::string Check(const Bytes& file, const std::vector<Want>& want, const std::vector<Call>& got,
                  uint64_t fileBase = 0) {
  // Collects every difference as text and answers an empty string when there is none, so callers
  // compare the result with "".
  std::ostringstream o;
  // A wrong count does not end the comparison. The calls both lists share are still checked, which
  // shows where the walk went off.
  if (want.size() != got.size()) o << "want " << want.size() << " calls, got " << got.size() << "\n";
  for (size_t i = 0; i < std::min(want.size(), got.size()); ++i) {
    const Want& w = want[i];
    const Call& c = got[i];
    switch (w.kind) {
      case Want::End:
        if (c.hasFrame || c.hasRecord) o << "call " << i << ": want the end-of-walk call\n";
        break;
      case Want::Gap:
        // The gap's size stands in info.FrameLength, while the record gives its offset and a
        // length of 0. MediaType 0 marks the call as damaged data, and ErrorFlags is -20 seen as
        // an unsigned 32-bit number.
        if (!c.hasFrame || !c.hasRecord || c.info.MediaType != 0 || c.info.SubType != 0xFFFFFFFFu ||
            c.info.Codec != 5 || c.info.FrameStart != nullptr || c.info.FrameLength != w.length ||
            c.info.ErrorFlags != 0xFFFFFFECu || c.record.offset != static_cast<uint32_t>(w.at) ||
            c.record.length != 0 || c.record.dateTime != 0) {
          o << "call " << i << ": want a gap of " << w.length << " at " << w.at << ", got media " << c.info.MediaType
            << " length " << c.info.FrameLength << " flags 0x" << std::hex << c.info.ErrorFlags << std::dec << " at "
            << c.record.offset << "\n";
        }
        break;
      case Want::Frame: {
        Bytes bytes;
        // fileBase is where file[0] lies in the real file, so at - fileBase indexes the vector.
        // The first test must come first, or the unsigned difference would wrap. A range outside
        // the vector leaves bytes empty, and a frame that has bytes then fails the comparison.
        if (w.at >= fileBase && w.at - fileBase + w.length <= file.size())
          bytes.assign(file.begin() + static_cast<long>(w.at - fileBase),
                       file.begin() + static_cast<long>(w.at - fileBase + w.length));
        // Record offsets are compared by their low 32 bits: a frame at 4 GiB + 100 is recorded at
        // 100. The walk leaves frameNumber and IFrameRate of the record at 0, and a media type of
        // 0 would mean a gap.
        if (!c.hasFrame || !c.hasRecord || c.record.offset != static_cast<uint32_t>(w.at) ||
            c.record.length != w.length || c.record.frameNumber != 0 || c.record.IFrameRate != 0 ||
            c.record.dateTime != w.dateTime || c.info.MediaType == 0 || c.frame != bytes) {
          o << "call " << i << ": want a frame of " << w.length << " at " << w.at << ", got "
            << (c.hasFrame ? "a frame" : "no frame") << " of media " << c.info.MediaType << " length "
            << c.info.FrameLength << ", record at " << c.record.offset << " length " << c.record.length << " date 0x"
            << std::hex << c.record.dateTime << std::dec << (c.frame != bytes ? " (bytes differ)" : "") << "\n";
        }
        break;
      }
    }
  }
  return o.str();
}

std::string File(const Bytes& bytes) { return fsxtest::TempFile(bytes, ".walk"); }

// Just the year varies, so a test can recognise its own key frame by it.
fsxtest::KeyHeader KeyHeaderAt(int year) {
  fsxtest::KeyHeader h;
  h.date = fsxtest::PackDate(year, 1, 2, 3, 4, 5);
  return h;
}

class FileWalkTest : public ::testing::Test {
 protected:
  // Set for the length of each test, so that times converted by the library do not depend on the
  // time zone of the machine.
  fsxtest::ScopedTz m_tz{"UTC0"};
};

// ---- refusals -----------------------------------------------------------

TEST_F(FileWalkTest, RefusalsMakeNoCall) {
  // A file that can be walked, so the -1 answers below come from the arguments and not from the
  // content.
  std::string sc = File(StartCodeWriter().Key(0xFD, PayloadBytes(40)).bytes());
  Bytes blocks = {0x00, 0x00, 0x01, 0xF2, 0x00, 0x12, 0x2C, 0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::string f2 = File(blocks);
  Recorder rec;
  EXPECT_EQ(FSX_CallBack(nullptr, Record, &rec), -1);
  EXPECT_EQ(FSX_CallBack(sc.c_str(), nullptr, &rec), -1);
  // The sign lies in the high half alone: (0, -1) is minus 4 GiB, and a positive low half, as in
  // the next line, does not make the offset valid.
  EXPECT_EQ(FSX_CallBackEx(sc.c_str(), Record, &rec, 0, -1), -1);  // negative offset
  EXPECT_EQ(FSX_CallBackEx(sc.c_str(), Record, &rec, 5, INT32_MIN), -1);
  EXPECT_EQ(FSX_CallBack("/nonexistent/framesift/none.bin", Record, &rec), 1);  // missing file
  EXPECT_EQ(FSX_CallBack(f2.c_str(), Record, &rec), -2);                        // block file
  // One recorder serves all the calls above, so this single check covers every refusal.
  EXPECT_TRUE(rec.calls.empty());
}

TEST_F(FileWalkTest, FileWithoutAWalkedFormatGivesOnlyTheEndCall) {
  // Without a known mark there is no format to walk by, so the bytes are not even reported as a
  // gap. The one-byte file is shorter than any mark.
  for (const Bytes& bytes : {PayloadBytes(5000, 3), Bytes{0x42}, jxmf::Pattern(100, 1)}) {
    auto w = Walk(File(bytes));
    EXPECT_EQ(w.result, 0);
    EXPECT_EQ(Check(bytes, {End()}, w.calls), "");
  }
}

// ---- JXMF files -----------------------------------------------------------

struct JxmfFile {
  Bytes bytes;
  // Parallel to date: index i in all three describes frame i.
  std::vector<size_t> at, length;
  std::vector<uint32_t> date;
};

JxmfFile MakeJxmf(const std::vector<Bytes>& frames, const std::vector<uint32_t>& dates) {
  JxmfFile f;
  for (size_t i = 0; i < frames.size(); ++i) {
    // The offset must be taken before the frame is appended, while the size is still the frame's
    // start. dates needs an entry for each frame.
    f.at.push_back(f.bytes.size());
    f.length.push_back(frames[i].size());
    f.date.push_back(dates[i]);
    f.bytes.insert(f.bytes.end(), frames[i].begin(), frames[i].end());
  }
  return f;
}

JxmfFile TwoJxmfFrames() {
  // One second apart, so that records with the wrong frame's date do not match.
  uint32_t d1 = jxmf::PackTime(2014, 2, 3, 4, 5, 6), d2 = jxmf::PackTime(2014, 2, 3, 4, 5, 7);
  return MakeJxmf({jxmf::Frame(jxmf::kKey).Sequence(1).Time(d1).Size80(0, 704, 576).Codec81(8, 25).Payload(700).Build(),
                   jxmf::Frame(jxmf::kPredicted).Sequence(2).Time(d2).Payload(300, 2).Build()},
                  {d1, d2});
}

TEST_F(FileWalkTest, JxmfFileFromTheStart) {
  JxmfFile f = TwoJxmfFrames();
  auto w = Walk(File(f.bytes));
  EXPECT_EQ(w.result, 0);
  EXPECT_EQ(
      Check(f.bytes, {FrameAt(0, f.length[0], f.date[0]), FrameAt(f.at[1], f.length[1], f.date[1]), End()}, w.calls),
      "");
  // Asserted, not expected, because the lines below index the calls.
  ASSERT_EQ(w.calls.size(), 3u);
  EXPECT_EQ(w.calls[0].info.StreamType, 8u);
  EXPECT_EQ(w.calls[0].info.SubType, 0u);
  EXPECT_EQ(w.calls[0].info.Width, 704);
  EXPECT_EQ(w.calls[1].info.SubType, 1u);
  EXPECT_EQ(w.calls[1].info.Second, 7);
}

TEST_F(FileWalkTest, JxmfWalkFromOtherOffsetsAndStoppedEarly) {
  JxmfFile f = TwoJxmfFrames();
  std::string path = File(f.bytes);
  const Want first = FrameAt(0, f.length[0], f.date[0]), second = FrameAt(f.at[1], f.length[1], f.date[1]);
  // A JXMF walk that starts inside a frame passes over the rest of it without a gap call. The
  // offset beyond 4 GiB has a low half of 0: if the high half were lost, the walk would start at 0
  // and hand out both frames. A stopped walk makes no further call, not even the end call.
  struct Case {
    const char* name;
    int64_t offset;
    int stopAt;
    std::vector<Want> want;
  } cases[] = {
      {"from the middle of the first frame", static_cast<int64_t>(f.length[0] / 2), -1, {second, End()}},
      {"from the second frame", static_cast<int64_t>(f.at[1]), -1, {second, End()}},
      {"from the end", static_cast<int64_t>(f.bytes.size()), -1, {End()}},
      {"past the end", static_cast<int64_t>(f.bytes.size()) + 1000, -1, {End()}},
      {"beyond 4 GiB", int64_t{5} << 32, -1, {End()}},
      {"stopped on the first frame", 0, 0, {first}},
      {"stopped on the second frame", 0, 1, {first, second}},
      {"stopped on the end call", 0, 2, {first, second, End()}},
  };
  for (const auto& c : cases) {
    auto w = Walk(path, c.offset, c.stopAt);
    // Stopping is no error: the callback's -1 does not become the result of the walk.
    EXPECT_EQ(w.result, 0) << c.name;
    EXPECT_EQ(Check(f.bytes, c.want, w.calls), "") << c.name;
  }
}

TEST_F(FileWalkTest, JxmfFramesThatAreNotWholeAreSearchedPast) {
  uint32_t d = jxmf::PackTime(2015, 6, 7, 8, 9, 10);
  Bytes a = jxmf::Frame(jxmf::kKey).Sequence(1).Time(d).Codec81(8, 25).Payload(200).Build();
  // Audio, unlike the frames before it, so that the media type shows that the walk really reached
  // the frame behind the bad one.
  Bytes b = jxmf::Frame(jxmf::kAudio).Sequence(2).Time(d).Audio83(1, 14, 2).Payload(160, 3).Build();
  struct Case {
    const char* name;
    Bytes bad;
    bool mayReport;  // the walk may hand out one damaged-data call for it
  } cases[] = {
      {"closing magic damaged", jxmf::Frame(jxmf::kPredicted).Time(d).ClosingMagic("jxmF").Payload(90).Build(), false},
      {"header checksum wrong", jxmf::Frame(jxmf::kPredicted).Time(d).BadHeaderSum().Payload(90).Build(), false},
      {"length too short for the header", jxmf::Frame(jxmf::kPredicted).Time(d).DeclaredLength(20).Payload(0).Build(),
       false},
      {"type not walked", jxmf::Frame(0x33).Time(d).Payload(50).Build(), false},
      {"picture length contradicts the frame",
       jxmf::Frame(jxmf::kAux, 6).Time(d).Picture("JPEG", jxmf::Pattern(120, 4)).PictureLengthDelta(3).Build(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JxmfFile f = MakeJxmf({a, c.bad, b}, {d, d, d});
    auto w = Walk(File(f.bytes));
    EXPECT_EQ(w.result, 0);
    // The bad frame is left out, yet f.at[2] counts its bytes: the walk must find the next frame
    // at its true offset.
    std::vector<Want> want = {FrameAt(0, a.size(), d), FrameAt(f.at[2], b.size(), d), End()};
    // Four calls are the two good frames, the report and the end. Once checked, the report is
    // taken out, so that the same expected list fits with or without it.
    if (c.mayReport && w.calls.size() == 4) {
      // At most one call for the bad frame, and it says the frame is damaged.
      const Call& bad = w.calls[1];
      EXPECT_TRUE(bad.hasFrame && bad.hasRecord);
      EXPECT_EQ(bad.record.offset, f.at[1]);
      EXPECT_EQ(bad.info.MediaType, 0u);
      w.calls.erase(w.calls.begin() + 1);
    }
    EXPECT_EQ(Check(f.bytes, want, w.calls), "");
    if (!w.calls.empty()) {
      // Call 1 is the audio frame, media type 2. The smaller index keeps a walk that made a single
      // call from being read out of range; the type then fails the test instead.
      EXPECT_EQ(w.calls[std::min<size_t>(1, w.calls.size() - 1)].info.MediaType, 2u);
    }
  }
}

TEST_F(FileWalkTest, JxmfGarbageBetweenFramesIsNotReported) {
  uint32_t d = jxmf::PackTime(2015, 6, 7, 8, 9, 10);
  Bytes a = jxmf::Frame(jxmf::kKey).Time(d).Payload(5000).Build();
  Bytes b = jxmf::Frame(jxmf::kPredicted).Time(d).Payload(40).Build();
  // The gap crosses several 4096-byte search blocks and holds a stray magic.
  Bytes gap = jxmf::Join({jxmf::Pattern(6000, 9), {'J', 'X', 'M', 'F'}, jxmf::Pattern(3000, 8)});
  // The gap is 6000 + 4 + 3000 = 9004 bytes, more than two search blocks, with the stray magic at
  // its offset 6000. That magic must be rejected and the search must go on behind it.
  Bytes file = jxmf::Join({a, gap, b});
  auto w = Walk(File(file));
  EXPECT_EQ(w.result, 0);
  EXPECT_EQ(Check(file, {FrameAt(0, a.size(), d), FrameAt(a.size() + gap.size(), b.size(), d), End()}, w.calls), "");
}

// ---- start-code files -------------------------------------------------------

TEST_F(FileWalkTest, StartCodeFileWithGaps) {
  const Bytes junk = PayloadBytes(100, 9);
  // A gap full of 00 00 01 prefixes that begin no frame.
  const Bytes prefixes = {0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0xF2, 0x07, 0x00, 0x00, 0x01, 0x00,
                          0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x44};
  // A header whose length wraps to 0 when kept to 24 bits.
  const Bytes wrapping = {0x00, 0x00, 0x01, 0xFC, 0xF8, 0xFF, 0xFF, 0x00};
  // Raw pieces count as items too, so At(i) and LengthOf(i) follow the numbers on the right, and
  // call i of the walk belongs to item i.
  StartCodeWriter w;
  w.Raw(junk);                                           // 0
  w.Key(0xFD, KeyHeaderAt(2016), PayloadBytes(300, 1));  // 1
  w.Audio(14, 9, PayloadBytes(64, 2));                   // 2
  // This piece holds 00 00 01 F2 and must stay behind the FD key frame: the first mark decides the
  // format, and a leading F2 would have the whole file refused.
  w.Raw(prefixes);                                       // 3
  w.Predicted(0xFC, PayloadBytes(120, 3));               // 4
  // 0xFFFFF8 plus the 8 header bytes is 0x1000000, whose low 24 bits are 0. A walk that took this
  // length would not move forward; the eight bytes have to come out as a gap.
  w.Raw(wrapping);                                       // 5
  w.Predicted(0xFA, PayloadBytes(20, 4));                // 6
  w.Aux(PayloadBytes(30, 5));                            // 7
  w.Key(0xFE, PayloadBytes(10, 6));                      // 8
  w.Raw(PayloadBytes(7, 7));                             // 9: trailing bytes
  const Bytes& file = w.bytes();
  auto walk = Walk(File(file));
  EXPECT_EQ(walk.result, 0);
  EXPECT_EQ(Check(file,
                  {GapAt(0, 100), FrameAt(w.At(1), w.LengthOf(1)), FrameAt(w.At(2), w.LengthOf(2)),
                   GapAt(w.At(3), prefixes.size()), FrameAt(w.At(4), w.LengthOf(4)), GapAt(w.At(5), 8),
                   FrameAt(w.At(6), w.LengthOf(6)), FrameAt(w.At(7), w.LengthOf(7)), FrameAt(w.At(8), w.LengthOf(8)),
                   GapAt(w.At(9), 7), End()},
                  walk.calls),
            "");
  // The frames are what the demuxer makes of them, times completed.
  ASSERT_EQ(walk.calls.size(), 11u);
  const FSX_FrameInfo& key = walk.calls[1].info;
  EXPECT_EQ(key.StreamType, 4u);
  EXPECT_EQ(key.Codec, 4u);
  EXPECT_EQ(key.FrameNumber, 2u);
  EXPECT_EQ(key.Year, 2016);
  EXPECT_EQ(walk.calls[2].info.MediaType, 2u);
  EXPECT_EQ(walk.calls[2].info.SampleRate, 48000);
  EXPECT_EQ(walk.calls[2].info.Year, 2016);  // stamped with the video clock
  // The video number goes on from the key frame's 2, although an audio frame lies between. The
  // time advances by one frame, 40 ms at 25 frames a second.
  EXPECT_EQ(walk.calls[4].info.FrameNumber, 3u);
  EXPECT_EQ(walk.calls[4].info.Millisecond, 40);
  EXPECT_EQ(walk.calls[7].info.MediaType, 3u);
  EXPECT_EQ(walk.calls[8].info.Codec, 3u);
}

// A key frame, an audio frame and a predicted frame.
StartCodeWriter ThreeStartCodeFrames() {
  // Items 0, 1 and 2 are the frames themselves, with no raw bytes between them, so any gap a test
  // sees comes from its own offset or cut.
  StartCodeWriter w;
  w.Key(0xFB, KeyHeaderAt(2012), PayloadBytes(200, 1)).Audio(7, 2, PayloadBytes(80, 3));
  w.Predicted(0xFA, PayloadBytes(50, 2));
  return w;
}

TEST_F(FileWalkTest, StartCodeWalkFromOtherOffsetsAndStoppedEarly) {
  StartCodeWriter w = ThreeStartCodeFrames();
  const Bytes& file = w.bytes();
  std::string path = File(file);
  const Want a = FrameAt(w.At(0), w.LengthOf(0)), b = FrameAt(w.At(1), w.LengthOf(1)),
             c = FrameAt(w.At(2), w.LengthOf(2));
  // Ten bytes in, the frame's own start code is already behind, so it cannot be recognised any
  // more.
  const size_t mid = w.At(0) + 10;
  // Bytes skipped before the first frame are reported here, unlike in a JXMF file: from offset 10
  // the gap has At(1) - 10 bytes. A gap call can stop the walk just as a frame can.
  struct Case {
    const char* name;
    int64_t offset;
    int stopAt;
    std::vector<Want> want;
  } cases[] = {
      {"from the start", 0, -1, {a, b, c, End()}},
      // The rest of the second frame is a gap before the third.
      {"from the middle of a frame", static_cast<int64_t>(mid), -1, {GapAt(mid, w.At(1) - mid), b, c, End()}},
      {"from the middle of the audio frame",
       static_cast<int64_t>(w.At(1) + 20),
       -1,
       {GapAt(w.At(1) + 20, w.At(2) - w.At(1) - 20), c, End()}},
      // The walk's format is told from the bytes after the offset: none here.
      {"from the last 10 bytes", static_cast<int64_t>(file.size() - 10), -1, {End()}},
      {"from the end", static_cast<int64_t>(file.size()), -1, {End()}},
      {"past the end", static_cast<int64_t>(file.size()) + 1, -1, {End()}},
      {"stopped on the first frame", 0, 0, {a}},
      {"stopped on a gap", static_cast<int64_t>(mid), 0, {GapAt(mid, w.At(1) - mid)}},
      {"stopped on the last frame", 0, 2, {a, b, c}},
  };
  for (const auto& k : cases) {
    auto walk = Walk(path, k.offset, k.stopAt);
    EXPECT_EQ(walk.result, 0) << k.name;
    EXPECT_EQ(Check(file, k.want, walk.calls), "") << k.name;
  }
}

TEST_F(FileWalkTest, StartCodeFramesThatDoNotFitAreGapBytes) {
  StartCodeWriter w = ThreeStartCodeFrames();
  // The last frame is cut short by the end of the file.
  Bytes file = w.bytes();
  // The last payload has 50 bytes, so its header survives and announces more than is left. The
  // remains become one gap up to the end of the file.
  file.resize(file.size() - 30);
  auto walk = Walk(File(file));
  EXPECT_EQ(walk.result, 0);
  EXPECT_EQ(Check(file,
                  {FrameAt(w.At(0), w.LengthOf(0)), FrameAt(w.At(1), w.LengthOf(1)),
                   GapAt(w.At(2), file.size() - w.At(2)), End()},
                  walk.calls),
            "");
  // A bogus header inside a gap that claims more than the file holds does
  // not end the walk: the frames after it still come.
  StartCodeWriter v;
  // The length bytes 00 00 0F read lowest first are 0x0F0000 = 983040, far beyond this small file.
  // Header and the stray 0x11 together make the 9-byte gap.
  v.Raw({0x00, 0x00, 0x01, 0xFC, 0x00, 0x00, 0x0F, 0x00, 0x11}).Predicted(0xFC, PayloadBytes(60, 1));
  v.Predicted(0xFC, PayloadBytes(60, 2));
  walk = Walk(File(v.bytes()));
  EXPECT_EQ(Check(v.bytes(), {GapAt(0, 9), FrameAt(v.At(1), v.LengthOf(1)), FrameAt(v.At(2), v.LengthOf(2)), End()},
                  walk.calls),
            "");
}

TEST_F(FileWalkTest, MalformedAuxiliaryFrameIsWalkedByItsLength) {
  StartCodeWriter w;
  w.Predicted(0xFC, PayloadBytes(30, 1)).Aux(PayloadBytes(40, 2), 5).Predicted(0xFC, PayloadBytes(30, 3));
  auto walk = Walk(File(w.bytes()));
  // Check does not fit here: info.FrameLength is 0, so no bytes are copied, while the record still
  // gives the full length. That length is what carries the walk to the next frame.
  ASSERT_EQ(walk.calls.size(), 4u);
  EXPECT_EQ(walk.calls[1].record.offset, w.At(1));
  EXPECT_EQ(walk.calls[1].record.length, w.LengthOf(1));
  EXPECT_EQ(walk.calls[1].info.MediaType, 3u);
  EXPECT_EQ(walk.calls[1].info.ErrorFlags, FSX_ERR_MALFORMED);
  EXPECT_EQ(walk.calls[1].info.FrameLength, 0u);
  EXPECT_EQ(walk.calls[2].record.offset, w.At(2));
}

TEST_F(FileWalkTest, KeyChangesNothing) {
  StartCodeWriter w = ThreeStartCodeFrames();
  JxmfFile j = TwoJxmfFrames();
  // 15 characters and the terminating zero fill the 16 bytes exactly.
  const char key[16] = "0123456789abcde";
  for (const Bytes& file : {w.bytes(), j.bytes}) {
    std::string path = File(file);
    auto plain = Walk(path), keyed = Walk(path, 0, -1, key);
    // The two walks are compared with each other, not with a list. Equal counts are required
    // first, because the loop indexes both.
    ASSERT_EQ(plain.calls.size(), keyed.calls.size());
    for (size_t i = 0; i < plain.calls.size(); ++i) {
      EXPECT_EQ(plain.calls[i].frame, keyed.calls[i].frame);
      EXPECT_EQ(plain.calls[i].record.offset, keyed.calls[i].record.offset);
      EXPECT_EQ(plain.calls[i].info.Timestamp, keyed.calls[i].info.Timestamp);
    }
  }
}

// A sparse file with frames above 4 GiB: the walk seeks with 64 bits and the
// records keep the low 32 bits of the offsets.
TEST_F(FileWalkTest, PositionsAbove4GiB) {
  // 4294967396 in full, of which a 32-bit record keeps 100.
  const uint64_t base = (uint64_t{1} << 32) + 100;
  StartCodeWriter w = ThreeStartCodeFrames();
  JxmfFile j = TwoJxmfFrames();
  for (int kind = 0; kind < 2; ++kind) {
    const Bytes& tail = kind == 0 ? w.bytes() : j.bytes;
    // The file starts empty, and writing at base leaves a hole before the data that reads as
    // zeros, so no 4 GiB are written.
    std::string path = File({});
    int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    bool ok = ::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(base)) == static_cast<ssize_t>(tail.size());
    ::close(fd);
    // Checked after the close, so that skipping does not leave the descriptor open.
    if (!ok) GTEST_SKIP() << "no sparse file of 4 GiB here";
    // Starts 40 bytes inside the hole. The start-code walk reports those zeros as a gap, recorded
    // at 60; the JXMF walk passes over them silently.
    auto walk = Walk(path, static_cast<int64_t>(base - 40));
    EXPECT_EQ(walk.result, 0);
    std::vector<Want> want;
    if (kind == 0) {
      want = {GapAt(base - 40, 40), FrameAt(base + w.At(0), w.LengthOf(0)), FrameAt(base + w.At(1), w.LengthOf(1)),
              FrameAt(base + w.At(2), w.LengthOf(2)), End()};
    } else {
      want = {FrameAt(base, j.length[0], j.date[0]), FrameAt(base + j.at[1], j.length[1], j.date[1]), End()};
    }
    EXPECT_EQ(Check(tail, want, walk.calls, base), "") << (kind == 0 ? "start-code file" : "JXMF file");
    // Check cuts its expected offsets down itself, so the small numbers are spelled out once here.
    // Call 1 is the first frame, behind the gap, in the start-code file, but the second frame in
    // the JXMF file.
    EXPECT_EQ(walk.calls.size() > 1 ? walk.calls[1].record.offset : 0u,
              kind == 0 ? 100u : static_cast<uint32_t>(100 + j.at[1]));
    ::truncate(path.c_str(), 0);
  }
}

}  // namespace
