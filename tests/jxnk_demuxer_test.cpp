// The JXNK demuxer: frame fields of video and audio frames, the kind of a
// video frame from its picture's coding type, numbering, damage between
// frames, the end check's reading of MPEG-4 headers, and frames that do not
// depend on how the stream is split.
#include <gtest/gtest.h>

#include <memory>

#include "formats/JxnkDemuxer.h"
#include "support/Chunking.h"
#include "support/DirectFeed.h"
#include "support/JxnkWriter.h"
#include "support/StartCodeWriter.h"

namespace {

using fsxtest::Bytes;
using fsxtest::Frame;
using fsxtest::JxnkWriter;
using fsxtest::PayloadBytes;
namespace mpeg4 = fsxtest::mpeg4;

constexpr uint32_t kCapacity = 65536;

// Matches the factory signature FeedDirect expects, so the tests drive this demuxer without the
// public handle and its format detection.
std::unique_ptr<fsx::Demuxer> Make(uint8_t* buffer, uint32_t capacity) {
  return std::make_unique<fsx::JxnkDemuxer>(buffer, capacity);
}

// The hand-out completes the date of audio frames from its running clock;
// that is not this demuxer's doing.
std::vector<Frame> Normalised(std::vector<Frame> frames) {
  for (Frame& f : frames) {
    // Only audio is cleared; the date and timestamp of video frames stay in the comparison.
    if (f.info.MediaType != FSX_MEDIA_AUDIO) continue;
    f.info.Year = f.info.Month = f.info.Day = f.info.Hour = f.info.Minute = f.info.Second = 0;
    f.info.Millisecond = 0;
    f.info.Timestamp = 0;
  }
  return frames;
}

std::vector<fsxtest::ChunkPlan> AllPlans(size_t n) {
  std::vector<fsxtest::ChunkPlan> plans = fsxtest::StandardPlans();
  // Splits at 1 to n - 1 put the boundary once at each place inside the stream: in a sync mark, in
  // a length field, in a payload and exactly between frames.
  for (size_t k = 1; k < n; ++k) plans.push_back(fsxtest::SplitAt(k));
  return plans;
}

// The frame the demuxer should deliver for a payload (by default one that
// holds no picture: no key frame).
Frame Video(const Bytes& payload, uint32_t number, uint32_t subType = 1, uint32_t intra = 0) {
  Frame f;
  // Subtype 0 stands for an intra picture, 1 for a predicted one and 2 for a bidirectional one.
  // The defaults fit payloads without a picture, which count as predicted.
  f.info.MediaType = FSX_MEDIA_VIDEO;
  f.info.SubType = subType;
  f.info.IntraFlag = intra;
  f.info.StreamType = 3;
  f.info.Codec = 1;
  f.info.ScanMode = 2;
  f.info.FrameNumber = number;
  // The 8 extra bytes are the header: the four letters, a 24-bit little-endian length and a zero.
  // A payload of 1000 bytes is written as E8 03 00 00 and gives a frame of 1008. The length covers
  // the payload only.
  f.info.FrameLength = static_cast<uint32_t>(payload.size() + 8);
  f.info.PayloadLength = static_cast<uint32_t>(payload.size());
  f.frame = fsxtest::Concat({{'J', 'X', 'N', 'K'},
                             {static_cast<uint8_t>(payload.size()), static_cast<uint8_t>(payload.size() >> 8),
                              static_cast<uint8_t>(payload.size() >> 16), 0},
                             payload});
  f.payload = payload;
  return f;
}

// The sample rate and bit depth are passed in beside the raw codes, so each test states the
// translation it expects, such as rate code 8 to 44100. The frame number is left alone because
// audio is not numbered.
Frame Audio(uint8_t codec, uint8_t rate, const Bytes& payload, uint16_t sampleRate, uint8_t bits) {
  Frame f;
  f.info.MediaType = FSX_MEDIA_AUDIO;
  f.info.StreamType = 3;
  f.info.Codec = codec;
  f.info.Channels = 1;
  f.info.SampleRate = sampleRate;
  f.info.BitsPerSample = bits;
  f.info.FrameLength = static_cast<uint32_t>(payload.size() + 8);
  f.info.PayloadLength = static_cast<uint32_t>(payload.size());
  // An audio header is also 8 bytes long, but starts with the start code 00 00 01 F0 and has only
  // 16 bits for the payload length, low byte first.
  f.frame = fsxtest::Concat(
      {{0, 0, 1, 0xF0, codec, rate, static_cast<uint8_t>(payload.size()), static_cast<uint8_t>(payload.size() >> 8)},
       payload});
  f.payload = payload;
  return f;
}

struct StreamCase {
  const char* name;
  Bytes bytes;
  std::vector<Frame> expected;  // the good frames
  uint64_t damaged;             // bytes reported as damaged data by a whole-file parse
};

// Each stream ends in raw bytes that hold no mark. They count as damage without the extra 4, and
// the total is checked only for the parse as a file, where the end of the data is known.
std::vector<StreamCase> Cases() {
  std::vector<StreamCase> cases;
  {
    const Bytes p1 = PayloadBytes(1000, 1), p2 = PayloadBytes(40, 2), a = PayloadBytes(20, 3);
    JxnkWriter w;
    w.Video(p1).Audio(10, 8, a).Video(p2).Raw(PayloadBytes(16, 9));
    cases.push_back({"video audio video", w.bytes(), {Video(p1, 1), Audio(10, 8, a, 44100, 16), Video(p2, 2)}, 16});
  }
  {
    const Bytes p = PayloadBytes(30, 4), a = PayloadBytes(12, 5);
    JxnkWriter w;
    // The damage in this stream adds up to 29 + 11 + 20 = 60 bytes. Neither run may cost a frame
    // or a frame number.
    w.Raw(PayloadBytes(25, 6)).Video(p).Raw(PayloadBytes(7, 7)).Audio(7, 3, a).Raw(PayloadBytes(20, 8));
    cases.push_back({"damage between frames",
                     w.bytes(),
                     {Video(p, 1), Audio(7, 3, a, 11025, 8)},
                     (25 + 4) + (7 + 4) + 20});  // a run of damage counts the mark that ends it
  }
  {
    JxnkWriter w;
    // A length of zero is a valid frame of 8 header bytes. Audio codes 30 and 99 are not rejected
    // but come out as 8000 Hz and 8 bits, and the second video frame is still number 2.
    w.Video({}).Audio(30, 99, {}).Video(PayloadBytes(3, 1)).Raw(PayloadBytes(16, 2));
    cases.push_back(
        {"empty payloads", w.bytes(), {Video({}, 1), Audio(30, 99, {}, 8000, 8), Video(PayloadBytes(3, 1), 2)}, 16});
  }
  return cases;
}

TEST(JxnkDemuxer, FramesAtEveryChunking) {
  for (const StreamCase& c : Cases()) {
    for (const auto& plan : AllPlans(c.bytes.size())) {
      // Each plan gets a new demuxer, so numbering starts at 1 every time. The assertion stops at
      // the first plan that differs, which avoids hundreds of reports with the same cause.
      const auto got = fsxtest::FeedDirect(Make, c.bytes, plan, kCapacity);
      const std::string diff = fsxtest::Diff(c.expected, Normalised(fsxtest::Good(got)));
      ASSERT_TRUE(diff.empty()) << c.name << ", " << plan.name << ":\n" << diff;
    }
    const auto all = fsxtest::FeedDirect(Make, c.bytes, fsxtest::Whole(), kCapacity, true);
    EXPECT_TRUE(fsxtest::Diff(c.expected, Normalised(fsxtest::Good(all))).empty()) << c.name << " as a file";
    EXPECT_EQ(fsxtest::DamagedBytes(all), c.damaged) << c.name;
  }
}

// The stream holds MPEG-4 pictures of every kind: the coding type of a
// frame's first picture gives its kind, key frames only for intra pictures,
// at every chunking.
TEST(JxnkDemuxer, KindFromThePicturesCodingType) {
  const Bytes headers = fsxtest::Concat({mpeg4::VisualObject(), mpeg4::ObjectLayer(1, 0x86, 0xC4, 0x00, 0x67)});
  const Bytes key = fsxtest::Concat({headers, mpeg4::UserData(25), mpeg4::Vop(300, 0)});
  // The same headers as in the key frame, but in front of a predicted picture: headers alone must
  // not make a key frame.
  const Bytes headersOfAPredictedPicture = fsxtest::Concat({headers, mpeg4::Vop(40, 1)});
  const Bytes p = mpeg4::Vop(120, 1), b = mpeg4::Vop(60, 2), sprite = mpeg4::Vop(50, 3), i = mpeg4::Vop(200, 0);
  // The coding type is the top two bits of the byte after this start code. In the stream,
  // unrelated bytes follow the payload, so a read past its end would take the type from them. The
  // expected result is the default: subtype 1, not intra.
  const Bytes cut = {0x00, 0x00, 0x01, 0xB6};  // the coding type past the end
  JxnkWriter w;
  w.Video(key).Video(p).Video(b).Audio(10, 8, PayloadBytes(20, 1)).Video(sprite).Video(i);
  w.Video(headersOfAPredictedPicture).Video(cut).Raw(PayloadBytes(16, 2));
  // Coding types 0, 1 and 2 map to subtypes 0, 1 and 2, while a sprite picture, type 3, is
  // reported as 1. Only type 0 sets the intra flag. Audio between the pictures takes no number, so
  // the sprite is 4.
  const std::vector<Frame> expected = {Video(key, 1, 0, 1),
                                       Video(p, 2),
                                       Video(b, 3, 2, 0),
                                       Audio(10, 8, PayloadBytes(20, 1), 44100, 16),
                                       Video(sprite, 4),
                                       Video(i, 5, 0, 1),
                                       Video(headersOfAPredictedPicture, 6),
                                       Video(cut, 7)};
  for (const auto& plan : AllPlans(w.size())) {
    const auto got = fsxtest::FeedDirect(Make, w.bytes(), plan, kCapacity);
    const std::string diff = fsxtest::Diff(expected, Normalised(fsxtest::Good(got)));
    ASSERT_TRUE(diff.empty()) << plan.name << ":\n" << diff;
  }
}

TEST(JxnkDemuxer, PayloadLengthAndOffsets) {
  JxnkWriter w;
  w.Video(PayloadBytes(1000, 1)).Raw(PayloadBytes(16, 2));
  // The storage is 4 bytes longer than the capacity given to the demuxer, here and in the other
  // direct tests; EndCheck subtracts the same 4 from its own array.
  std::vector<uint8_t> buffer(kCapacity + 4);
  fsx::JxnkDemuxer d(buffer.data(), kCapacity);
  ASSERT_EQ(d.Input(w.bytes().data(), static_cast<uint32_t>(w.size())), static_cast<int>(w.size()));
  FSX_FrameInfo* f = d.NextVideo();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->FrameLength, 1008u);
  // A frame that arrives complete in one input is handed out as pointers into the caller's bytes,
  // not as a copy in the buffer, so those bytes must outlive the use of the frame.
  EXPECT_EQ(f->FrameStart, w.bytes().data());
  EXPECT_EQ(f->Payload, w.bytes().data() + 8);
  // This payload has no MPEG-4 headers, so size, rate and timestamp have no source and stay zero.
  EXPECT_EQ(f->Width, 0);
  EXPECT_EQ(f->FrameRate, 0);
  EXPECT_EQ(f->Timestamp, 0);
}

TEST(JxnkDemuxer, NumberingSurvivesResetAndSkipsAudio) {
  JxnkWriter w;
  w.Video(PayloadBytes(10, 1)).Audio(1, 1, PayloadBytes(5, 2)).Video(PayloadBytes(10, 3)).Video(PayloadBytes(9, 4));
  w.Raw(PayloadBytes(16, 5));
  std::vector<uint8_t> buffer(kCapacity + 4);
  fsx::JxnkDemuxer d(buffer.data(), kCapacity);
  std::vector<uint32_t> numbers;
  // The second round feeds the same bytes again after Reset. Video counts on from 3 to 4, 5 and 6,
  // while the audio frame reports 0 in both rounds.
  for (int round = 0; round < 2; ++round) {
    d.Input(w.bytes().data(), static_cast<uint32_t>(w.size()));
    while (FSX_FrameInfo* f = d.NextAny())
      if (f->MediaType != FSX_MEDIA_DAMAGED) numbers.push_back(f->FrameNumber);
    d.Reset(0);
  }
  EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 0, 2, 3, 4, 0, 5, 6}));
}

TEST(JxnkDemuxer, FrameTooLargeForTheBufferIsGivenUp) {
  JxnkWriter w;
  // The second argument overrides the declared length while only 20 payload bytes are written. A
  // payload as large as the capacity cannot fit together with its 8-byte header, so the frame is
  // given up and the search has to find the next one behind it.
  w.Video(PayloadBytes(20, 1), kCapacity).Video(PayloadBytes(20, 2)).Raw(PayloadBytes(16, 3));
  const auto got = fsxtest::FeedDirect(Make, w.bytes(), fsxtest::Whole(), kCapacity);
  const auto good = fsxtest::Good(got);
  ASSERT_EQ(good.size(), 2u);
  EXPECT_EQ(good[0].info.FrameLength, 0u);
  // Only the length flag is tested, so other flags may be set beside it.
  EXPECT_NE(good[0].info.ErrorFlags & FSX_ERR_LENGTH, 0u);
  EXPECT_EQ(good[1].payload, PayloadBytes(20, 2));
}

// The end check, asked for directly on a frame the demuxer has parsed.
class EndCheck : public fsx::JxnkDemuxer {
 public:
  // The base class is constructed before m_storage, so it is handed the address of bytes that are
  // not yet initialised. The usable capacity is 64 - 4 = 60.
  EndCheck() : JxnkDemuxer(m_storage, sizeof m_storage - 4) {}
  // Parses the frame at the start of bytes and runs the end check on the
  // bytes after it.
  bool Run(const Bytes& bytes, FSX_FrameInfo* out) {
    // The first four bytes are packed with the first one highest, so "JXNK" becomes 0x4A584E4B.
    // Run therefore needs at least four bytes of input.
    const uint32_t sync =
        (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
    fsx::HeaderAnswer a;
    if (ParseHeader({bytes.data() + 4, bytes.size() - 4, sync, 4}, &a) != fsx::Parse::Frame) return false;
    // ParseHeader starts behind the sync code, so its header size and needed bytes are counted
    // from offset 4. The read position lands just behind the frame, as if the frame had been
    // consumed.
    m_readPos = bytes.data() + 4 + a.header + a.needed;
    // Only the bytes behind the frame count as available, which limits the check to what the case
    // placed there.
    m_available = static_cast<int64_t>(bytes.size() - 4 - a.header - a.needed);
    const bool ok = CheckEnd();
    *out = *m_current;
    // The frame is copied out before it is dropped, also when the check failed, since m_current
    // must not be used afterwards.
    DropCurrent();
    return ok;
  }

 private:
  uint8_t m_storage[64];
};

TEST(JxnkDemuxer, EndCheckReadsVideoHeaders) {
  struct Case {
    const char* name;
    Bytes payload;
    // The bytes behind the frame pass if they are a sync code or could still become one: "JX", 00
    // 00 01 and no bytes at all are accepted, while "JXA" and 00 00 02 contradict both marks and
    // fail.
    Bytes after;
    bool ok;
    uint16_t width, height;
    uint8_t rate;
    int32_t timestamp;
    uint32_t subType;
    // False where the payload does not start like MPEG-4 or is too short to tell. The check still
    // succeeds then, but sets the payload length to 0.
    bool keepsPayload;
  };
  const Bytes vo = mpeg4::VisualObject();
  // Layer kind 6 scales its values: 88 * 8 = 704 and 144 * 2 = 288. Kind 4 packs 705 and 0x120 =
  // 288 across the bytes 0xB0, 0x41 and 0x20. Any other values under kind 1 still give 352 x 288.
  // The time code 10:20:30 becomes 36000 + 1200 + 30 = 37230 seconds. User data 30 is taken as the
  // rate itself, but 255 gives 1 and 200 gives 25. A layer that ends early leaves the size at 0.
  const Case cases[] = {
      {"layer kind 6, time code, picture",
       fsxtest::Concat({vo, mpeg4::ObjectLayer(6, 0, 88, 0, 144), mpeg4::GroupOfVops(10, 20, 30), mpeg4::Vop(8, 0)}),
       {'J', 'X', 'N', 'K'},
       true,
       704,
       288,
       0,
       37230,
       0,
       true},
      {"layer kind 4",
       fsxtest::Concat({vo, mpeg4::ObjectLayer(4, 0xB0, 0x41, 0x20, 0), mpeg4::Vop(8, 0)}),
       {0, 0, 1, 0xF0},
       true,
       0xB0 * 4 + 1,
       0x120,
       0,
       0,
       0,
       true},
      {"layer of another kind",
       fsxtest::Concat({vo, mpeg4::ObjectLayer(1, 9, 9, 9, 9), mpeg4::Vop(8, 0)}),
       {},
       true,
       352,
       288,
       0,
       0,
       0,
       true},
      {"user data 255",
       fsxtest::Concat({vo, mpeg4::UserData(255), mpeg4::Vop(8, 0)}),
       {'J', 'X'},
       true,
       0,
       0,
       1,
       0,
       0,
       true},
      {"user data 200",
       fsxtest::Concat({vo, mpeg4::UserData(200), mpeg4::Vop(8, 0)}),
       {0, 0, 1},
       true,
       0,
       0,
       25,
       0,
       0,
       true},
      {"user data 30, no picture", fsxtest::Concat({vo, mpeg4::UserData(30)}), {}, true, 0, 0, 30, 0, 1, true},
      {"headers before a predicted picture", fsxtest::Concat({vo, mpeg4::Vop(8, 1)}), {}, true, 0, 0, 0, 0, 1, true},
      {"a predicted picture", mpeg4::Vop(8, 1), {'J', 'X', 'N', 'K'}, true, 0, 0, 0, 0, 1, true},
      {"an intra picture without headers", mpeg4::Vop(8, 0), {'J', 'X', 'N', 'K'}, true, 0, 0, 0, 0, 0, true},
      {"anything else", PayloadBytes(20, 1), {'J', 'X', 'N', 'K'}, true, 0, 0, 0, 0, 1, false},
      {"too short to tell", {0, 0, 1}, {}, true, 0, 0, 0, 0, 1, false},
      {"a layer cut short by the payload's end",
       fsxtest::Concat({vo, {0, 0, 1, 0x20, 0x11, 6, 1, 2}}),
       {},
       true,
       0,
       0,
       0,
       0,
       1,
       true},
      {"not followed by a sync code", mpeg4::Vop(), {'J', 'X', 'A'}, false, 0, 0, 0, 0, 0, true},
      {"followed by half a start code", mpeg4::Vop(), {0, 0, 2}, false, 0, 0, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    JxnkWriter w;
    w.Video(c.payload).Raw(c.after);
    // A new object for each case keeps header values of one payload from showing up in the next.
    EndCheck d;
    FSX_FrameInfo f{};
    EXPECT_EQ(d.Run(w.bytes(), &f), c.ok) << c.name;
    // After a failed check the remaining columns are not compared, so their values in those rows
    // carry no meaning.
    if (!c.ok) continue;
    EXPECT_EQ(f.Width, c.width) << c.name;
    EXPECT_EQ(f.Height, c.height) << c.name;
    EXPECT_EQ(f.FrameRate, c.rate) << c.name;
    EXPECT_EQ(f.Timestamp, c.timestamp) << c.name;
    EXPECT_EQ(f.SubType, c.subType) << c.name;
    EXPECT_EQ(f.PayloadLength, c.keepsPayload ? c.payload.size() : 0u) << c.name;
  }
  // An audio frame is judged by the bytes after it alone.
  JxnkWriter w;
  // These payload bytes are not MPEG-4 either, yet the length stays 6: the rule that empties an
  // unrecognised video payload does not apply to audio.
  w.Audio(10, 8, PayloadBytes(6, 1)).Raw({0, 0, 1, 0xF0});
  EndCheck d;
  FSX_FrameInfo f{};
  EXPECT_TRUE(d.Run(w.bytes(), &f));
  EXPECT_EQ(f.PayloadLength, 6u);
  EXPECT_EQ(f.Hour, 0);
}

TEST(JxnkDemuxer, TimeCodeFields) {
  JxnkWriter w;
  // Nothing follows the frame, which the check accepts. The values lie near the top of each
  // field's range, so hour, minute and second would show a mix-up or a lost high bit.
  w.Video(fsxtest::Concat({mpeg4::VisualObject(), mpeg4::GroupOfVops(23, 59, 58), mpeg4::Vop()}));
  EndCheck d;
  FSX_FrameInfo f{};
  ASSERT_TRUE(d.Run(w.bytes(), &f));
  EXPECT_EQ(f.Hour, 23);
  EXPECT_EQ(f.Minute, 59);
  EXPECT_EQ(f.Second, 58);
  // The timestamp is the time code in seconds since midnight, here 86398, and carries no date.
  EXPECT_EQ(f.Timestamp, 23 * 3600 + 59 * 60 + 58);
}

// Through the public interface: detection picks the demuxer from "JXNK".
TEST(JxnkDemuxer, StreamThroughTheInterface) {
  const Bytes p1 = PayloadBytes(300, 1), p2 = PayloadBytes(50, 2), a = PayloadBytes(24, 3);
  JxnkWriter w;
  w.Video(p1).Audio(10, 9, a).Video(p2).Raw(PayloadBytes(16, 4));
  const std::vector<Frame> expected = {Video(p1, 1), Audio(10, 9, a, 48000, 16), Video(p2, 2)};
  // Detection judges the first piece on its own: it holds the first header.
  std::vector<fsxtest::ChunkPlan> plans = {fsxtest::Whole(), fsxtest::Fixed(4096), fsxtest::Fixed(64)};
  // The first video frame takes 308 bytes and the audio frame 32, so they end at offsets 308 and
  // 340. The splits fall on these borders and right beside them, and 16 is the shortest first
  // piece.
  for (size_t k : {16, 17, 100, 307, 308, 309, 340, 341}) plans.push_back(fsxtest::SplitAt(k));
  for (const auto& plan : plans) {
    const auto got = fsxtest::Good(fsxtest::Feed(w.bytes(), plan));
    EXPECT_EQ(got.size(), expected.size()) << plan.name;
    // Skipping the plan avoids indexing past the shorter list and still lets the other plans run.
    if (got.size() != expected.size()) continue;
    // Fields are compared one by one instead of with Diff, which leaves out the audio date that
    // the hand-out fills in.
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].info.StreamType, 3u) << plan.name;
      EXPECT_EQ(got[i].info.MediaType, expected[i].info.MediaType) << plan.name;
      EXPECT_EQ(got[i].info.FrameNumber, expected[i].info.FrameNumber) << plan.name;
      EXPECT_EQ(got[i].payload, expected[i].payload) << plan.name;
      EXPECT_EQ(got[i].frame, expected[i].frame) << plan.name;
    }
  }
}

}  // namespace
