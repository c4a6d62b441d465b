// The video header readers: bit reader, codec probe, H.264 sequence
// parameter sets, MPEG-4 Part 2 layer headers, intra slices and PES time
// stamps. Fixtures are built field by field with BitWriter.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "formats/BitReader.h"
#include "formats/VideoHeaders.h"
#include "support/BitWriter.h"

namespace {

using fsx::BitReader;
using fsxtest::BitWriter;
using fsxtest::Bytes;
using fsxtest::EscapeRbsp;

// Sizes are preset to this value so that a refused header can be shown to have left the outputs
// alone. 0xBEEF is 48879, far above the largest size expected here (8192), so it cannot pass for a
// parsed result.
constexpr uint16_t kUntouched = 0xBEEF;

// Joins the parts in order into a new buffer. The stream fixtures rely on this to put several
// units behind each other without any separator of their own.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// ---------------------------------------------------------------------------
// BitReader

TEST(BitReader, ReadsFieldsAsWrittenPlainAndRbsp) {
  // A random mix of fixed-width fields and Exp-Golomb codes (values up to
  // 2^32 - 2) read back exactly, also from the escaped form in RBSP mode.
  std::mt19937 rng(7);
  // The generator has a fixed seed, so a failing round fails again on the next run. Changing the
  // number or order of the rng() calls changes all the fields that follow.
  for (int round = 0; round < 50; ++round) {
    struct Field {
      // 0 is a fixed-width field, 1 an unsigned Exp-Golomb code, 2 a signed one. The width n
      // counts only for kind 0, and a signed value is kept as its 64-bit pattern and cast back
      // when compared.
      int kind;
      unsigned n;
      uint64_t value;
    };
    std::vector<Field> fields;
    BitWriter w;
    for (int i = 0; i < 40; ++i) {
      const int kind = rng() % 3;
      if (kind == 0) {
        const unsigned n = 1 + rng() % 32;
        // The mask is built in 64 bits because n can be 32: a 32-bit shift by 32 would be
        // undefined, while here it gives 0xFFFFFFFF.
        const uint64_t v = rng() & ((uint64_t{1} << n) - 1);
        w.u(n, v);
        fields.push_back({kind, n, v});
      } else if (kind == 1) {
        // z stands for the number of leading zeros, so short and long codes are equally likely. A
        // code with z zeros covers 2^z - 1 to 2^(z+1) - 2; with z = 3 that is 7 to 14. The value
        // 32 is out of reach for a code, so it is turned into the largest legal value, 2^32 - 2.
        const unsigned z = rng() % 33;
        uint64_t v = z == 32 ? 0xFFFFFFFEull : (((uint64_t{1} << z) - 1) + (rng() & ((uint64_t{1} << z) - 1)));
        // About a quarter of the codes become the one-bit code for 0, which moves the fields
        // behind them by a single bit and so varies their alignment.
        if (rng() % 4 == 0) v = 0;
        w.ue(v);
        fields.push_back({kind, 0, v});
      } else {
        // Gives -1000000 to 1000000. The cast comes before the subtraction so that the result can
        // go negative whatever the width of the generator's unsigned type.
        const int64_t v = int64_t(rng() % 2000001) - 1000000;
        w.se(v);
        fields.push_back({kind, 0, uint64_t(v)});
      }
    }
    // Without the closing 1 bit the last fields could end in zero bytes, and the reader would have
    // nothing fixed to find after the final field.
    w.rbspTrailing();
    const Bytes plain = w.data();
    const Bytes escaped = EscapeRbsp(plain);
    // The same fields are read from both forms, so a failure in only one of them points at the
    // escape handling rather than at the field decoding.
    for (bool rbsp : {false, true}) {
      const Bytes& in = rbsp ? escaped : plain;
      BitReader r(in.data(), in.size(), rbsp ? BitReader::Mode::Rbsp : BitReader::Mode::Plain);
      for (const Field& f : fields) {
        if (f.kind == 0) {
          ASSERT_EQ(r.Bits(f.n), f.value);
        } else if (f.kind == 1) {
          ASSERT_EQ(r.Ue(), f.value);
        } else {
          ASSERT_EQ(r.Se(), int64_t(f.value));
        }
      }
      EXPECT_TRUE(r.Bit());  // the trailing 1
      EXPECT_TRUE(r.ok());
      r.Align();
      // The byte position counts bytes of the input buffer. In RBSP mode that includes the dropped
      // escape bytes, which is why it is compared with the length of the escaped form.
      EXPECT_EQ(r.BytePosition(), in.size());
      EXPECT_TRUE(r.ok());
    }
  }
}

// Both readings of one code word are checked. The unsigned value is the bits from the first 1 on,
// minus 1; an odd value k maps to (k + 1) / 2 and an even one to -k / 2. For 00101 that is 5 - 1 =
// 4, and signed -2.
TEST(BitReader, ExpGolombCodeWords) {
  struct Case {
    const char* bits;
    uint32_t ue;
    int32_t se;
  };
  // The last row is the longest legal code: 31 zeros, the 1 and 31 more bits, 63 in all. Its value
  // 2^32 - 2 is even, so the signed reading is -(2^31 - 1), one above INT32_MIN.
  const Case cases[] = {
      {"1", 0, 0},
      {"010", 1, 1},
      {"011", 2, -1},
      {"00100", 3, 2},
      {"00101", 4, -2},
      {"0001000", 7, 4},
      {"0001001", 8, -4},
      {"000010000", 15, 8},
      {"00000000000000001"
       "0000000000000000",
       65535, 32768},
      {"0000000000000000000000000000000"
       "1"
       "1111111111111111111111111111111",
       0xFFFFFFFEu, INT32_MIN + 1},
  };
  for (const Case& c : cases) {
    BitWriter w;
    // The word is written bit by bit from the table and not with ue(), so that a mistake shared by
    // the writer and the reader cannot cancel out.
    for (const char* p = c.bits; *p; ++p) w.u(1, *p == '1');
    w.u(8, 0xA5);  // a byte after the code
    BitReader a(w.data().data(), w.data().size());
    EXPECT_EQ(a.Ue(), c.ue) << c.bits;
    // The length check and the 0xA5 read after it catch a decoder that returns the right value but
    // takes one bit too many or too few.
    EXPECT_EQ(a.BitsConsumed(), std::string(c.bits).size()) << c.bits;
    EXPECT_EQ(a.Bits(8), 0xA5u) << c.bits;
    // A second reader starts again at bit 0, since the first one has already moved past the code.
    BitReader b(w.data().data(), w.data().size());
    EXPECT_EQ(b.Se(), c.se) << c.bits;
    EXPECT_TRUE(a.ok() && b.ok());
  }
}

// Skip is compared with a second reader that makes the same move one Bit() at a time. The farthest
// case, 7 + 79 bits and a 16-bit peek, needs 102 of the 128 bits, so running out of data plays no
// part.
TEST(BitReader, SkipsLandExactly) {
  Bytes data(16);
  // Neighbouring bytes differ (11, 48, 85, ...), so a landing place that is wrong by whole bytes
  // shows up in the values read.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 37 + 11);
  for (unsigned start : {0u, 1u, 3u, 7u}) {
    // The lengths lie on both sides of a byte, fill whole bytes, and reach beyond 64 bits, so a
    // skip cannot be served from one machine word in all cases.
    for (unsigned n : {1u, 7u, 8u, 9u, 32u, 40u, 48u, 79u}) {
      BitReader skipper(data.data(), data.size());
      BitReader stepper(data.data(), data.size());
      skipper.Skip(start);
      for (unsigned i = 0; i < start; ++i) stepper.Bit();
      skipper.Skip(n);
      for (unsigned i = 0; i < n; ++i) stepper.Bit();
      EXPECT_EQ(skipper.BitsConsumed(), start + n);
      // The peek must leave the position alone, because the 9-bit read on the next line starts
      // from the same place in both readers.
      EXPECT_EQ(skipper.Peek(16), stepper.Peek(16)) << start << "+" << n;
      EXPECT_EQ(skipper.Bits(9), stepper.Bits(9));
    }
  }
  BitReader r(data.data(), data.size());
  r.Skip(3);
  // From bit 3 the next byte boundary is bit 8, which is why the later 8-bit read yields data[1].
  r.Align();
  EXPECT_EQ(r.BitsConsumed(), 8u);
  r.Align();  // already aligned: stays
  EXPECT_EQ(r.BitsConsumed(), 8u);
  // Two equal peeks in a row show that peeking does not consume; the read of data[1] below
  // confirms it.
  EXPECT_EQ(r.Peek(32), r.Peek(32));
  EXPECT_EQ(r.Bits(8), data[1]);
}

// A read that runs over the end still returns a value of the full width, with zeros for the
// missing bits, and the failure then sticks. Callers can therefore read a run of fields and test
// ok() once afterwards.
TEST(BitReader, PastTheEndReadsZeroAndStaysFailed) {
  const uint8_t data[2] = {0xFF, 0xFF};
  BitReader r(data, 2);
  EXPECT_EQ(r.Bits(12), 0xFFFu);
  EXPECT_TRUE(r.ok());
  // Bits 12 to 15 are ones and form the upper half of the result, giving 1111 0000. Real bits keep
  // their place instead of being moved down.
  EXPECT_EQ(r.Bits(8), 0xF0u);  // 4 real bits, 4 past the end
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(r.Overread());
  EXPECT_EQ(r.Bits(32), 0u);
  EXPECT_FALSE(r.ok());

  BitReader skip(data, 2);
  // Adding this n to a position would wrap round in 64 bits and could look like a small offset, so
  // the reader must treat it as running past the end.
  skip.Skip(UINT64_MAX);  // any n: no walk past the end
  EXPECT_FALSE(skip.ok());
  // UINT32_MAX is the failure value of Ue(). It cannot be mistaken for a decoded code, whose
  // largest value is 2^32 - 2.
  EXPECT_EQ(skip.Ue(), UINT32_MAX);

  BitReader peek(data, 2);
  EXPECT_EQ(peek.Peek(32), 0xFFFF0000u);
  EXPECT_TRUE(peek.ok());  // a peek does not fail the reader

  // A null pointer counts as an empty buffer whatever length comes with it, so the length of 5
  // must not lead to a read.
  BitReader empty(nullptr, 5);
  EXPECT_EQ(empty.Bits(3), 0u);
  EXPECT_FALSE(empty.ok());

  // 32 leading zeros cannot be a code: the reader fails even inside the buffer.
  const uint8_t zeros[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  BitReader z(zeros, 8);
  EXPECT_EQ(z.Ue(), UINT32_MAX);
  EXPECT_FALSE(z.ok());
  // The two states are separate: ok() turns false for a bad code as well, while Overread() reports
  // only running out of data. Here 32 of the 64 bits are still unread after the zeros.
  EXPECT_FALSE(z.Overread());
}

TEST(BitReader, RbspDropsEmulationPreventionBytes) {
  struct Case {
    Bytes in;
    Bytes out;
  };
  // The zero count starts afresh after a dropped byte. In the second row 00 00 03 00 00 03 02,
  // both 03 bytes go, because each has its own two zeros in front.
  const Case cases[] = {
      {{0x00, 0x00, 0x03, 0x01}, {0x00, 0x00, 0x01}},
      {{0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x02}, {0x00, 0x00, 0x00, 0x00, 0x02}},
      {{0x00, 0x00, 0x03, 0x03}, {0x00, 0x00, 0x03}},        // only the first 03 is an escape
      {{0x00, 0x03, 0x00, 0x03}, {0x00, 0x03, 0x00, 0x03}},  // one zero: no escape
      {{0x00, 0x00, 0x00, 0x03, 0x01}, {0x00, 0x00, 0x00, 0x01}},
      {{0x05, 0x00, 0x00, 0x03}, {0x05, 0x00, 0x00}},  // a final 00 00 03
      {{0x03, 0x00, 0x00}, {0x03, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    BitReader r(c.in.data(), c.in.size(), BitReader::Mode::Rbsp);
    Bytes got;
    while (!r.AtEnd()) got.push_back(uint8_t(r.Bits(8)));
    // The loop above must stop by AtEnd() alone. In the row 05 00 00 03 only an escape is left
    // after three bytes; if AtEnd() were still false there, one more read would add a zero and
    // fail the reader.
    EXPECT_EQ(got, c.out);
    EXPECT_TRUE(r.ok());
    // The position must also step over a final escape: for 05 00 00 03 it is 4, though only 3
    // bytes were delivered.
    EXPECT_EQ(r.BytePosition(), c.in.size());
    BitReader plain(c.in.data(), c.in.size());
    EXPECT_EQ(plain.Bits(16), uint32_t(c.in[0]) << 8 | c.in[1]);
  }
  // Across a field: 0x0000 then an escape in the middle of a 24-bit read.
  const uint8_t split[] = {0xF0, 0x00, 0x00, 0x03, 0x0F};
  BitReader r(split, sizeof split, BitReader::Mode::Rbsp);
  EXPECT_EQ(r.Bits(4), 0xFu);
  // Takes the low half of 0xF0, both zero bytes and 0x0F, with the 03 between them left out. Had
  // it stayed in, the result would be 0x0000003.
  EXPECT_EQ(r.Bits(28), 0x000000Fu);
  // BitsConsumed() counts delivered bits, so 5 input bytes with one escape give 32. BytePosition()
  // differs in this, as it counts input bytes.
  EXPECT_EQ(r.BitsConsumed(), 32u);
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(r.AtEnd());
}

// ---------------------------------------------------------------------------
// Codec probe

TEST(ProbeVideoCodec, FirstQualifyingStartCodeDecides) {
  // The expected result is 0 for MPEG-4 Part 2, 1 for H.264 and -1 when no start code decides.
  struct Case {
    const char* name;
    Bytes in;
    int expect;
  };
  // In these rows code 0xB6 means MPEG-4, and a code whose low five bits are 1 or 7 means H.264;
  // others are passed over. So 0x20 is skipped but 0x21 is not (0x21 & 0x1F = 1), and 0x65 and
  // 0x68 give 5 and 8 and do not decide. A code with no byte behind it does not count either.
  const Case cases[] = {
      {"short", {0x00, 0x00, 0x01, 0xB6}, -1},
      {"vop", {0x00, 0x00, 0x01, 0xB6, 0x10}, 0},
      {"vop as the last four bytes", {0x11, 0x00, 0x00, 0x01, 0xB6}, -1},
      {"layer 0 then vop", {0x00, 0x00, 0x01, 0x20, 0x08, 0x00, 0x00, 0x01, 0xB6, 0x55}, 0},
      {"vos, vo, vol then vop",
       {0, 0, 1, 0xB0, 1, 0, 0, 1, 0xB5, 9, 0, 0, 1, 0x00, 0, 0, 1, 0x20, 8, 0, 0, 1, 0xB6, 0},
       0},
      {"layer 1 reads as a non-IDR slice", {0x00, 0x00, 0x01, 0x21, 0x08, 0x00, 0x00, 0x01, 0xB6, 0x00}, 1},
      {"video object 1", {0x00, 0x00, 0x01, 0x01, 0x08}, 1},
      {"sps", {0x00, 0x00, 0x00, 0x01, 0x67, 0x42}, 1},
      {"non-IDR slice", {0x00, 0x00, 0x01, 0x41, 0x9A}, 1},
      {"idr alone", {0x00, 0x00, 0x01, 0x65, 0x88, 0x84, 0x00}, -1},
      {"idr then slice", {0x00, 0x00, 0x01, 0x65, 0x88, 0x00, 0x00, 0x01, 0x41, 0x9A}, 1},
      {"pps then sps", {0x00, 0x00, 0x01, 0x68, 0xCE, 0x00, 0x00, 0x01, 0x27, 0x4D}, 1},
      {"garbage first", {0x12, 0x00, 0x34, 0x00, 0x00, 0x01, 0x67, 0x64}, 1},
      {"no start code", {0x00, 0x00, 0x02, 0xB6, 0x00, 0x01, 0x67, 0x00}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(fsx::ProbeVideoCodec(c.in.data(), c.in.size()), c.expect) << c.name;
  EXPECT_EQ(fsx::ProbeVideoCodec(nullptr, 100), -1);
}

// ---------------------------------------------------------------------------
// H.264 sequence parameter sets

struct Sps {
  // The defaults describe a small valid stream: (19 + 1) * 16 = 320 by (14 + 1) * 16 = 240, with
  // no cropping and no VUI. Each test case changes only what it is about.
  uint32_t profile = 66;
  uint32_t level = 40;
  uint32_t chroma = 1;  // written for the high profiles only
  bool separatePlanes = false;
  // Stored as bit depth minus 8, so 2 means 10 bits and 7 means 15.
  uint32_t bitDepthLuma = 0, bitDepthChroma = 0;
  bool scaling = false;  // a matrix with some lists present, one cut short
  // Used with both signs in turn by the writer. 127 is the largest step that the case table
  // expects to be accepted; 200 is there to be refused.
  int64_t scalingDelta = 5;
  uint32_t spsId = 0;
  uint32_t log2MaxFrameNumMinus4 = 0;
  uint32_t pocType = 0;
  uint32_t pocCycle = 3;  // offsets of pic_order_cnt_type 1
  uint64_t widthMbsMinus1 = 19, heightMapUnitsMinus1 = 14;
  bool frameMbsOnly = true, mbaff = false;
  bool crop = false;
  // In crop units, not pixels. How many pixels a unit covers depends on the chroma format and on
  // frameMbsOnly.
  uint64_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
  bool vui = false, vuiAll = false;  // vuiAll: every optional VUI part
  uint32_t numUnitsInTick = 1, timeScale = 50;
  uint32_t cpbCntMinus1 = 1;
};

// The RBSP of an SPS, written field by field.
Bytes SpsRbsp(const Sps& s) {
  // The order and the conditions below must match the H.264 syntax exactly. Nothing in the bits
  // marks where a field begins, so one field too many or too few shifts everything behind it, the
  // picture size included.
  BitWriter w;
  w.u(8, s.profile);  // profile_idc
  w.u(8, 0);          // constraint_set flags, reserved_zero_2bits
  w.u(8, s.level);    // level_idc
  w.ue(s.spsId);      // seq_parameter_set_id
  // Profile 44 lies below 100 but carries the same extra fields. For other profiles, such as 66
  // and 77, the chroma, depth and scaling members of the struct have no effect on the output.
  if (s.profile >= 100 || s.profile == 44) {
    w.ue(s.chroma);                               // chroma_format_idc
    if (s.chroma == 3) w.flag(s.separatePlanes);  // separate_colour_plane_flag
    w.ue(s.bitDepthLuma);                         // bit_depth_luma_minus8
    w.ue(s.bitDepthChroma);                       // bit_depth_chroma_minus8
    w.flag(false);                                // qpprime_y_zero_transform_bypass_flag
    w.flag(s.scaling);                            // seq_scaling_matrix_present_flag
    if (s.scaling) {
      // 4:4:4 has four more 8x8 lists than the other formats. A reader that counts 8 lists there
      // would take the remaining flags and deltas for later fields.
      const unsigned lists = s.chroma != 3 ? 8 : 12;
      for (unsigned i = 0; i < lists; ++i) {
        // Lists 1, 4, 7 and 10 are left out, so that present and absent lists alternate within one
        // header.
        const bool present = i % 3 != 1;
        w.flag(present);  // seq_scaling_list_present_flag[i]
        if (!present) continue;
        const unsigned size = i < 6 ? 16 : 64;
        if (i == 0) {
          // The scale starts at 8, so -8 brings it to 0 at the first entry. This selects the
          // default list and ends the coding after one delta instead of 16.
          w.se(-8);  // delta_scale to 0: the default list, cut short
          continue;
        }
        int last = 8;
        for (unsigned j = 0; j < size; ++j) {
          // The steps pull in opposite directions and gain 1 per pair. With a delta of 5 the scale
          // runs 8, 4, 9, 5, 10, ...; with 127 it runs 8, 138, 9, 139, 10, ... Neither reaches 0,
          // so all 16 or 64 deltas are written.
          const int64_t delta = j % 2 ? s.scalingDelta : -s.scalingDelta + 1;
          w.se(delta);  // delta_scale
          // The 256 is added because % keeps the sign in C++: 8 - 126 = -118 has to become 138.
          last = int((last + delta + 256) % 256);
          // Once the scale is 0 the rest of the list is not coded, so a further delta would be
          // read as the next list's flag.
          if (last == 0) break;
        }
      }
    }
  }
  // The value is 4 less than the field width. 12, for 16 bits, is the largest that the case table
  // accepts, and 13 is refused.
  w.ue(s.log2MaxFrameNumMinus4);  // log2_max_frame_num_minus4
  w.ue(s.pocType);                // pic_order_cnt_type
  // Type 2 has no fields of its own. Types 3 and 7 write none here either, so the reader has to
  // refuse them by their number.
  if (s.pocType == 0) {
    w.ue(2);  // log2_max_pic_order_cnt_lsb_minus4
  } else if (s.pocType == 1) {
    w.flag(false);                                                             // delta_pic_order_always_zero_flag
    w.se(-3);                                                                  // offset_for_non_ref_pic
    // A long signed code: 70000 maps to 139999, which takes 17 leading zeros and 35 bits in all,
    // more than one 32-bit read can hold.
    w.se(70000);                                                               // offset_for_top_to_bottom_field
    w.ue(s.pocCycle);                                                          // num_ref_frames_in_pic_order_cnt_cycle
    // The offsets run -1500, -500, 500, ..., so both signs occur with the default cycle of 3. With
    // a cycle of 0 nothing is written.
    for (uint32_t i = 0; i < s.pocCycle; ++i) w.se(int64_t(i) * 1000 - 1500);  // offset_for_ref_frame
  }
  w.ue(4);                               // max_num_ref_frames
  w.flag(false);                         // gaps_in_frame_num_value_allowed_flag
  w.ue(s.widthMbsMinus1);                // pic_width_in_mbs_minus1
  w.ue(s.heightMapUnitsMinus1);          // pic_height_in_map_units_minus1
  w.flag(s.frameMbsOnly);                // frame_mbs_only_flag
  // The flag exists only for streams that may hold fields, so with frameMbsOnly set the mbaff
  // member is ignored.
  if (!s.frameMbsOnly) w.flag(s.mbaff);  // mb_adaptive_frame_field_flag
  w.flag(true);                          // direct_8x8_inference_flag
  w.flag(s.crop);                        // frame_cropping_flag
  if (s.crop) {
    w.ue(s.cropLeft);    // frame_crop_left_offset
    w.ue(s.cropRight);   // frame_crop_right_offset
    w.ue(s.cropTop);     // frame_crop_top_offset
    w.ue(s.cropBottom);  // frame_crop_bottom_offset
  }
  w.flag(s.vui);  // vui_parameters_present_flag
  if (s.vui) {
    // One switch drives all the optional parts. The timing fields further down are written in
    // either case, so a VUI without vuiAll still holds something to parse.
    const bool all = s.vuiAll;
    w.flag(all);  // aspect_ratio_info_present_flag
    if (all) {
      // The value 255 announces an explicit ratio and is what makes the two 16-bit fields follow.
      // With another value they would have to be left out.
      w.u(8, 255);            // aspect_ratio_idc: extended SAR
      w.u(16, 64).u(16, 45);  // sar_width, sar_height
    }
    w.flag(all);            // overscan_info_present_flag
    if (all) w.flag(true);  // overscan_appropriate_flag
    w.flag(all);            // video_signal_type_present_flag
    if (all) {
      w.u(3, 5).flag(false);      // video_format, video_full_range_flag
      w.flag(true);               // colour_description_present_flag
      w.u(8, 1).u(8, 1).u(8, 1);  // colour_primaries, transfer, matrix
    }
    w.flag(all);                // chroma_loc_info_present_flag
    if (all) w.ue(1).ue(1);     // chroma_sample_loc_type top, bottom
    w.flag(true);               // timing_info_present_flag
    // Small values in these two 32-bit fields give runs of zero bytes, which is what brings escape
    // bytes into the NAL unit after the size fields.
    w.u(32, s.numUnitsInTick);  // num_units_in_tick
    w.u(32, s.timeScale);       // time_scale
    w.flag(true);               // fixed_frame_rate_flag
    // The NAL and the VCL parameters share one layout, so the same block is written twice with the
    // same contents.
    for (int hrd = 0; hrd < 2; ++hrd) {
      w.flag(all);  // nal_ / vcl_hrd_parameters_present_flag
      if (!all) continue;
      w.ue(s.cpbCntMinus1);  // cpb_cnt_minus1
      w.u(4, 2).u(4, 3);     // bit_rate_scale, cpb_size_scale
      // The count is stored minus 1, hence the <=. The cap of 40 lies above the 33 entries that
      // the case table needs and keeps a huge count from producing a huge fixture.
      for (uint32_t i = 0; i <= s.cpbCntMinus1 && i < 40; ++i) {
        w.ue(30000 + i);  // bit_rate_value_minus1
        w.ue(120000);     // cpb_size_value_minus1
        w.flag(i == 0);   // cbr_flag
      }
      w.u(5, 23).u(5, 23).u(5, 23).u(5, 24);  // the four delay lengths
    }
    // This flag is present only if at least one of the two HRD blocks is. Both depend on the same
    // switch here, so testing that switch is enough.
    if (all) w.flag(false);  // low_delay_hrd_flag
    w.flag(false);           // pic_struct_present_flag
    w.flag(all);             // bitstream_restriction_flag
    if (all) {
      w.flag(true);                 // motion_vectors_over_pic_boundaries_flag
      w.ue(2).ue(1).ue(16).ue(16);  // max bytes/bits denominators, mv lengths
      w.ue(2).ue(4);                // max_num_reorder_frames, max_dec_frame_buffering
    }
  }
  w.rbspTrailing();
  return w.data();
}

// The SPS NAL unit with its start code, as it stands in a stream.
Bytes SpsNal(const Sps& s) { return Concat({{0x00, 0x00, 0x01, 0x67}, EscapeRbsp(SpsRbsp(s))}); }

// rc is the return value of the parser; w and h are the outputs as it left them.
struct SpsResult {
  int rc;
  uint16_t w, h;
};
// The length is passed apart from the buffer so that callers can offer a shortened header without
// copying it; n must not exceed b.size(). rc starts at 0, which is neither of the values the tests
// expect (1 and -1).
SpsResult RunSps(const Bytes& b, size_t n) {
  SpsResult r{0, kUntouched, kUntouched};
  r.rc = fsx::ParseH264Sps(b.data(), n, &r.w, &r.h);
  return r;
}

// For a refused case w and h hold kUntouched, so the same comparison covers both outcomes.
struct SpsCase {
  const char* name;
  Sps sps;
  int rc;
  uint16_t w, h;
};

// Works on its own copy and returns it, which allows a one-expression table entry. The edit is a
// plain function pointer, so the lambdas passed in cannot capture anything.
Sps With(Sps s, void (*edit)(Sps&)) {
  edit(s);
  return s;
}

// Shared by the size test and the truncation test, so a new row is also cut at each of its bytes.
// The expected size is the macroblock count times 16, doubled in height for interlaced streams,
// less the crop offsets times their unit.
const SpsCase kSpsCases[] = {
    {"baseline 320x240", Sps{}, 1, 320, 240},
    {"main 1280x720",
     With({},
          [](Sps& s) {
            s.profile = 77;
            s.widthMbsMinus1 = 79;
            s.heightMapUnitsMinus1 = 44;
          }),
     1, 1280, 720},
    {"high 1920x1080 crop bottom 4",
     With({},
          [](Sps& s) {
            s.profile = 100;
            s.widthMbsMinus1 = 119;
            s.heightMapUnitsMinus1 = 67;
            s.crop = true;
            // 68 rows of macroblocks make 1088 lines. In 4:2:0 a vertical unit is 2 lines, so 4
            // units take off 8 and leave 1080.
            s.cropBottom = 4;
          }),
     1, 1920, 1080},
    {"high with scaling lists",
     With({},
          [](Sps& s) {
            s.profile = 100;
            s.scaling = true;
            s.widthMbsMinus1 = 119;
            s.heightMapUnitsMinus1 = 67;
            s.crop = true;
            s.cropBottom = 4;
          }),
     1, 1920, 1080},
    {"high, scaling lists of large deltas",
     With({},
          [](Sps& s) {
            s.profile = 100;
            s.scaling = true;
            // The steps become -126 and +127, close to the limits of -128 and 127, and the running
            // scale has to wrap modulo 256.
            s.scalingDelta = 127;
            s.widthMbsMinus1 = 43;
            s.heightMapUnitsMinus1 = 35;
          }),
     1, 704, 576},
    {"high 4:2:0 crop all sides",
     With({},
          [](Sps& s) {
            s.profile = 100;
            s.crop = true;
            // Units are 2 by 2 pixels: (1 + 2) * 2 = 6 columns go from 320 and (3 + 4) * 2 = 14
            // lines from 240.
            s.cropLeft = 1;
            s.cropRight = 2;
            s.cropTop = 3;
            s.cropBottom = 4;
          }),
     1, 314, 226},
    {"high 4:2:2 crop",
     With({},
          [](Sps& s) {
            s.profile = 122;
            s.chroma = 2;
            s.bitDepthLuma = 2;
            s.bitDepthChroma = 2;
            s.widthMbsMinus1 = 44;
            s.heightMapUnitsMinus1 = 35;
            s.crop = true;
            // 4:2:2 halves the chroma only horizontally, so units are 2 columns by 1 line: 720 - 4
            // * 2 = 712 and 576 - 4 * 1 = 572.
            s.cropLeft = 2;
            s.cropRight = 2;
            s.cropTop = 1;
            s.cropBottom = 3;
          }),
     1, 712, 572},
    {"high 4:4:4 crop",
     With({},
          [](Sps& s) {
            s.profile = 244;
            s.chroma = 3;
            s.crop = true;
            // With full chroma resolution a unit is a single pixel, which makes odd sizes
            // possible: 320 - 3 = 317 and 240 - 5 = 235.
            s.cropRight = 3;
            s.cropBottom = 5;
          }),
     1, 317, 235},
    {"high 4:4:4 separate planes, scaling lists",
     With({},
          [](Sps& s) {
            s.profile = 244;
            s.chroma = 3;
            // Adds one flag directly after the chroma format. The planes are then coded separately
            // and the crop unit is a single pixel, while the number of scaling lists stays at 12.
            s.separatePlanes = true;
            s.scaling = true;
            s.crop = true;
            s.cropLeft = 1;
            s.cropTop = 1;
          }),
     1, 319, 239},
    {"cavlc 4:4:4 intra profile",
     With({},
          [](Sps& s) {
            // If the reader tested only for profiles from 100 up, it would take the chroma format
            // for a later field and get a wrong size.
            s.profile = 44;
            s.chroma = 3;
            s.crop = true;
            s.cropRight = 1;
            s.cropBottom = 1;
          }),
     1, 319, 239},
    {"monochrome crop",
     With({},
          [](Sps& s) {
            s.profile = 100;
            // Without chroma there is no subsampling to respect, so crop units are single pixels,
            // as in 4:4:4.
            s.chroma = 0;
            s.crop = true;
            s.cropRight = 3;
            s.cropBottom = 1;
          }),
     1, 317, 239},
    {"interlaced 1080: frame height, field crop units",
     With({},
          [](Sps& s) {
            s.profile = 100;
            s.widthMbsMinus1 = 119;
            // Map units cover two macroblock rows when fields are allowed: 34 * 2 * 16 = 1088
            // lines. The vertical crop unit doubles too, to 4 lines, so an offset of 2 takes off
            // 8.
            s.heightMapUnitsMinus1 = 33;
            s.frameMbsOnly = false;
            s.mbaff = true;
            s.crop = true;
            s.cropBottom = 2;
          }),
     1, 1920, 1080},
    {"interlaced 576 main",
     With({},
          [](Sps& s) {
            s.profile = 77;
            s.widthMbsMinus1 = 44;
            s.heightMapUnitsMinus1 = 17;
            // Gives 18 * 2 * 16 = 576 lines. Leaving out the doubling would report the height of
            // one field, 288.
            s.frameMbsOnly = false;
          }),
     1, 720, 576},
    {"interlaced 4:2:2 crop",
     With({},
          [](Sps& s) {
            s.profile = 122;
            s.chroma = 2;
            s.widthMbsMinus1 = 44;
            s.heightMapUnitsMinus1 = 17;
            s.frameMbsOnly = false;
            s.crop = true;
            // The vertical unit is 1 line for 4:2:2, doubled for fields to 2. The two offsets
            // together remove 4 of the 576 lines.
            s.cropTop = 1;
            s.cropBottom = 1;
          }),
     1, 720, 572},
    {"poc type 1", With({}, [](Sps& s) { s.pocType = 1; }), 1, 320, 240},
    {"poc type 1, no cycle",
     With({},
          [](Sps& s) {
            s.pocType = 1;
            s.pocCycle = 0;
          }),
     1, 320, 240},
    {"poc type 2", With({}, [](Sps& s) { s.pocType = 2; }), 1, 320, 240},
    {"vui timing", With({}, [](Sps& s) { s.vui = true; }), 1, 320, 240},
    {"vui everything, hrd",
     With({},
          [](Sps& s) {
            s.profile = 100;
            s.vui = true;
            s.vuiAll = true;
            s.widthMbsMinus1 = 119;
            s.heightMapUnitsMinus1 = 67;
            s.crop = true;
            s.cropBottom = 4;
          }),
     1, 1920, 1080},
    {"vui with 32 cpbs",
     With({},
          [](Sps& s) {
            s.vui = true;
            s.vuiAll = true;
            // 32 entries is the most that H.264 permits. The row with 33 has the same layout and
            // differs only in passing that limit.
            s.cpbCntMinus1 = 31;
          }),
     1, 320, 240},
    {"largest frame any level allows",
     With({},
          [](Sps& s) {
            s.profile = 100;
            // 512 * 272 = 139264 macroblocks is the limit itself and must still be accepted.
            s.widthMbsMinus1 = 511;
            s.heightMapUnitsMinus1 = 271;
          }),
     1, 8192, 4352},
    {"frame_num and poc lsb of 16 bits", With({}, [](Sps& s) { s.log2MaxFrameNumMinus4 = 12; }), 1, 320, 240},

    // Out of range: no size.
    {"poc type 3", With({}, [](Sps& s) { s.pocType = 3; }), -1, kUntouched, kUntouched},
    {"poc type 7", With({}, [](Sps& s) { s.pocType = 7; }), -1, kUntouched, kUntouched},
    {"more macroblocks than any level",
     With({},
          [](Sps& s) {
            s.profile = 100;
            // One column more gives 513 * 272 = 139536 macroblocks. The width of 8208 would still
            // fit the 16-bit output, so only the macroblock count can cause the refusal.
            s.widthMbsMinus1 = 512;
            s.heightMapUnitsMinus1 = 271;
          }),
     -1, kUntouched, kUntouched},
    {"width beyond 16 bits",
     With({},
          [](Sps& s) {
            // 4096 * 16 = 65536 would be stored as 0 in 16 bits. With a single row the macroblock
            // count stays small, so the width has to be checked by itself.
            s.widthMbsMinus1 = 4095;
            s.heightMapUnitsMinus1 = 0;
          }),
     -1, kUntouched, kUntouched},
    {"huge width code", With({}, [](Sps& s) { s.widthMbsMinus1 = 0xFFFFFFFEu; }), -1, kUntouched, kUntouched},
    {"crop the whole width",
     With({},
          [](Sps& s) {
            s.crop = true;
            // (80 + 80) * 2 = 320 leaves a width of 0, which must count as an error and not as an
            // empty picture.
            s.cropLeft = 80;
            s.cropRight = 80;
          }),
     -1, kUntouched, kUntouched},
    {"crop beyond the height",
     With({},
          [](Sps& s) {
            s.crop = true;
            // Doubled in 32 bits this wraps to 0xFFFFFFFC, and 240 minus that wraps again to 244,
            // a plausible height. The comparison therefore needs wider arithmetic or a check
            // before it.
            s.cropTop = 0xFFFFFFFEu;
          }),
     -1, kUntouched, kUntouched},
    {"chroma_format_idc 4",
     With({},
          [](Sps& s) {
            s.profile = 100;
            s.chroma = 4;
          }),
     -1, kUntouched, kUntouched},
    {"bit depth 15",
     With({},
          [](Sps& s) {
            s.profile = 110;
            // 7 + 8 = 15 bits, one more than the format's highest depth of 14.
            s.bitDepthLuma = 7;
          }),
     -1, kUntouched, kUntouched},
    {"scaling delta out of range",
     With({},
          [](Sps& s) {
            s.profile = 100;
            s.scaling = true;
            // List 2 is the first with these deltas and begins with -199, already below the
            // allowed -128.
            s.scalingDelta = 200;
          }),
     -1, kUntouched, kUntouched},
    {"seq_parameter_set_id 32", With({}, [](Sps& s) { s.spsId = 32; }), -1, kUntouched, kUntouched},
    {"log2_max_frame_num 17", With({}, [](Sps& s) { s.log2MaxFrameNumMinus4 = 13; }), -1, kUntouched, kUntouched},
    {"poc cycle of 256",
     With({},
          [](Sps& s) {
            s.pocType = 1;
            // The syntax permits up to 255 offsets. All 256 are really in the fixture, so the
            // refusal is not due to missing data.
            s.pocCycle = 256;
          }),
     -1, kUntouched, kUntouched},
    {"33 cpbs",
     With({},
          [](Sps& s) {
            s.vui = true;
            s.vuiAll = true;
            s.cpbCntMinus1 = 32;
          }),
     -1, kUntouched, kUntouched},
};

TEST(ParseH264Sps, SizesOfTheCaseTable) {
  for (const SpsCase& c : kSpsCases) {
    const Bytes nal = SpsNal(c.sps);
    const SpsResult r = RunSps(nal, nal.size());
    EXPECT_EQ(r.rc, c.rc) << c.name;
    EXPECT_EQ(r.w, c.w) << c.name;
    EXPECT_EQ(r.h, c.h) << c.name;
  }
}

// A size may be reported only after the whole header has been read. In many rows the size fields
// are complete well before the end, yet each shorter prefix must be refused with the outputs
// untouched, whether the cut falls in the VUI or just before the stop bit.
TEST(ParseH264Sps, TruncatedAtEveryByteGivesNoSize) {
  for (const SpsCase& c : kSpsCases) {
    const Bytes nal = SpsNal(c.sps);
    for (size_t n = 0; n < nal.size(); ++n) {
      const SpsResult r = RunSps(nal, n);
      ASSERT_EQ(r.rc, -1) << c.name << " cut at " << n;
      ASSERT_EQ(r.w, kUntouched) << c.name << " cut at " << n;
      ASSERT_EQ(r.h, kUntouched) << c.name << " cut at " << n;
    }
    // Cut the same way but followed by the next NAL unit: the SPS still
    // ends at the start code.
    const Bytes pps = {0x00, 0x00, 0x00, 0x01, 0x68, 0xEE, 0x3C, 0x80};
    // Starts at 5 so that the start code, the NAL header and a first payload byte are in place.
    // Without the stop at the next start code, the parser could fill the missing fields from the
    // PPS bytes and report a size.
    for (size_t n = 5; n < nal.size(); ++n) {
      Bytes cut(nal.begin(), nal.begin() + n);
      cut.insert(cut.end(), pps.begin(), pps.end());
      ASSERT_EQ(RunSps(cut, cut.size()).rc, -1) << c.name << " cut at " << n;
    }
  }
}

TEST(ParseH264Sps, ReadsThroughEmulationPreventionBytes) {
  // Values with long zero runs put 00 00 03 escapes inside the NAL unit,
  // before and after the size fields.
  Sps s;
  s.profile = 100;
  s.pocType = 1;
  s.pocCycle = 2;
  s.widthMbsMinus1 = 119;
  s.heightMapUnitsMinus1 = 67;
  s.crop = true;
  s.cropBottom = 4;
  s.vui = true;
  s.numUnitsInTick = 1;
  s.timeScale = 0x00000032;
  Bytes nal = SpsNal(s);
  const Bytes rbsp = SpsRbsp(s);
  // The 4 covers the start code and the NAL header, which SpsNal puts in front. Anything beyond it
  // is escape bytes, and without them the test would prove nothing.
  ASSERT_GT(nal.size(), rbsp.size() + 4) << "the fixture holds escapes";
  SpsResult r = RunSps(nal, nal.size());
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.w, 1920);
  EXPECT_EQ(r.h, 1080);

  // An escape right after the first two bytes (profile_idc 0, constraint
  // flags 0, level_idc 0): without its removal every field moves by 8 bits.
  Sps e;
  e.profile = 0;
  e.level = 0;
  e.widthMbsMinus1 = 39;
  e.heightMapUnitsMinus1 = 29;
  nal = SpsNal(e);
  // Offset 6 follows the 4 leading bytes and two zero bytes of payload. The zero level_idc behind
  // them is what forces the escape.
  ASSERT_EQ(nal[6], 0x03);
  r = RunSps(nal, nal.size());
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.w, 640);
  EXPECT_EQ(r.h, 480);
}

// The reported height belongs to the frame, (17 + 1) * 2 * 16 = 576, also when the slices behind
// the SPS are coded as single fields of 288 lines.
TEST(ParseH264Sps, InterlacedFrameHeightWhateverSlicesFollow) {
  Sps s;
  s.profile = 77;
  s.widthMbsMinus1 = 44;
  s.heightMapUnitsMinus1 = 17;
  s.frameMbsOnly = false;
  const Bytes sps = SpsNal(s);
  // Builds a whole slice NAL unit. Its frame_num is 4 bits wide because the SPS above keeps
  // log2MaxFrameNumMinus4 at 0; changing that means changing the width here as well.
  auto slice = [](uint8_t nalHeader, uint32_t sliceType, bool field) {
    BitWriter w;
    w.ue(0);          // first_mb_in_slice
    w.ue(sliceType);  // slice_type
    w.ue(0);          // pic_parameter_set_id
    w.u(4, 1);        // frame_num (log2_max_frame_num 4)
    w.flag(field);    // field_pic_flag
    w.flag(false);    // bottom_field_flag
    w.rbspTrailing();
    return Concat({{0x00, 0x00, 0x00, 0x01, nalHeader}, EscapeRbsp(w.data())});
  };
  const Bytes pps = {0x00, 0x00, 0x00, 0x01, 0x68, 0xCE, 0x38, 0x80};
  // The SPS alone comes first as the reference. The others add IDR and non-IDR slices in field and
  // frame form, and the last one mixes both forms.
  const Bytes streams[] = {
      sps,
      Concat({sps, pps, slice(0x65, 7, true)}),
      Concat({sps, pps, slice(0x65, 7, false)}),
      Concat({sps, pps, slice(0x41, 5, true)}),
      Concat({sps, pps, slice(0x41, 5, false)}),
      Concat({sps, pps, slice(0x65, 7, false), slice(0x41, 5, true)}),
  };
  for (const Bytes& b : streams) {
    const SpsResult r = RunSps(b, b.size());
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.w, 720);
    EXPECT_EQ(r.h, 576);
  }
}

TEST(ParseH264Sps, RefusesWhatIsNotAnSps) {
  const Bytes good = SpsNal(Sps{});
  Bytes pps = good;
  pps[3] = 0x68;
  Bytes noPrefix = good;
  noPrefix[2] = 0x02;
  Bytes refIdc0 = good;
  refIdc0[3] = 0x07;  // nal_ref_idc 0 is still an SPS
  // Both variables are shared by all the refusals below and checked once after them, so a write by
  // one of these calls would be noticed.
  uint16_t w = kUntouched, h = kUntouched;
  EXPECT_EQ(fsx::ParseH264Sps(pps.data(), pps.size(), &w, &h), -1);
  EXPECT_EQ(fsx::ParseH264Sps(noPrefix.data(), noPrefix.size(), &w, &h), -1);
  EXPECT_EQ(fsx::ParseH264Sps(nullptr, 100, &w, &h), -1);
  // With only one of the two output pointers missing, the other output must stay unwritten as
  // well.
  EXPECT_EQ(fsx::ParseH264Sps(good.data(), good.size(), nullptr, &h), -1);
  EXPECT_EQ(w, kUntouched);
  EXPECT_EQ(h, kUntouched);
  EXPECT_EQ(fsx::ParseH264Sps(refIdc0.data(), refIdc0.size(), &w, &h), 1);
  EXPECT_EQ(w, 320);
  // A stop bit of 0 (a misread or damaged header) gives no size.
  Bytes noStop = good;
  // The fields of the default SPS fill exactly 56 bits, so the stop bit has the last byte to
  // itself. Clearing that byte removes the stop bit and leaves each field intact.
  noStop.back() = 0x00;
  w = h = kUntouched;
  EXPECT_EQ(fsx::ParseH264Sps(noStop.data(), noStop.size(), &w, &h), -1);
  EXPECT_EQ(w, kUntouched);
}

// ---------------------------------------------------------------------------
// MPEG-4 Part 2 headers

struct Vol {
  uint8_t startCode = 0x20;
  uint32_t typeIndication = 1;  // simple object
  // The writer looks at verid even when layerId is false, but the stream then carries no verid. A
  // case that changes verid has to set layerId too, or the header contradicts itself.
  bool layerId = false;
  uint32_t verid = 1;
  uint32_t aspect = 1;  // 15: extended, with par_width and par_height
  bool volControl = false, vbv = false;
  uint32_t shape = 0;
  uint32_t resolution = 30000;
  bool fixedRate = false;
  uint32_t fixedIncrement = 1001;
  // Both fields are 13 bits wide, so 8191 is the largest value that can be written.
  uint32_t width = 352, height = 288;
  bool scalability = false;  // binary-only shape, verid 2
};

// A video object layer header; *sizeEnd gets the bytes needed to hold the
// height field.
Bytes VolBytes(const Vol& v, size_t* sizeEnd = nullptr) {
  BitWriter w;
  w.bytes({0x00, 0x00, 0x01, v.startCode});  // video_object_layer_start_code
  w.flag(false);                             // random_accessible_vol
  // The case table expects types 0, 1, 3, 4 and 17 to give a size and type 2 to be refused.
  w.u(8, v.typeIndication);                  // video_object_type_indication
  w.flag(v.layerId);                         // is_object_layer_identifier
  if (v.layerId) w.u(4, v.verid).u(3, 1);    // video_object_layer_verid, priority
  w.u(4, v.aspect);                          // aspect_ratio_info
  if (v.aspect == 15) w.u(8, 12).u(8, 11);   // par_width, par_height
  w.flag(v.volControl);                      // vol_control_parameters
  if (v.volControl) {
    w.u(2, 1).flag(true);  // chroma_format, low_delay
    w.flag(v.vbv);         // vbv_parameters
    // This block is 79 bits long, marker bits included. A reader that jumps over it by a wrong
    // count still finds plausible bits but gets the size wrong.
    if (v.vbv) {
      w.u(15, 0x1234).flag(true);  // first_half_bit_rate, marker
      w.u(15, 0x0567).flag(true);  // latter_half_bit_rate, marker
      w.u(15, 0x0011).flag(true);  // first_half_vbv_buffer_size, marker
      w.u(3, 5);                   // latter_half_vbv_buffer_size
      w.u(11, 0x123).flag(true);   // first_half_vbv_occupancy, marker
      w.u(15, 0x7FFF).flag(true);  // latter_half_vbv_occupancy, marker
    }
  }
  w.u(2, v.shape);                              // video_object_layer_shape
  // The extension exists only for the grayscale shape and only from version 2 on; both conditions
  // are needed.
  if (v.shape == 3 && v.verid != 1) w.u(4, 0);  // video_object_layer_shape_extension
  w.flag(true);                                 // marker_bit
  w.u(16, v.resolution);                        // vop_time_increment_resolution
  w.flag(true);                                 // marker_bit
  w.flag(v.fixedRate);                          // fixed_vop_rate
  if (v.fixedRate) {
    // n is the number of bits that can hold 0 to resolution - 1, at least 1: 25 gives 5, 30000
    // gives 15 and 65535 gives 16. Resolutions 0 to 2 stay at 1. The reader has to find the same
    // n, since the width field lies behind this one.
    unsigned n = 1;
    while (v.resolution > 2 && (1u << n) < v.resolution) ++n;
    w.u(n, v.fixedIncrement);  // fixed_vop_time_increment
  }
  // Only the rectangular shape 0 carries a width and a height. Shape 2 has other fields instead,
  // and for shapes 1 and 3 nothing more is written before the stuffing.
  if (v.shape == 2) {
    if (v.verid != 1) w.flag(v.scalability);  // scalability
    w.flag(true);                             // resync_marker_disable
  } else if (v.shape == 0) {
    w.flag(true);       // marker_bit
    w.u(13, v.width);   // video_object_layer_width
    w.flag(true);       // marker_bit
    w.u(13, v.height);  // video_object_layer_height
    // Rounds up to whole bytes. The default header has 96 bits up to the end of the height, which
    // gives 12. It is set for the rectangular shape only, so a caller must not rely on it for
    // others.
    if (sizeEnd) *sizeEnd = (w.bits() + 7) / 8;
    w.flag(true);   // marker_bit
    w.flag(false);  // interlaced
    w.flag(true);   // obmc_disable
    w.flag(false);  // sprite_enable
    w.flag(false);  // not_8_bit
    w.flag(false);  // quant_type
    w.flag(true);   // complexity_estimation_disable
    w.flag(true);   // resync_marker_disable
    w.flag(false);  // data_partitioned
    w.flag(false);  // scalability
  }
  w.mpeg4Stuffing();
  return w.data();
}

// visual_object_sequence_start_code and profile_and_level_indication.
const Bytes kVos = {0x00, 0x00, 0x01, 0xB0, 0x03};

// Type 1 is the only one that the tests expect to lead to a size. colour has an effect only
// together with signal, because its flag lies inside that block.
struct Vo {
  bool identifier = false;
  uint32_t type = 1;  // video
  bool signal = false, colour = false;
};
Bytes VoBytes(const Vo& v) {
  BitWriter w;
  w.bytes({0x00, 0x00, 0x01, 0xB5});    // visual_object_start_code
  w.flag(v.identifier);                 // is_visual_object_identifier
  if (v.identifier) w.u(4, 2).u(3, 1);  // visual_object_verid, priority
  w.u(4, v.type);                       // visual_object_type
  w.flag(v.signal);                     // video_signal_type
  if (v.signal) {
    w.u(3, 5).flag(false);                    // video_format, video_range
    w.flag(v.colour);                         // colour_description
    if (v.colour) w.u(8, 1).u(8, 1).u(8, 1);  // primaries, transfer, matrix
  }
  w.mpeg4Stuffing();
  // The video object start code belongs to this fixture, so a layer header can be appended
  // directly.
  w.bytes({0x00, 0x00, 0x01, 0x00});  // video_object_start_code
  return w.data();
}

const Bytes kVop = {0x00, 0x00, 0x01, 0xB6, 0x10, 0x00};
// group_of_vop_start_code, time_code, closed_gov, broken_link, stuffing.
const Bytes kGov = {0x00, 0x00, 0x01, 0xB3, 0x00, 0x10, 0x07, 0x7F};

// Counterpart of With() that starts from the defaults; here too the edit cannot capture anything.
Vol VolWith(void (*edit)(Vol&)) {
  Vol v;
  edit(v);
  return v;
}

TEST(ParseMpeg4Headers, SizesAndRefusals) {
  struct Case {
    const char* name;
    Bytes in;
    int rc;
    uint16_t w, h;
  };
  // The rows with leading junk or user data put the layer at an odd offset, so the start code
  // search must go byte by byte. The junk 55 00 01 also ends in part of a prefix, which must not
  // hide the real start code right behind it.
  const Case cases[] = {
      {"layer alone", VolBytes({}), 0, 352, 288},
      {"vos, vo, layer, vop",
       Concat({kVos, VoBytes({}), VolBytes(VolWith([](Vol& v) {
                 v.width = 640;
                 v.height = 480;
               })),
               kVop}),
       0, 640, 480},
      {"vo with identifier and colour", Concat({kVos, VoBytes({true, 1, true, true}), VolBytes({})}), 0, 352, 288},
      {"vo with signal type only", Concat({kVos, VoBytes({false, 1, true, false}), VolBytes({})}), 0, 352, 288},
      {"vbv parameters", VolBytes(VolWith([](Vol& v) {
         v.volControl = true;
         v.vbv = true;
         v.width = 720;
         v.height = 576;
       })),
       0, 720, 576},
      {"vol control without vbv", VolBytes(VolWith([](Vol& v) {
         v.volControl = true;
         v.width = 176;
         v.height = 144;
       })),
       0, 176, 144},
      {"layer identifier and extended aspect", VolBytes(VolWith([](Vol& v) {
         v.layerId = true;
         // Version and priority add 7 bits and the extended aspect ratio 16, all in front of the
         // size fields.
         v.verid = 2;
         v.aspect = 15;
         v.width = 1280;
         v.height = 720;
       })),
       0, 1280, 720},
      {"fixed rate, resolution 25", VolBytes(VolWith([](Vol& v) {
         v.fixedRate = true;
         // A resolution of 25 makes the increment field 5 bits wide; one bit more or less would
         // shift the width.
         v.resolution = 25;
         v.fixedIncrement = 1;
       })),
       0, 352, 288},
      {"fixed rate, resolution 2", VolBytes(VolWith([](Vol& v) {
         v.fixedRate = true;
         v.resolution = 2;
       })),
       0, 352, 288},
      {"fixed rate, resolution 1", VolBytes(VolWith([](Vol& v) {
         v.fixedRate = true;
         // Resolution 1 leaves only the increment 0 to be expressed, yet the field still takes one
         // bit. A plain count of the bits in resolution - 1 would give none.
         v.resolution = 1;
         v.fixedIncrement = 1;
       })),
       0, 352, 288},
      {"fixed rate, resolution 0", VolBytes(VolWith([](Vol& v) {
         v.fixedRate = true;
         v.resolution = 0;
         v.fixedIncrement = 1;
       })),
       0, 352, 288},
      {"fixed rate, resolution 65535", VolBytes(VolWith([](Vol& v) {
         v.fixedRate = true;
         // The increment takes the full 16 bits here, and its alternating bits make a misplaced
         // read likely to change the size.
         v.resolution = 65535;
         v.fixedIncrement = 0x5555;
       })),
       0, 352, 288},
      {"largest size", VolBytes(VolWith([](Vol& v) {
         v.width = 8191;
         v.height = 8191;
       })),
       0, 8191, 8191},
      {"type 0", VolBytes(VolWith([](Vol& v) { v.typeIndication = 0; })), 0, 352, 288},
      {"type 3", VolBytes(VolWith([](Vol& v) { v.typeIndication = 3; })), 0, 352, 288},
      {"type 4", VolBytes(VolWith([](Vol& v) { v.typeIndication = 4; })), 0, 352, 288},
      {"type 17, advanced simple", VolBytes(VolWith([](Vol& v) { v.typeIndication = 17; })), 0, 352, 288},
      {"layer 0x2F", VolBytes(VolWith([](Vol& v) { v.startCode = 0x2F; })), 0, 352, 288},
      {"group of vop first", Concat({kGov, VolBytes({})}), 0, 352, 288},
      {"user data of odd length first", Concat({{0x00, 0x00, 0x01, 0xB2, 'a', 'b', 'c'}, VolBytes({})}), 0, 352, 288},
      {"junk of odd length first", Concat({{0x55, 0x00, 0x01}, VolBytes({})}), 0, 352, 288},
      {"sequence end and unknown codes first", Concat({{0x00, 0x00, 0x01, 0xB1, 0x00, 0x00, 0x01, 0xC4}, VolBytes({})}),
       0, 352, 288},
      {"binary-only layer, then a rectangular one",
       Concat({VolBytes(VolWith([](Vol& v) { v.shape = 2; })), VolBytes(VolWith([](Vol& v) { v.startCode = 0x21; }))}),
       0, 352, 288},
      {"binary-only layer, verid 2, no scalability, then rectangular",
       Concat({VolBytes(VolWith([](Vol& v) {
                 // A binary-only layer has no size, so the search goes on and the answer comes
                 // from the rectangular layer behind it. With verid 2 there is one more flag to
                 // read before that.
                 v.shape = 2;
                 v.layerId = true;
                 v.verid = 2;
               })),
               VolBytes({})}),
       0, 352, 288},

      {"type 2", VolBytes(VolWith([](Vol& v) { v.typeIndication = 2; })), -1, kUntouched, kUntouched},
      {"visual object not video", Concat({kVos, VoBytes({false, 2, false, false}), VolBytes({})}), -1, kUntouched,
       kUntouched},
      {"vop before the layer", Concat({kVop, VolBytes({})}), -1, kUntouched, kUntouched},
      {"binary-only, verid 2, scalable", VolBytes(VolWith([](Vol& v) {
         v.shape = 2;
         v.layerId = true;
         v.verid = 2;
         v.scalability = true;
       })),
       -1, kUntouched, kUntouched},
      {"binary shape", VolBytes(VolWith([](Vol& v) { v.shape = 1; })), -1, kUntouched, kUntouched},
      {"grayscale shape", VolBytes(VolWith([](Vol& v) {
         v.shape = 3;
         v.layerId = true;
         v.verid = 2;
       })),
       -1, kUntouched, kUntouched},
      {"zero width", VolBytes(VolWith([](Vol& v) { v.width = 0; })), -1, kUntouched, kUntouched},
      {"zero height", VolBytes(VolWith([](Vol& v) { v.height = 0; })), -1, kUntouched, kUntouched},
      {"no layer", Concat({kVos, VoBytes({}), kGov}), -1, kUntouched, kUntouched},
      {"h.264 bytes", SpsNal(Sps{}), -1, kUntouched, kUntouched},
      {"empty", {}, -1, kUntouched, kUntouched},
  };
  for (const Case& c : cases) {
    // Preset for each row, so that a refusal has to leave both values as they were.
    uint16_t w = kUntouched, h = kUntouched;
    EXPECT_EQ(fsx::ParseMpeg4Headers(c.in.data(), c.in.size(), &w, &h), c.rc) << c.name;
    EXPECT_EQ(w, c.w) << c.name;
    EXPECT_EQ(h, c.h) << c.name;
  }
  uint16_t w = 0, h = 0;
  EXPECT_EQ(fsx::ParseMpeg4Headers(nullptr, 10, &w, &h), -1);
}

// Unlike the SPS reader, this one needs the layer only up to the height field. A cut before that
// point must give nothing, and a cut behind it must give the full result.
TEST(ParseMpeg4Headers, TruncatedLayerGivesNoSize) {
  const Vol layers[] = {
      Vol{},
      VolWith([](Vol& v) {
        v.volControl = true;
        v.vbv = true;
        v.aspect = 15;
        v.layerId = true;
        v.verid = 2;
      }),
      VolWith([](Vol& v) {
        v.fixedRate = true;
        v.resolution = 65535;
        v.width = 8191;
        v.height = 8191;
      }),
  };
  for (const Vol& v : layers) {
    size_t sizeEnd = 0;
    const Bytes layer = VolBytes(v, &sizeEnd);
    const Bytes all = Concat({kVos, VoBytes({true, 1, true, true}), layer});
    // The bytes before the layer plus sizeEnd. For the first layer that is 5 + 14 + 12 = 31, so 30
    // bytes are refused and 31 accepted.
    const size_t headEnd = all.size() - layer.size() + sizeEnd;
    // Runs up to and including the full length, so the uncut stream is checked too.
    for (size_t n = 0; n <= all.size(); ++n) {
      uint16_t w = kUntouched, h = kUntouched;
      const int rc = fsx::ParseMpeg4Headers(all.data(), n, &w, &h);
      if (n < headEnd) {
        ASSERT_EQ(rc, -1) << "cut at " << n;
        ASSERT_EQ(w, kUntouched);
        ASSERT_EQ(h, kUntouched);
      } else {
        ASSERT_EQ(rc, 0) << "cut at " << n;
        ASSERT_EQ(w, v.width);
        ASSERT_EQ(h, v.height);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Intra slices

Bytes SliceHeader(uint64_t firstMb, uint64_t sliceType) {
  // There is no start code and no NAL header: IsIntraSlice expects the bytes from
  // first_mb_in_slice on.
  BitWriter w;
  w.ue(firstMb);    // first_mb_in_slice
  w.ue(sliceType);  // slice_type
  w.ue(0);          // pic_parameter_set_id
  w.u(8, 0x5A);     // frame_num and what follows
  return EscapeRbsp(w.data());
}

TEST(IsIntraSlice, ISliceAndSiSliceOnly) {
  // P, B, I, SP, SI and the same plus 5; SP (3 and 8) is predicted.
  const bool intra[10] = {false, false, true, false, true, false, false, true, false, true};
  // 8159 is the last macroblock of a 120 by 68 frame. The largest value, 2^22 - 1, has a code of
  // 22 zeros, a 1 and 22 more zeros, long enough to force escape bytes in front of the slice type.
  for (uint64_t firstMb : {uint64_t{0}, uint64_t{1}, uint64_t{8159}, (uint64_t{1} << 22) - 1}) {
    for (uint32_t t = 0; t < 10; ++t) {
      const Bytes b = SliceHeader(firstMb, t);
      EXPECT_EQ(fsx::IsIntraSlice(b.data(), b.size()), intra[t]) << "first_mb " << firstMb << " type " << t;
    }
    for (uint32_t t : {10u, 12u, 30u, 1000u}) {
      const Bytes b = SliceHeader(firstMb, t);
      EXPECT_FALSE(fsx::IsIntraSlice(b.data(), b.size())) << t;
    }
  }
  // The long first_mb_in_slice code holds an escape: read through it.
  const Bytes escaped = SliceHeader((uint64_t{1} << 22) - 1, 7);
  const Bytes raw = [] {
    BitWriter w;
    w.ue((uint64_t{1} << 22) - 1).ue(7).ue(0).u(8, 0x5A);
    return w.data();
  }();
  // Shows that the longest fixture really holds an escape; otherwise the loop above would pass
  // without testing one.
  ASSERT_GT(escaped.size(), raw.size());
}

TEST(IsIntraSlice, ShortOrEmptyBytesAreNotIntra) {
  const Bytes b = SliceHeader(1, 7);  // 010 0001000 ...: the type ends in bit 10
  // The type code needs bits 3 to 9, and one byte offers only bits 0 to 7.
  EXPECT_FALSE(fsx::IsIntraSlice(b.data(), 1));
  EXPECT_TRUE(fsx::IsIntraSlice(b.data(), 2));
  const uint8_t zeros[6] = {};
  // 48 zero bits hold no code at all, so the first field already fails and the type must not be
  // taken as 0 or guessed.
  EXPECT_FALSE(fsx::IsIntraSlice(zeros, sizeof zeros));
  const uint8_t typeCut[1] = {0xB0};  // 1 011 0000: type 2 needs no more bits
  EXPECT_TRUE(fsx::IsIntraSlice(typeCut, 1));
  // Six zeros announce six more bits after the 1, and the buffer ends right there.
  const uint8_t typeTrunc[1] = {0x80 | 0x01};  // 1 0000001 then the code runs out
  EXPECT_FALSE(fsx::IsIntraSlice(typeTrunc, 1));
  EXPECT_FALSE(fsx::IsIntraSlice(nullptr, 4));
  EXPECT_FALSE(fsx::IsIntraSlice(b.data(), 0));
}

// ---------------------------------------------------------------------------
// PES time stamps

// A video PES header with a PTS (flags 2), or without one, then payload.
Bytes Pes(std::optional<uint64_t> pts, uint8_t streamId = 0xE0, uint8_t flags = 0x80, uint8_t headerLength = 5) {
  // The fixed part takes 9 bytes, so a time stamp fills bytes 9 to 13 and needs 14 bytes in all.
  // Flags and header length are free parameters, so that they can be made to contradict the bytes
  // that follow.
  Bytes b = {0x00, 0x00, 0x01, streamId, 0x00, 0x20, 0x81, flags, headerLength};
  if (pts) {
    const uint64_t p = *pts;
    // The 33 bits are split 3, 8, 7, 8 and 7, with a marker bit after the first, third and fifth
    // part. 90000 comes out as 21 00 05 BF 21.
    b.push_back(uint8_t(0x20 | ((p >> 29) & 0x0E) | 1));  // '0010', PTS 32..30, marker
    b.push_back(uint8_t(p >> 22));                        // PTS 29..22
    b.push_back(uint8_t(((p >> 14) & 0xFE) | 1));         // PTS 21..15, marker
    b.push_back(uint8_t(p >> 7));                         // PTS 14..7
    b.push_back(uint8_t(((p << 1) & 0xFE) | 1));          // PTS 6..0, marker
  }
  for (int i = 0; i < 8; ++i) b.push_back(0x00);  // start of the payload
  b.insert(b.end(), {0x00, 0x01, 0xB6});
  return b;
}

TEST(PesPts32, LowBitsOfTheTimeStamp) {
  struct Case {
    const char* name;
    Bytes in;
    size_t length;
    bool ok;
    uint32_t pts;
  };
  // Bytes 9, 11 and 13 end in the marker bits. The value sets bits in each group, so the loss of
  // one group can be seen.
  Bytes noMarker1 = Pes(0x1'2345'6789);
  noMarker1[9] &= 0xFE;
  Bytes noMarker2 = Pes(0x1'2345'6789);
  noMarker2[11] &= 0xFE;
  Bytes noMarker3 = Pes(0x1'2345'6789);
  noMarker3[13] &= 0xFE;
  Bytes noStartCode = Pes(3600);
  noStartCode[2] = 0x02;
  // A missing marker does not fail the call but clears the bits of its group: 0x23456789 becomes
  // 0x00056789, 0x23400009 or 0x23456780. The length column counts the bytes offered: 14 is just
  // enough and 13 is refused although the data is there.
  const Case cases[] = {
      {"zero", Pes(0), 14, true, 0},
      {"one", Pes(1), 14, true, 1},
      {"middle", Pes(0x12345678), 14, true, 0x12345678},
      {"bit 32 dropped", Pes(0x1'0000'0005), 14, true, 5},
      {"all ones", Pes(0x1'FFFF'FFFF), 14, true, 0xFFFFFFFF},
      {"pts and dts", Pes(90000, 0xE0, 0xC0, 10), 14, true, 90000},
      {"first group without marker", noMarker1, 14, true, 0x2345'6789 & 0x003F'FFFF},
      {"second group without marker", noMarker2, 14, true, 0x2345'6789 & ~0x003F'FF80u},
      {"third group without marker", noMarker3, 14, true, 0x2345'6789 & ~0x7Fu},
      {"audio packet", Pes(3600, 0xC0), 14, true, 3600},
      {"no pts", Pes(std::nullopt, 0xE0, 0x00, 0), 30, false, 0},
      {"dts flag alone", Pes(3600, 0xE0, 0x40), 14, false, 0},
      {"header too short for a pts", Pes(3600, 0xE0, 0x80, 4), 14, false, 0},
      {"bytes not at hand", Pes(3600), 13, false, 0},
      {"no start code", noStartCode, 14, false, 0},
  };
  for (const Case& c : cases) {
    // A failed call must leave this value in place; on success the low 32 bits of the stamp
    // replace it.
    uint32_t pts = 0xDEADBEEF;
    EXPECT_EQ(fsx::PesPts32(c.in.data(), c.length, &pts), c.ok) << c.name;
    EXPECT_EQ(pts, c.ok ? c.pts : 0xDEADBEEF) << c.name;
  }
  uint32_t pts = 0;
  EXPECT_FALSE(fsx::PesPts32(nullptr, 20, &pts));
  const Bytes b = Pes(1);
  EXPECT_FALSE(fsx::PesPts32(b.data(), b.size(), nullptr));
}

TEST(ProbePesFrameRate, RateFromSuccessiveTimeStamps) {
  // previous is the stamp expected to be stored after the step, rate the expected frame rate and
  // ok the return value. The rate is also checked when ok is false.
  struct Step {
    std::optional<uint64_t> pts;
    uint8_t rate;
    bool ok;
    uint32_t previous;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // The rate is 90000 divided by the distance of two stamps, rounded down: 3003 ticks give 29 and
  // 1800 give 50. A first or repeated stamp gives 25. Distances are taken modulo 2^32, so from
  // 0xFFFFFF00 to 0xD10 is 3600 ticks, while a step backwards becomes a huge distance and gives 0.
  const Case cases[] = {
      {"25 fps", {{90000, 25, true, 90000}, {93600, 25, true, 93600}, {97200, 25, true, 97200}}},
      {"29.97 fps", {{90000, 25, true, 90000}, {93003, 29, true, 93003}}},
      {"50 fps", {{90000, 25, true, 90000}, {91800, 50, true, 91800}}},
      {"repeated stamp", {{90000, 25, true, 90000}, {90000, 25, true, 90000}, {93600, 25, true, 93600}}},
      {"no pts",
       {{std::nullopt, 25, false, 0},
        {90000, 25, true, 90000},
        {std::nullopt, 25, false, 90000},
        {91800, 50, true, 91800}}},
      {"backwards", {{90000, 25, true, 90000}, {86400, 0, true, 86400}}},
      {"quotient modulo 256", {{90000, 25, true, 90000}, {90300, 300 % 256, true, 90300}}},
      {"across the 32-bit wrap", {{0x0'FFFF'FF00, 25, true, 0xFFFFFF00}, {0x1'0000'0D10, 25, true, 0xD10}}},
      {"across the 33-bit wrap", {{0x1'FFFF'FF00, 25, true, 0xFFFFFF00}, {0x0'0000'0D10, 25, true, 0xD10}}},
  };
  for (const Case& c : cases) {
    // Lives across all steps of one case, because the function keeps its state in the caller's
    // variable. A 0 here means that no stamp has been seen yet.
    uint32_t previous = 0;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      const Bytes pes = s.pts ? Pes(s.pts) : Pes(std::nullopt, 0xE0, 0x00, 0);
      // Cleared before each step so that a rate left from the step before cannot satisfy the
      // check.
      uint8_t rate = 0;
      EXPECT_EQ(fsx::ProbePesFrameRate(pes.data(), pes.size(), &previous, &rate), s.ok) << c.name << " " << i;
      EXPECT_EQ(rate, s.rate) << c.name << " " << i;
      EXPECT_EQ(previous, s.previous) << c.name << " " << i;
    }
  }
}

// Separates two failures: arguments that stop the function at once leave both outputs alone, while
// a video packet without a usable stamp still sets the rate.
TEST(ProbePesFrameRate, WritesNothingWhenItCannotLook) {
  const Bytes video = Pes(93600);
  const Bytes audio = Pes(93600, 0xC0);
  struct Case {
    const char* name;
    const uint8_t* pes;
    size_t length;
  };
  // 14 bytes are enough for PesPts32 but not here, and audio packets are turned away here although
  // PesPts32 reads them.
  const Case cases[] = {
      {"null", nullptr, 40},
      {"length 14", video.data(), 14},
      {"audio stream", audio.data(), audio.size()},
  };
  for (const Case& c : cases) {
    // If the function did look at the stamp of 93600, these values would turn into 93600 and 25,
    // so both checks would notice.
    uint32_t previous = 90000;
    uint8_t rate = 7;
    EXPECT_FALSE(fsx::ProbePesFrameRate(c.pes, c.length, &previous, &rate)) << c.name;
    EXPECT_EQ(previous, 90000u) << c.name;
    EXPECT_EQ(rate, 7) << c.name;
  }
  uint32_t previous = 0;
  uint8_t rate = 0;
  EXPECT_FALSE(fsx::ProbePesFrameRate(video.data(), video.size(), nullptr, &rate));
  EXPECT_FALSE(fsx::ProbePesFrameRate(video.data(), video.size(), &previous, nullptr));
  EXPECT_EQ(rate, 0);
  // 15 bytes at hand but a header that holds no time stamp: 25, false.
  const Bytes shortHeader = Pes(93600, 0xE0, 0x80, 2);
  EXPECT_FALSE(fsx::ProbePesFrameRate(shortHeader.data(), 15, &previous, &rate));
  EXPECT_EQ(rate, 25);
  EXPECT_EQ(previous, 0u);
}

// Headers cut from streams made by a real encoder (2 frames of a test
// pattern each); the sizes are those the encoder was given.
TEST(RealHeaders, SequenceParameterSets) {
  struct Case {
    const char* name;
    Bytes sps;
    uint16_t w, h;
  };
  // These rows check the parser against bytes that BitWriter did not produce. None of the seven
  // heights is a multiple of 16, so the cropping has to be right in each of them.
  const Case cases[] = {
      {"high, scaling lists, 642x362",
       {0x00, 0x00, 0x01, 0x67, 0x64, 0x00, 0x1E, 0xAC, 0xD9, 0x40, 0xA4, 0x2F, 0xE2, 0x24, 0xC0,
        0x44, 0x00, 0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x03, 0x00, 0xC8, 0x3C, 0x58, 0xB6, 0x58},
       642,
       362},
      {"high 4:2:2 interlaced 720x486",
       {0x00, 0x00, 0x01, 0x67, 0x7A, 0x00, 0x1E, 0xBC, 0xD9, 0x40, 0xB4, 0x20, 0xFC, 0x76, 0x02,
        0x20, 0x00, 0x00, 0x03, 0x00, 0x20, 0x00, 0x00, 0x06, 0x43, 0xE2, 0x85, 0x32, 0xC0},
       720,
       486},
      {"high 4:4:4, scaling lists, 321x241",
       {0x00, 0x00, 0x01, 0x67, 0xF4, 0x00, 0x0D, 0x91, 0x9B, 0x28, 0x2A, 0x10, 0xF0, 0x84, 0x21, 0x80,
        0x88, 0x00, 0x00, 0x03, 0x00, 0x08, 0x00, 0x00, 0x03, 0x01, 0x90, 0x78, 0xA1, 0x4C, 0xB0},
       321,
       241},
      {"high monochrome 323x243",
       {0x00, 0x00, 0x01, 0x67, 0x64, 0x00, 0x0D, 0xF3, 0x65, 0x05, 0x42, 0x1E, 0x3A, 0x3B, 0x01,
        0x6C, 0x80, 0x00, 0x00, 0x03, 0x00, 0x80, 0x00, 0x00, 0x19, 0x07, 0x8A, 0x14, 0xCB},
       323,
       243},
      {"high, hrd, 640x360",
       {0x00, 0x00, 0x01, 0x67, 0x64, 0x00, 0x1E, 0xAC, 0xD9, 0x40, 0xA0, 0x2F, 0xF9, 0x70,
        0x11, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x03, 0x00, 0x32, 0xE0, 0x40, 0x01,
        0xE8, 0x40, 0x00, 0x7A, 0x13, 0x9B, 0x0C, 0x01, 0xE2, 0xC5, 0xB2, 0xC0},
       640,
       360},
      {"high interlaced 1920x1080",
       {0x00, 0x00, 0x01, 0x67, 0x64, 0x00, 0x28, 0xAC, 0xD9, 0x40, 0x78, 0x04, 0x4F, 0xDE, 0x02,
        0x20, 0x00, 0x00, 0x03, 0x00, 0x20, 0x00, 0x00, 0x06, 0x43, 0xE2, 0xC5, 0xB2, 0xC0},
       1920,
       1080},
      {"high 10 330x250",
       {0x00, 0x00, 0x01, 0x67, 0x6E, 0x00, 0x0D, 0xA6, 0xCD, 0x94, 0x15, 0x08, 0x79, 0x24, 0xC0,
        0x44, 0x00, 0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x03, 0x00, 0xC8, 0x3C, 0x50, 0xA6, 0x58},
       330,
       250},
  };
  const Bytes pps = {0x00, 0x00, 0x00, 0x01, 0x68, 0xEB, 0xE3, 0xCB, 0x22, 0xC0};
  for (const Case& c : cases) {
    const Bytes stream = Concat({c.sps, pps});
    // The SPS is read once by itself and once with a PPS behind it; the following unit must not
    // change the result.
    for (const Bytes* b : {&c.sps, &stream}) {
      const SpsResult r = RunSps(*b, b->size());
      EXPECT_EQ(r.rc, 1) << c.name;
      EXPECT_EQ(r.w, c.w) << c.name;
      EXPECT_EQ(r.h, c.h) << c.name;
    }
    EXPECT_EQ(fsx::ProbeVideoCodec(stream.data(), stream.size()), 1) << c.name;
    // Real headers have to meet the same rule as the built ones: no proper prefix yields a size.
    for (size_t n = 0; n < c.sps.size(); ++n) ASSERT_EQ(RunSps(c.sps, n).rc, -1) << c.name << " cut at " << n;
  }
}

TEST(RealHeaders, SliceTypes) {
  struct Case {
    Bytes nal;
    bool intra;
  };  // from the NAL header byte on
  const Case cases[] = {
      {{0x41, 0x9A, 0x29, 0xB1, 0x0A}, false},  // P
      {{0x01, 0x9E, 0x45, 0xE4, 0x2B}, false},  // B
      {{0x41, 0x88, 0x93, 0x03, 0x7F}, true},   // I, not IDR
      {{0x65, 0x88, 0x84, 0x00, 0xCF}, true},   // IDR
  };
  // The first byte is the NAL header, which IsIntraSlice does not expect, so it is stepped over
  // and left out of the length.
  for (const Case& c : cases) EXPECT_EQ(fsx::IsIntraSlice(c.nal.data() + 1, c.nal.size() - 1), c.intra);
}

TEST(RealHeaders, VideoObjectLayers) {
  struct Case {
    const char* name;
    Bytes in;
    int rc;
    uint16_t w, h;
  };
  // The first two rows carry a group or user data between the layer and the first picture, so the
  // size has to come from the layer without the later units disturbing it.
  const Case cases[] = {
      {"simple profile 350x198",
       {0x00, 0x00, 0x01, 0xB0, 0x01, 0x00, 0x00, 0x01, 0xB5, 0x89, 0x13, 0x00, 0x00, 0x01, 0x00,
        0x00, 0x00, 0x01, 0x20, 0x00, 0xC4, 0x8D, 0x88, 0x00, 0xCD, 0x0A, 0xF4, 0x18, 0xD4, 0x43,
        0x00, 0x00, 0x01, 0xB2, 0x4C, 0x61, 0x76, 0x63, 0x35, 0x39, 0x2E, 0x33, 0x37, 0x2E, 0x31,
        0x30, 0x30, 0x00, 0x00, 0x01, 0xB3, 0x00, 0x10, 0x07, 0x00, 0x00, 0x01, 0xB6, 0x10, 0x60},
       0,
       350,
       198},
      {"simple profile 640x480",
       {0x00, 0x00, 0x01, 0xB0, 0x03, 0x00, 0x00, 0x01, 0xB5, 0x09, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
        0x20, 0x00, 0xBC, 0x04, 0x06, 0xC4, 0x00, 0x67, 0x0C, 0x50, 0x10, 0xF0, 0x51, 0x8F, 0x00, 0x00, 0x01,
        0xB2, 0x58, 0x76, 0x69, 0x44, 0x30, 0x30, 0x36, 0x39, 0x00, 0x00, 0x01, 0xB6, 0x10, 0x61},
       0,
       640,
       480},
      // Advanced simple (type indication 17), as encoders write it for B-pictures.
      {"advanced simple profile 322x242",
       {0x00, 0x00, 0x01, 0xB0, 0xF5, 0x00, 0x00, 0x01, 0xB5, 0x09, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x20,
        0x08, 0xBC, 0x04, 0x06, 0x84, 0x00, 0x67, 0x0C, 0x28, 0x50, 0x79, 0x51, 0x8F, 0x00, 0x00, 0x01, 0xB2, 0x44,
        0x69, 0x76, 0x58, 0x35, 0x30, 0x33, 0x62, 0x31, 0x33, 0x39, 0x33, 0x70, 0x00, 0x00, 0x01, 0xB6, 0x10, 0x61},
       0,
       322,
       242},
  };
  for (const Case& c : cases) {
    uint16_t w = kUntouched, h = kUntouched;
    EXPECT_EQ(fsx::ParseMpeg4Headers(c.in.data(), c.in.size(), &w, &h), c.rc) << c.name;
    EXPECT_EQ(w, c.w) << c.name;
    EXPECT_EQ(h, c.h) << c.name;
    // The probe and the parser must agree on the same bytes: streams that give a size here also
    // have to be recognised as MPEG-4.
    EXPECT_EQ(fsx::ProbeVideoCodec(c.in.data(), c.in.size()), 0) << c.name;
  }
}

}  // namespace
