// FSX_ParseIvsFrame on IVS frames built as JXMF frames of type 0xF1 with
// sub-type byte 5: object lists into records, and the IVS table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framesift.h"
#include "support/IvsWriter.h"
#include "support/JxmfWriter.h"

namespace {

using fsxtest::ivs::List;
using fsxtest::ivs::Points;
namespace jxmf = fsxtest::jxmf;

// A built frame and the record the demuxer gives for it.
struct IvsFrame {
  // The pointers in info point into this buffer. Moving the struct keeps them valid, but a copy's
  // info would still point into the original's bytes.
  std::vector<uint8_t> bytes;
  FSX_FrameInfo info{};
};

// Fills the record by hand, so these tests run the parser without the demuxer. The bytes must be
// built before their addresses are taken. FrameLength spans the whole frame, while PayloadLength
// covers the object list alone and leaves out what follows it.
IvsFrame Make(const std::vector<uint8_t>& list, const std::vector<uint32_t>& table = {1, 2, 3},
              uint8_t tableVersion = 1) {
  IvsFrame f;
  jxmf::Frame fr(jxmf::kAux, 5);
  fr.Sequence(9).Ivs84(table, tableVersion).Payload(list);
  f.bytes = fr.Build();
  f.info.MediaType = 3;
  f.info.SubType = 7;
  f.info.FrameStart = f.bytes.data();
  f.info.FrameLength = static_cast<uint32_t>(f.bytes.size());
  f.info.Payload = f.bytes.data() + fr.PayloadOffset();
  f.info.PayloadLength = static_cast<uint32_t>(list.size());
  return f;
}

TEST(Ivs, NotAnIvsFrameIsRefusedForEveryKind) {
  IvsFrame f = Make(List().Object(1, 1, Points(2)).Build());
  FSX_IvsObjectInfo out[4];
  EXPECT_EQ(FSX_ParseIvsFrame(nullptr, out, sizeof out, 0), -1);
  f.info.SubType = 4;  // a picture frame
  for (int kind : {0, 1, 2, 3}) EXPECT_EQ(FSX_ParseIvsFrame(&f.info, out, sizeof out, kind), -1) << kind;
  f.info.SubType = 7;
  for (int kind : {3, 5, -1}) EXPECT_EQ(FSX_ParseIvsFrame(&f.info, out, sizeof out, kind), 0) << kind;
}

struct ListCase {
  const char* name;
  std::vector<uint8_t> list;
  int32_t outSize;  // bytes of room given to kind 0 (92-byte records)
  int answer;       // what kind 0 answers
  int records;      // records it fills
};

std::vector<ListCase> ListCases() {
  auto three = List(0x44).Object(11, 1, Points(2)).Object(12, 3, Points(1), 2).Object(13, 4, Points(3)).Build();
  auto truncated = three;
  truncated.resize(truncated.size() - 1);  // the last object's last point is cut
  return {
      {"one object", List().Object(7, 0, Points(4)).Build(), 92, 1, 1},
      {"three objects, room for all", three, 3 * 92, 3, 3},
      {"room larger than needed", three, 10 * 92, 3, 3},
      {"room for two of three", three, 2 * 92, 3, 2},
      {"room one byte short of two", three, 2 * 92 - 1, 3, 1},
      {"count says more than the payload holds", List().Object(1, 1, Points(1)).Count(5).Build(), 5 * 92, 1, 1},
      {"last object runs past the payload", truncated, 3 * 92, 2, 2},
      {"no objects", List().Build(), 92, -3, 0},
      {"version 2", List().Version(2).Object(1, 1, Points(1)).Build(), 92, -2, 0},
  };
}

TEST(Ivs, ObjectListIntoRecords) {
  for (const ListCase& c : ListCases()) {
    SCOPED_TRACE(c.name);
    IvsFrame f = Make(c.list);
    std::vector<FSX_IvsObjectInfo> out(12);
    // The fill marks records that were not written. Twelve records are allocated and no case fills
    // more than three, so the record just after the last one filled can be looked at in every
    // case.
    std::memset(out.data(), 0xCC, out.size() * sizeof out[0]);
    EXPECT_EQ(FSX_ParseIvsFrame(&f.info, out.data(), c.outSize, 0), c.answer);
    for (int i = 0; i < c.records; ++i) EXPECT_NE(out[i].objectId, 0xCCCCCCCCu) << i;
    EXPECT_EQ(out[c.records].objectId, 0xCCCCCCCCu) << "a record beyond the room was written";
  }
}

TEST(Ivs, ObjectRecordFields) {
  IvsFrame f = Make(List(0x44)
                        .Object(11, 1, Points(2))
                        .Object(12, 3, Points(1), 2)
                        .Object(13, 4, Points(12))
                        .Object(14, 2, Points(1))
                        .Build());
  FSX_IvsObjectInfo out[4];
  ASSERT_EQ(FSX_ParseIvsFrame(&f.info, nullptr, 0, 0), 4);  // a query of the count
  ASSERT_EQ(FSX_ParseIvsFrame(&f.info, out, sizeof out, 0), 4);
  EXPECT_EQ(out[0].objectId, 11u);
  EXPECT_EQ(out[0].typeFlag, 1u);
  EXPECT_EQ(out[0].pointCount, 2u);
  EXPECT_EQ(out[0].points[1][3], 14);
  EXPECT_EQ(out[0].points[2][0], 0);  // slots beyond the points are cleared
  EXPECT_EQ(out[1].objectId, 12u);    // after 2 extra words
  EXPECT_EQ(out[1].typeFlag, 0u);     // type 3
  EXPECT_EQ(out[1].points[0][0], 10);
  EXPECT_EQ(out[2].typeFlag, 1u);      // type 4
  EXPECT_EQ(out[2].pointCount, 12u);   // as stored
  EXPECT_EQ(out[2].points[9][0], 19);  // ten copied
  EXPECT_EQ(out[3].objectId, 14u);     // read after all twelve points of the one before
  EXPECT_EQ(out[3].points[0][2], 12);
}

TEST(Ivs, ObjectListIntoExtendedRecords) {
  IvsFrame f = Make(List(0x44)
                        .Object(11, 1, Points(2))
                        .Object(12, 3, Points(1))
                        .Object(13, 4, Points(12))
                        .Object(14, 2, Points(1))
                        .Build());
  std::vector<FSX_IvsObjectInfoEx> out(5);
  std::memset(out.data(), 0xCC, out.size() * sizeof out[0]);
  const int32_t size = 4 * 232;
  ASSERT_EQ(FSX_ParseIvsFrame(&f.info, out.data(), size, 2), 4 * 232);
  const uint32_t typeFlag[] = {1, 0, 0, 1};  // below 3
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out[i].marker, -1);
    EXPECT_EQ(out[i].objectIndex, static_cast<uint32_t>(i));
    EXPECT_EQ(out[i].objectId, 11u + i);
    EXPECT_EQ(out[i].typeFlag, typeFlag[i]) << i;
    EXPECT_EQ(out[i].listByte, 0x44);
    EXPECT_EQ(out[i].reserved[0], 0xCC);  // not written
  }
  EXPECT_EQ(out[2].pointCount, 10u);  // limited to ten
  EXPECT_EQ(out[2].objectType, 4u);
  EXPECT_EQ(out[0].points[2][0], 0xCCCC);  // slots beyond pointCount keep the caller's bytes
  EXPECT_EQ(out[4].marker, static_cast<int32_t>(0xCCCCCCCC));

  // Room for fewer records, one byte short, nothing at all.
  EXPECT_EQ(FSX_ParseIvsFrame(&f.info, out.data(), 2 * 232, 2), 2 * 232);
  EXPECT_EQ(FSX_ParseIvsFrame(&f.info, out.data(), 2 * 232 - 1, 2), 232);
  EXPECT_EQ(FSX_ParseIvsFrame(&f.info, out.data(), 0, 2), -1);
  EXPECT_EQ(FSX_ParseIvsFrame(&f.info, nullptr, size, 2), -1);
}

TEST(Ivs, ExtendedRecordsOfUnsoundLists) {
  std::vector<FSX_IvsObjectInfoEx> out(4);
  IvsFrame none = Make(List().Build());
  // An empty list is 0 bytes of records for kind 2, not the -3 that kind 0 gives.
  EXPECT_EQ(FSX_ParseIvsFrame(&none.info, out.data(), 4 * 232, 2), 0);
  List many;
  // The objects carry no points, so the number of them is the one unusual thing about the list. It
  // is refused outright instead of filling the four records that fit.
  for (int i = 0; i < 201; ++i) many.Object(static_cast<uint32_t>(i), 1, {});
  IvsFrame tooMany = Make(many.Build());
  EXPECT_EQ(FSX_ParseIvsFrame(&tooMany.info, out.data(), 4 * 232, 2), -3);
  IvsFrame v2 = Make(List().Version(2).Object(1, 1, {}).Build());
  EXPECT_EQ(FSX_ParseIvsFrame(&v2.info, out.data(), 4 * 232, 2), -2);
  // The list claims four objects and holds two. The two complete ones are still delivered, 464
  // bytes.
  IvsFrame past = Make(List().Object(1, 1, Points(1)).Object(2, 1, Points(1)).Count(4).Build());
  EXPECT_EQ(FSX_ParseIvsFrame(&past.info, out.data(), 4 * 232, 2), 2 * 232);
}

TEST(Ivs, Table) {
  IvsFrame f = Make(List().Object(1, 1, {}).Build(), {0xA1, 0xB2, 0xC3});
  FSX_IvsTableRef ref;
  std::memset(&ref, 0xCC, sizeof ref);
  ASSERT_EQ(FSX_ParseIvsFrame(&f.info, &ref, sizeof ref, 1), 0);
  // The reference points into the frame itself and is not a copy, so it can be used for as long as
  // the frame's bytes live.
  EXPECT_EQ(ref.entries, f.bytes.data() + 28);
  // The reported length never exceeds the room given (8 or 16 bytes).
  EXPECT_EQ(ref.length, std::min<uint32_t>(12, sizeof ref));
  // Entries are addressed by byte: each takes four, low byte first, so byte 4 is the start of the
  // second entry, 0xB2. Three entries make the 12 bytes of the length above.
  EXPECT_EQ(ref.entries[4], 0xB2);

  EXPECT_EQ(FSX_ParseIvsFrame(&f.info, &ref, sizeof ref - 1, 1), -4);
  EXPECT_EQ(FSX_ParseIvsFrame(&f.info, nullptr, sizeof ref, 1), -4);

  IvsFrame v2 = Make(List().Object(1, 1, {}).Build(), {1}, 2);
  std::memset(&ref, 0xCC, sizeof ref);
  // Table version 2 answers 0 like a success but writes nothing, so the answer alone does not tell
  // a caller that ref was filled.
  EXPECT_EQ(FSX_ParseIvsFrame(&v2.info, &ref, sizeof ref, 1), 0);
  EXPECT_EQ(ref.length, 0xCCCCCCCCu);  // untouched
  IvsFrame v0 = Make(List().Object(1, 1, {}).Build(), {1}, 0);
  EXPECT_EQ(FSX_ParseIvsFrame(&v0.info, &ref, sizeof ref, 1), -2);
  IvsFrame empty = Make(List().Object(1, 1, {}).Build(), {});
  EXPECT_EQ(FSX_ParseIvsFrame(&empty.info, &ref, sizeof ref, 1), -3);
}

TEST(Ivs, TableThatRunsPastItsRecordsIsRefused) {
  IvsFrame f = Make(List().Object(1, 1, {}).Build(), {1, 2});
  // The count is two bytes, low byte first, just before the entries at offset 28. 255 entries
  // would need 1020 bytes where 8 are present. Since info points into this buffer, the edit is
  // seen without building the frame again.
  f.bytes[26] = 0xFF;  // the entry count now says 255 entries
  f.bytes[27] = 0x00;
  FSX_IvsTableRef ref;
  EXPECT_LT(FSX_ParseIvsFrame(&f.info, &ref, sizeof ref, 1), 0);
  // Ends the frame right before the entry count, which must then not be read.
  f.info.FrameLength = 26;  // a frame too short to hold the record
  EXPECT_EQ(FSX_ParseIvsFrame(&f.info, &ref, sizeof ref, 1), -1);
}

TEST(Ivs, FirstRecordMustBeTheTable) {
  jxmf::Frame fr(jxmf::kAux, 5);
  auto list = List().Object(1, 1, {}).Build();
  // Another record stands where the table is expected. The table query fails, yet the list is
  // found through Payload and does not depend on the records.
  fr.Rec92(1, 2).Payload(list);
  auto bytes = fr.Build();
  FSX_FrameInfo info{};
  info.MediaType = 3;
  info.SubType = 7;
  info.FrameStart = bytes.data();
  info.FrameLength = static_cast<uint32_t>(bytes.size());
  info.Payload = bytes.data() + fr.PayloadOffset();
  info.PayloadLength = static_cast<uint32_t>(list.size());
  FSX_IvsTableRef ref;
  EXPECT_EQ(FSX_ParseIvsFrame(&info, &ref, sizeof ref, 1), -1);
  EXPECT_EQ(FSX_ParseIvsFrame(&info, nullptr, 0, 0), 1);  // the list still reads
}

}  // namespace
