// The typefinders' recognition of the recorder formats from first bytes.
#include <gtest/gtest.h>

#include <string>

#include "gst/RecorderProbe.h"
#include "gst/tests/GstRig.h"
#include "support/JxmfWriter.h"
#include "support/StartCodeWriter.h"

namespace {

using fsxgst::RecorderFormat;
using fsxgst::RecorderProbe;
using fsxgsttest::Bytes;

RecorderFormat FormatOf(const Bytes& b, bool atEnd = true) {
  return RecorderProbe::Probe(b.data(), b.size(), atEnd).format;
}

TEST(RecorderProbe, NamesEachSampleFormatAndNoOther) {
  const struct {
    const char* sample;
    RecorderFormat format;
  } cases[] = {
      {"jxmf-clean.jxmf", RecorderFormat::Jxmf},         {"jxmf-damaged.jxmf", RecorderFormat::Jxmf},
      {"startcode-clean.sc", RecorderFormat::StartCode}, {"startcode-damaged.sc", RecorderFormat::StartCode},
      {"block-clean.blk", RecorderFormat::Block},        {"jxnk-clean.jxnk", RecorderFormat::Jxnk},
      {"avi-clean.avi", RecorderFormat::None},           {"ps-clean.mpg", RecorderFormat::None},
  };
  for (const auto& c : cases) {
    Bytes b = fsxgsttest::ReadFile(fsxgsttest::Sample(c.sample));
    ASSERT_FALSE(b.empty()) << c.sample;
    auto r = RecorderProbe::Probe(b.data(), b.size(), true);
    EXPECT_EQ(r.format, c.format) << c.sample;
    // Damaged samples break the chain sooner.
    if (c.format != RecorderFormat::None) {
      EXPECT_GE(r.frames, std::string(c.sample).find("damaged") == std::string::npos ? RecorderProbe::kSure : 2u)
          << c.sample;
    }
    // Only the formats' own bytes: the first 64 bytes are too few to chain.
    EXPECT_LT(RecorderProbe::Probe(b.data(), 64, false).frames, RecorderProbe::kSure) << c.sample;
  }
}

TEST(RecorderProbe, RefusesBrokenHeaders) {
  namespace jx = fsxtest::jxmf;
  Bytes good = jx::Join({jx::Frame(jx::kKey).Sequence(1).Payload(100).Build(),
                         jx::Frame(jx::kPredicted).Sequence(2).Payload(80).Build()});
  EXPECT_EQ(FormatOf(good), RecorderFormat::Jxmf);
  Bytes badSum = jx::Join({jx::Frame(jx::kKey).Sequence(1).BadHeaderSum().Payload(100).Build(),
                           jx::Frame(jx::kPredicted).Sequence(2).BadHeaderSum().Payload(80).Build()});
  EXPECT_EQ(FormatOf(badSum), RecorderFormat::None);
  // A frame length that points past the closing magic.
  Bytes moved = good;
  moved[12] += 4;
  moved[23] += 4;  // the header checksum stays right
  auto r = RecorderProbe::Probe(moved.data(), moved.size(), true);
  EXPECT_NE(r.offset, 0u);  // only the second frame holds together
  EXPECT_LE(r.frames, 1u);
  // Start codes alone, without lengths that chain, are not enough.
  Bytes codes;
  for (int i = 0; i < 50; ++i) codes.insert(codes.end(), {0x00, 0x00, 0x01, 0xFD, 1, 2, 3, 4});
  EXPECT_LE(RecorderProbe::Probe(codes.data(), codes.size(), false).frames, 1u);
  Bytes noise(8192);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 131 + (i >> 7));
  EXPECT_EQ(FormatOf(noise), RecorderFormat::None);
}

TEST(RecorderProbe, FindsTheFirstFrameBehindLeadingBytes) {
  fsxtest::StartCodeWriter w;
  w.Raw(Bytes(300, 0x55));
  for (int i = 0; i < 3; ++i) w.Key(0xFD, fsxtest::PayloadBytes(200, i));
  auto r = RecorderProbe::Probe(w.bytes().data(), w.size(), true);
  EXPECT_EQ(r.format, RecorderFormat::StartCode);
  EXPECT_EQ(r.offset, 300u);
}

}  // namespace
