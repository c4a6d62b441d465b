// Packet headers of program streams in MPEG-2 and MPEG-1 syntax: where the
// payload and the time stamp are, and which headers do not hold together.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "layouts/PesHeader.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Read = fsx::PesHeader::Read;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A packet of stream id with the header bytes after its length field, and
// payload bytes; length overrides the length field.
Bytes Packet(const Bytes& header, size_t payload, int length = -1) {
  const size_t n = length >= 0 ? static_cast<size_t>(length) : header.size() + payload;
  Bytes b = {0x00, 0x00, 0x01, 0xE0, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  b.insert(b.end(), header.begin(), header.end());
  b.insert(b.end(), payload, 0x55);
  return b;
}

TEST(PesHeader, PayloadAndTimeStampOfEitherSyntax) {
  const Bytes stamp = {0x21, 0x00, 0x01, 0x00, 0x01};
  struct Case {
    const char* name;
    bool mpeg1;
    Bytes packet;
    Read read;
    uint32_t payloadAt, stampAt;
  };
  const Case cases[] = {
      {"MPEG-2 with a time stamp", false, Packet({0x80, 0x80, 0x05, 0x21, 0x00, 0x01, 0x00, 0x01}, 10), Read::Ok, 14,
       9},
      {"MPEG-2 time stamp and decoding stamp", false, Packet(Cat({{0x80, 0xC0, 0x0A}, Bytes(10, 0x11)}), 4), Read::Ok,
       19, 9},
      {"MPEG-2 without", false, Packet({0x80, 0x00, 0x00}, 10), Read::Ok, 9, 0},
      {"MPEG-2 flags without room for the stamp", false, Packet({0x80, 0x80, 0x03, 0xFF, 0xFF, 0xFF}, 2), Read::Ok, 12,
       0},
      {"MPEG-2 stuffing", false, Packet({0x80, 0x00, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}, 3), Read::Ok, 13, 0},
      {"MPEG-2 empty payload", false, Packet({0x80, 0x00, 0x00}, 0), Read::Ok, 9, 0},
      {"MPEG-2 header data past the packet", false, Packet({0x80, 0x00, 0x09}, 20, 8), Read::Bad, 0, 0},
      {"MPEG-2 length too short for the flags", false, Packet({0x80, 0x00, 0x00}, 0, 2), Read::Bad, 0, 0},
      {"MPEG-2 length 0", false, Packet({}, 0, 0), Read::Bad, 0, 0},
      {"MPEG-1 0x0F", true, Packet({0x0F}, 10), Read::Ok, 7, 0},
      {"MPEG-1 time stamp", true, Packet(stamp, 10), Read::Ok, 11, 6},
      {"MPEG-1 stamp pair", true, Packet({0x31, 0, 1, 0, 1, 0x11, 0, 1, 0, 1}, 3), Read::Ok, 16, 6},
      {"MPEG-1 stuffing, buffer field, stamp", true, Packet(Cat({{0xFF, 0xFF, 0xFF, 0x60, 0x2E}, stamp}), 8), Read::Ok,
       16, 11},
      {"MPEG-1 sixteen stuffing bytes", true, Packet(Cat({Bytes(16, 0xFF), {0x0F}}), 1), Read::Ok, 23, 0},
      {"MPEG-1 seventeen stuffing bytes", true, Packet(Cat({Bytes(17, 0xFF), {0x0F}}), 1), Read::Bad, 0, 0},
      {"MPEG-1 no time-stamp field", true, Packet({0x00, 0x01, 0x02}, 4), Read::Bad, 0, 0},
      {"MPEG-1 a byte of MPEG-2 syntax", true, Packet({0x80, 0x00, 0x00}, 4), Read::Bad, 0, 0},
      {"MPEG-1 stamp past the packet", true, Packet(stamp, 0, 3), Read::Bad, 0, 0},
      {"MPEG-1 length 0", true, Packet({}, 0, 0), Read::Bad, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fsx::PesHeader h;
    EXPECT_EQ(fsx::PesHeader::Parse(c.packet.data(), c.packet.size(), c.mpeg1, &h), c.read);
    if (c.read != Read::Ok) continue;
    EXPECT_EQ(h.end, c.packet.size());
    EXPECT_EQ(h.payloadAt, c.payloadAt);
    EXPECT_EQ(h.stampAt, c.stampAt);
    // Fewer bytes at hand than the header: it waits for them (each view an
    // exact copy, so that a read past it is caught under the sanitizer).
    for (size_t n = 0; n < c.payloadAt; ++n) {
      const Bytes part(c.packet.begin(), c.packet.begin() + static_cast<long>(n));
      EXPECT_EQ(fsx::PesHeader::Parse(part.data(), n, c.mpeg1, &h), Read::NeedMore) << n << " bytes";
    }
  }
}

}  // namespace
