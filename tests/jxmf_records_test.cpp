// JXMF frames one by one: what each header, record and check gives in the
// frame record, at every chunking and through a whole-file parse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

#include "support/Chunking.h"
#include "support/JxmfWriter.h"

namespace jx = fsxtest::jxmf;
using fsxtest::Bytes;
using fsxtest::Frame;

namespace {

// The timestamp case expects 2013-05-17 10:20:30 to become 1368786030, which is that time read as
// UTC; another zone would shift a conversion through local time. tzset makes the C library take up
// the changed variable, and the setting holds for the whole process.
void UseUtc() {
  setenv("TZ", "UTC", 1);
  tzset();
}

// Feeds the bytes at every standard chunking, at every split point for small
// streams, and through FSX_ParseFile: all must give the same frames as one
// whole push. Answers the frames of the whole push.
std::vector<Frame> SameAtEveryChunking(const Bytes& b) {
  // The single push is the reference for every comparison below. Good drops the damaged-data
  // records; for those just the total of bytes is compared, so a skip may be reported in different
  // pieces from one chunking to the next.
  std::vector<Frame> whole = jx::FeedDemuxer(b, fsxtest::Whole());
  auto good = fsxtest::Good(whole);
  for (const auto& plan : fsxtest::StandardPlans()) {
    auto got = jx::FeedDemuxer(b, plan);
    EXPECT_EQ(fsxtest::Diff(good, fsxtest::Good(got)), "") << plan.name;
    EXPECT_EQ(fsxtest::DamagedBytes(whole), fsxtest::DamagedBytes(got)) << plan.name;
  }
  // Each split point feeds the whole stream again, so the work grows with the square of the size:
  // 600 bytes already mean 599 feeds. Starting at 1 and stopping before the end keeps both pieces
  // from being empty.
  if (b.size() <= 600)
    for (size_t k = 1; k < b.size(); ++k) {
      auto got = jx::FeedDemuxer(b, fsxtest::SplitAt(k));
      EXPECT_EQ(fsxtest::Diff(good, fsxtest::Good(got)), "") << "split at " << k;
    }
  EXPECT_EQ(fsxtest::Diff(good, fsxtest::Good(jx::FeedDemuxer(b, fsxtest::Whole(), 0x180000, true))), "")
      << "whole file";
  // Through the handle: detection needs the first piece to show the magic.
  EXPECT_EQ(fsxtest::Diff(good, fsxtest::Good(fsxtest::ParseFileFrames(b))), "") << "parse file";
  for (const auto& plan : {fsxtest::Whole(), fsxtest::Fixed(4096)})
    EXPECT_EQ(fsxtest::Diff(good, fsxtest::Good(fsxtest::Feed(b, plan))), "") << "handle, " << plan.name;
  // Damaged-data records are still in this answer, so a caller that expects one frame also finds
  // out that nothing was skipped.
  return whole;
}

// One frame, the flags it must raise and a check of the fields. Flags left out mean that the frame
// must come through without any error.
struct RecordCase {
  const char* name;
  jx::Frame frame;
  std::function<void(const FSX_FrameInfo&)> check;
  uint32_t flags = 0;
};

// Runs each case through all chunkings before looking at the fields. A case that does not give
// exactly one record ends the function, and the cases after it are not run.
void RunCases(const std::vector<RecordCase>& cases) {
  UseUtc();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = c.frame.Build();
    auto frames = SameAtEveryChunking(b);
    ASSERT_EQ(frames.size(), 1u);
    // The bytes the record pointed at are gone with the feed: point it into
    // the copy of the frame instead, at the same offsets.
    FSX_FrameInfo f = frames[0].info;
    // The old address may no longer be valid and serves just to work out the payload's offset.
    // When there is no start or no copied frame the pointers stay as they were, and a check must
    // not follow them.
    const uint8_t* start = frames[0].info.FrameStart;
    if (start && !frames[0].frame.empty()) {
      f.FrameStart = frames[0].frame.data();
      if (f.Payload) f.Payload = f.FrameStart + (frames[0].info.Payload - start);
    }
    EXPECT_EQ(f.ErrorFlags, c.flags) << std::hex << f.ErrorFlags;
    EXPECT_EQ(f.StreamType, 8u);
    // The bytes must come back complete, even for the cases that expect error flags: a bad record
    // or sum marks the frame but does not shorten it.
    EXPECT_EQ(frames[0].frame, b);
    c.check(f);
  }
}

const Bytes kPayload = jx::Pattern(40, 1);

}  // namespace

TEST(JxmfRecords, KeyFrames) {
  auto key = [] { return jx::Frame(jx::kKey).Sequence(3).Payload(kPayload); };
  auto size = [](uint16_t w, uint16_t h) {
    return [w, h](const FSX_FrameInfo& f) {
      EXPECT_EQ(f.Width, w);
      EXPECT_EQ(f.Height, h);
    };
  };
  std::vector<RecordCase> cases = {
      {"0x80 then 0x81, H.264 at 25, scan 0", key().Size80(0, 704, 576).Codec81(8, 25),
       [](const FSX_FrameInfo& f) {
         EXPECT_EQ(f.MediaType, 1u);
         EXPECT_EQ(f.SubType, 0u);
         EXPECT_EQ(f.Codec, 4u);
         EXPECT_EQ(f.CodecVariant, 1);
         EXPECT_EQ(f.FrameRate, 25);
         EXPECT_EQ(f.ScanMode, 2u);
         EXPECT_EQ(f.Width, 704);
         EXPECT_EQ(f.Height, 576);
         EXPECT_EQ(f.FrameNumber, 3u);
         EXPECT_EQ(f.PayloadLength, kPayload.size());
       }},
      {"codec byte 1 forces ScanMode 2 whatever the scan byte", key().Size80(1, 352, 288).Codec81(1, 25),
       [](const FSX_FrameInfo& f) {
         EXPECT_EQ(f.Codec, 1u);
         EXPECT_EQ(f.CodecVariant, 0);
         EXPECT_EQ(f.ScanMode, 2u);
       }},
      {"codec byte 2", key().Size80(2, 352, 288).Codec81(2, 25),
       [](const FSX_FrameInfo& f) {
         EXPECT_EQ(f.Codec, 2u);
         EXPECT_EQ(f.CodecVariant, 2);
         EXPECT_EQ(f.ScanMode, 2u);
       }},
      {"codec byte 5, scan 2", key().Size80(2, 352, 288).Codec81(5, 25),
       [](const FSX_FrameInfo& f) {
         EXPECT_EQ(f.Codec, 3u);
         EXPECT_EQ(f.CodecVariant, 5);
         EXPECT_EQ(f.ScanMode, 0u);
       }},
      {"unknown codec byte, scan 1", key().Size80(1, 352, 288).Codec81(9, 25),
       [](const FSX_FrameInfo& f) {
         EXPECT_EQ(f.Codec, 5u);
         EXPECT_EQ(f.CodecVariant, 15);
         EXPECT_EQ(f.ScanMode, 1u);
       }},
      {"no codec and no size record", key(),
       [](const FSX_FrameInfo& f) {
         EXPECT_EQ(f.Codec, 5u);
         EXPECT_EQ(f.CodecVariant, 15);
         EXPECT_EQ(f.ScanMode, 2u);
       }},
      {"0x82 sizes in 16 bits", key().Size82(1, 1920, 1080).Codec81(8, 30), size(1920, 1080)},
      {"0xFF record", key().RecFF(7, 1280, 720, 15, 9),
       [](const FSX_FrameInfo& f) {
         EXPECT_EQ(f.ExtValue1, 7u);
         EXPECT_EQ(f.ExtValue2, 9u);
         EXPECT_EQ(f.Width, 1280);
         EXPECT_EQ(f.Height, 720);
         EXPECT_EQ(f.FrameRate, 15);
       }},
      {"0x92 values, 0x91 and 0x88 passed over",
       key().Rec91().Check88(jx::Check::None).Rec92(0x1234, 0xBEEF).Size80(0, 176, 144),
       [](const FSX_FrameInfo& f) {
         EXPECT_EQ(f.ExtValue1, 0x1234u);
         EXPECT_EQ(f.ExtValue2, 0xBEEFu);
         EXPECT_EQ(f.Width, 176);
       }},
      {"unknown tag stops the walk", key().Size80(0, 704, 576).Raw({0x77, 0, 0, 0}).Codec81(8, 25),
       [](const FSX_FrameInfo& f) {
         EXPECT_EQ(f.Width, 704);
         EXPECT_EQ(f.FrameRate, 0);
         EXPECT_EQ(f.Codec, 5u);
       },
       FSX_ERR_MALFORMED},
      {"record cut off by the end of the area", key().Size80(0, 704, 576).Raw({0x82, 0, 0}), size(704, 576),
       FSX_ERR_MALFORMED},
      {"leading 0x72 with a right sum", key().Rec72(11, 22, 5).Size80(0, 704, 576).Codec81(8, 25),
       [](const FSX_FrameInfo& f) {
         EXPECT_EQ(f.ExtValue1, 11u);
         EXPECT_EQ(f.ExtValue2, 22u);
         EXPECT_EQ(f.ExtValue3, 5u);
         EXPECT_EQ(f.Width, 0);
         EXPECT_EQ(f.FrameRate, 0);
       },
       FSX_ERR_MALFORMED},
      {"leading 0x72 with a wrong sum", key().Rec72(11, 22, 5, false), [](const FSX_FrameInfo&) {},
       FSX_ERR_MALFORMED | FSX_ERR_RECORD_SUM},
      {"0x72 running past the area", key().Raw({0x72, 1, 2, 200}), [](const FSX_FrameInfo&) {},
       FSX_ERR_MALFORMED | FSX_ERR_RECORD_SUM},
      {"packed date-time and timestamp", key().Time(jx::PackTime(2013, 5, 17, 10, 20, 30)),
       [](const FSX_FrameInfo& f) {
         EXPECT_EQ(f.Year, 2013);
         EXPECT_EQ(f.Month, 5);
         EXPECT_EQ(f.Day, 17);
         EXPECT_EQ(f.Hour, 10);
         EXPECT_EQ(f.Minute, 20);
         EXPECT_EQ(f.Second, 30);
         EXPECT_EQ(f.Timestamp, 1368786030);
       }},
  };
  RunCases(cases);
}

TEST(JxmfRecords, OtherFrameTypes) {
  auto aux = [](uint8_t sub, uint32_t want) {
    return RecordCase{"aux sub-type", jx::Frame(jx::kAux, sub).Sequence(77).Payload(kPayload),
                      [want, sub](const FSX_FrameInfo& f) {
                        EXPECT_EQ(f.MediaType, 3u);
                        EXPECT_EQ(f.SubType, want) << int(sub);
                        EXPECT_EQ(f.ExtValue2, sub == 5 ? 77u : 0u);
                        EXPECT_EQ(f.PayloadLength, kPayload.size());
                      }};
  };
  auto t55 = [](uint8_t sub, uint32_t want) {
    return RecordCase{"0x55 sub-type", jx::Frame(jx::kAux55, sub).Payload(kPayload),
                      [want, sub](const FSX_FrameInfo& f) {
                        EXPECT_EQ(f.MediaType, 3u);
                        EXPECT_EQ(f.SubType, want) << int(sub);
                        EXPECT_EQ(f.PayloadLength, kPayload.size());
                      }};
  };
  std::vector<RecordCase> cases = {
      aux(0, 255),
      aux(5, 7),
      aux(8, 12),
      aux(9, 13),
      aux(10, 10),
      aux(11, 9),
      aux(3, 0),
      t55(0x52, 259),
      t55(0x53, 260),
      t55(0x54, 261),
      t55(0x80, 257),
      t55(0x81, 258),
      t55(0xFF, 256),
      t55(0x01, 262),
      // A 0x55 frame whose sub-type byte is 6 is no picture: its trailer is
      // taken off like any other.
      t55(6, 262),
      {"IVS frame with its table record", jx::Frame(jx::kAux, 5).Sequence(9).Ivs84({1, 2, 3}).Payload(kPayload),
       [](const FSX_FrameInfo& f) {
         EXPECT_EQ(f.SubType, 7u);
         EXPECT_EQ(f.ExtValue2, 9u);
       }},
      {"unknown frame type", jx::Frame(0x10).Payload(kPayload),
       [](const FSX_FrameInfo& f) {
         EXPECT_EQ(f.MediaType, 3u);
         EXPECT_EQ(f.SubType, 0u);
       }},
      {"predicted frame before any key frame", jx::Frame(jx::kPredicted).Sequence(4).Rec92(5, 6).Payload(kPayload),
       [](const FSX_FrameInfo& f) {
         EXPECT_EQ(f.MediaType, 1u);
         EXPECT_EQ(f.SubType, 1u);
         EXPECT_EQ(f.Codec, 5u);
         EXPECT_EQ(f.ExtValue1, 5u);
         EXPECT_EQ(f.ExtValue2, 6u);
       }},
      {"bi-predicted frame", jx::Frame(jx::kBiPredicted).Payload(kPayload),
       [](const FSX_FrameInfo& f) { EXPECT_EQ(f.SubType, 2u); }},
  };
  RunCases(cases);
}

TEST(JxmfRecords, AudioParameters) {
  struct Row {
    int channels, codec, rate;  // -1: no 0x83 record
    uint32_t wantCodec;
    uint16_t wantRate;
    uint8_t wantBits;
  };
  const Row rows[] = {
      {1, 14, 9, 14, 48000, 16}, {2, 10, 8, 22, 44100, 16}, {1, 7, 1, 7, 4000, 8},     {1, 30, 3, 30, 11025, 8},
      {1, 14, 2, 14, 8000, 16},  {1, 14, 0, 14, 8000, 16},  {1, 14, 10, 14, 8000, 16}, {-1, 0, 0, 0, 0, 0},
  };
  std::vector<RecordCase> cases;
  for (const Row& r : rows) {
    jx::Frame fr(jx::kAudio);
    if (r.channels >= 0)
      fr.Check88(jx::Check::Crc32)
          .Audio83(static_cast<uint8_t>(r.channels), static_cast<uint8_t>(r.codec), static_cast<uint8_t>(r.rate));
    fr.Payload(kPayload);
    cases.push_back({"audio", fr, [r](const FSX_FrameInfo& f) {
                       EXPECT_EQ(f.MediaType, 2u);
                       EXPECT_EQ(f.Codec, r.wantCodec) << r.codec;
                       EXPECT_EQ(f.SampleRate, r.wantRate) << r.rate;
                       EXPECT_EQ(f.BitsPerSample, r.wantBits);
                       EXPECT_EQ(f.Channels, r.channels < 0 ? 0 : r.channels);
                     }});
  }
  RunCases(cases);
}

TEST(JxmfRecords, PayloadChecks) {
  auto p = [] { return jx::Frame(jx::kPredicted).Payload(jx::Pattern(101, 5)); };  // not a multiple of 4
  auto none = [](const FSX_FrameInfo&) {};
  std::vector<RecordCase> cases = {
      {"CRC-32 right", p().Check88(jx::Check::Crc32), none},
      {"CRC-32 wrong", p().Check88(jx::Check::Crc32, false), none, FSX_ERR_PAYLOAD_SUM},
      {"word sum right", p().Check88(jx::Check::WordSum), none},
      {"word sum wrong", p().Check88(jx::Check::WordSum, false), none, FSX_ERR_PAYLOAD_SUM},
      {"kind that checks nothing", p().Check88Value(1, 12345), none},
      {"0x80, 0x81 and 0x83 before the check are passed over",
       jx::Frame(jx::kKey)
           .Size80(0, 704, 576)
           .Codec81(8, 25)
           .Audio83(1, 1, 1)
           .Check88(jx::Check::Crc32, false)
           .Payload(kPayload),
       none, FSX_ERR_MALFORMED},  // 0x83 is unknown to the key walk, so the check is skipped
      {"0x80 and 0x81 before a wrong check",
       jx::Frame(jx::kKey).Size80(0, 704, 576).Codec81(8, 25).Check88(jx::Check::Crc32, false).Payload(kPayload), none,
       FSX_ERR_PAYLOAD_SUM},
      {"audio: 0x83 before a wrong check",
       jx::Frame(jx::kAudio).Audio83(1, 14, 2).Check88(jx::Check::WordSum, false).Payload(kPayload), none,
       FSX_ERR_PAYLOAD_SUM},
      {"a 0x92 before the check: not checked", p().Rec92(1, 2).Check88(jx::Check::Crc32, false), none},
      {"a frame flagged otherwise is not checked",
       jx::Frame(jx::kKey).Raw({0x77}).Check88(jx::Check::Crc32, false).Payload(kPayload), none, FSX_ERR_MALFORMED},
      {"empty payload, right check", jx::Frame(jx::kPredicted).Check88(jx::Check::Crc32), none},
  };
  RunCases(cases);
}

TEST(JxmfRecords, PictureFrames) {
  const Bytes data = jx::Pattern(333, 9);
  auto pic = [&](const char* tag) { return jx::Frame(jx::kAux, 6).Check88(jx::Check::Crc32).Picture(tag, data); };
  auto sub = [&](uint32_t want) {
    return [want, &data](const FSX_FrameInfo& f) {
      EXPECT_EQ(f.MediaType, 3u);
      EXPECT_EQ(f.SubType, want);
      ASSERT_EQ(f.PayloadLength, data.size());
      EXPECT_TRUE(std::equal(data.begin(), data.end(), f.Payload));
    };
  };
  std::vector<RecordCase> cases = {
      {"TEXT", pic("TEXT"), sub(4)},
      {"JPEG", pic("JPEG"), sub(5)},
      {"BMP ", pic("BMP "), sub(6)},
      {"other tag", pic("PNG "), sub(0)},
      {"picture CRC wrong", pic("JPEG").PictureCrcWrong(), sub(5), FSX_ERR_PICTURE_SUM},
      {"record check wrong", jx::Frame(jx::kAux, 6).Check88(jx::Check::Crc32, false).Picture("JPEG", data), sub(5),
       FSX_ERR_PICTURE_SUM},
      {"record word sum right", jx::Frame(jx::kAux, 6).Check88(jx::Check::WordSum).Picture("BMP ", data), sub(6)},
      {"record word sum wrong", jx::Frame(jx::kAux, 6).Check88(jx::Check::WordSum, false).Picture("BMP ", data), sub(6),
       FSX_ERR_PICTURE_SUM},
      {"other tag, picture CRC wrong", pic("PNG ").PictureCrcWrong(), sub(0), FSX_ERR_PICTURE_SUM},
      {"no records: nothing to check", jx::Frame(jx::kAux, 6).Picture("JPEG", data).PictureCrcWrong(), sub(5)},
      {"records not led by 0x88: the picture CRC is checked",
       jx::Frame(jx::kAux, 6).Rec91().Picture("TEXT", data).PictureCrcWrong(), sub(4), FSX_ERR_PICTURE_SUM},
      {"a check record leading the payload",
       jx::Frame(jx::kAux, 6).Check88(jx::Check::Crc32).Picture("JPEG", data).PictureLeading88(jx::Check::Crc32),
       sub(5)},
      {"empty picture", jx::Frame(jx::kAux, 6).Check88(jx::Check::Crc32).Picture("TEXT", {}),
       [](const FSX_FrameInfo& f) {
         EXPECT_EQ(f.SubType, 4u);
         EXPECT_EQ(f.PayloadLength, 0u);
       }},
  };
  RunCases(cases);
}
