// The frame writer's own bytes: the layout every other JXMF test relies on.
#include <gtest/gtest.h>

#include "support/JxmfWriter.h"

namespace jx = fsxtest::jxmf;

TEST(JxmfWriter, ReferenceChecksumsMatchKnownValues) {
  const std::string s = "123456789";
  jx::Bytes b(s.begin(), s.end());
  // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits, which ties the
  // helper to an outside reference.
  EXPECT_EQ(jx::RefCrc32(b), 0xCBF43926u);
  // Words are read low byte first, and the odd ninth byte is added alone as 0x39.
  EXPECT_EQ(jx::RefWordSum(b), 0x34333231u + 0x38373635u + 0x39u);
}

TEST(JxmfWriter, LaysOutHeaderRecordsPayloadAndTrailer) {
  jx::Bytes f = jx::Frame(jx::kKey).Sequence(0x01020304).Size80(1, 704, 576).Payload(jx::Bytes{1, 2, 3}).Build();
  ASSERT_EQ(f.size(), 24u + 4 + 3 + 8);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "JXMF");
  EXPECT_EQ(f[4], 0xFD);
  EXPECT_EQ(f[8], 0x04);
  EXPECT_EQ(f[12], f.size());
  EXPECT_EQ(f[22], 4);
  uint8_t sum = 0;
  // The header's last byte is the sum of the 23 before it, modulo 256.
  for (int i = 0; i < 23; ++i) sum = static_cast<uint8_t>(sum + f[i]);
  EXPECT_EQ(f[23], sum);
  EXPECT_EQ(f[24], 0x80);
  EXPECT_EQ(f[26], 704 / 8);
  EXPECT_EQ(f[28], 1);
  EXPECT_EQ(std::string(f.end() - 8, f.end() - 4), "jxmf");
  EXPECT_EQ(jx::PackTime(2013, 5, 17, 10, 20, 30), 30u | 20u << 6 | 10u << 12 | 17u << 17 | 5u << 22 | 13u << 26);
}

TEST(JxmfWriter, CheckRecordCoversPayloadOrPictureHeaderAndData) {
  jx::Bytes data = jx::Pattern(50, 3);
  jx::Bytes f = jx::Frame(jx::kAux, 6).Check88(jx::Check::Crc32).Picture("JPEG", data).Build();
  ASSERT_EQ(f.size(), 24u + 8 + 12 + 50 + 8);
  // Coverage starts after the 24-byte header and the 8-byte check record and stops before the
  // 8-byte trailer: 12 + 50 = 62 bytes.
  jx::Bytes covered(f.begin() + 32, f.end() - 8);
  // The cast comes before the shift by 24 because a promoted signed int could overflow there.
  uint32_t stored = f[25] | f[26] << 8 | f[27] << 16 | uint32_t(f[28]) << 24;
  EXPECT_EQ(stored, jx::RefCrc32(covered));
  uint32_t crc = f[36] | f[37] << 8 | f[38] << 16 | uint32_t(f[39]) << 24;
  EXPECT_EQ(crc, jx::RefCrc32(data));
  EXPECT_EQ(f[40], 50);
}
