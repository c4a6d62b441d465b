#include "formats/IvsParser.h"

#include <cstddef>
#include <cstring>

#include "base/Result.h"
#include "layouts/ByteLoads.h"
#include "layouts/ByteReader.h"
#include "layouts/RecordCodes.h"

namespace fsx {

namespace {

// Object list (the frame's payload): version (16 bits, 1), object count,
// list byte, then the objects. One object: id (32), type byte, point count,
// one byte not read, m (extra 32-bit words), 4 bytes not read, m words, then
// the points, four 16-bit values each. All little-endian.
constexpr size_t kListHeader = 4;
constexpr size_t kObjectHeader = 12;
constexpr size_t kPointBytes = 8;
constexpr uint32_t kMaxPoints = 10;

struct Object {
  uint32_t id;
  uint8_t type;
  uint32_t points;       // as stored
  const uint8_t* point;  // first point
};

// Walks the objects of a list, never past its end.
class ObjectWalk {
 public:
  ObjectWalk(const uint8_t* list, size_t length) : m_p(list + kListHeader), m_end(list + length) {}
  // The next object that lies wholly inside the list, or false.
  bool Next(Object* o) {
    const ByteReader h(m_p, static_cast<size_t>(m_end - m_p));
    if (!h.Has(0, kObjectHeader)) return false;
    size_t extra = size_t{h.U8(7)} * 4;
    size_t points = h.U8(5);
    size_t size = kObjectHeader + extra + points * kPointBytes;
    if (!h.Has(0, size)) return false;
    o->id = h.Le32(0);
    o->type = h.U8(4);
    o->points = static_cast<uint32_t>(points);
    o->point = m_p + kObjectHeader + extra;
    m_p += size;  // the next object begins after all of this one's points
    return true;
  }

 private:
  const uint8_t* m_p;
  const uint8_t* m_end;
};

// The walk vouched for the points' bytes.
void CopyPoints(uint16_t (*dst)[4], const Object& o, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    for (int k = 0; k < 4; ++k) dst[i][k] = LoadLe16(o.point + i * kPointBytes + 2 * k);
}

// How many objects of the list lie wholly inside it (at most the stored count).
uint32_t SoundObjects(const uint8_t* list, size_t length, uint32_t count) {
  ObjectWalk walk(list, length);
  Object o;
  uint32_t n = 0;
  while (n < count && walk.Next(&o)) ++n;
  return n;
}

int ObjectList(const FSX_FrameInfo* f, void* out, int32_t outSize) {
  const uint8_t* list = f->Payload;
  size_t length = list ? f->PayloadLength : 0;
  const ByteReader h(list, length);
  if (!h.Has(0, kListHeader) || h.Le16(0) != 1) return Result::IvsVersion;
  uint32_t count = h.U8(2);
  if (count == 0) return Result::IvsCount;
  uint32_t sound = SoundObjects(list, length, count);
  if (!out) return static_cast<int>(sound);
  size_t room = outSize > 0 ? static_cast<size_t>(outSize) / sizeof(FSX_IvsObjectInfo) : 0;
  auto* rec = static_cast<FSX_IvsObjectInfo*>(out);
  ObjectWalk walk(list, length);
  Object o;
  for (uint32_t i = 0; i < sound && i < room && walk.Next(&o); ++i) {
    FSX_IvsObjectInfo r;
    std::memset(&r, 0, sizeof r);
    r.objectId = o.id;
    r.typeFlag = o.type != 3 ? 1 : 0;
    r.pointCount = o.points;
    CopyPoints(r.points, o, o.points < kMaxPoints ? o.points : kMaxPoints);
    std::memcpy(&rec[i], &r, sizeof r);
  }
  return static_cast<int>(sound);
}

int ObjectListEx(const FSX_FrameInfo* f, void* out, int32_t outSize) {
  if (outSize <= 0 || !out) return Result::Refused;
  const uint8_t* list = f->Payload;
  size_t length = list ? f->PayloadLength : 0;
  const ByteReader h(list, length);
  if (!h.Has(0, kListHeader) || h.Le16(0) != 1) return Result::IvsVersion;
  uint32_t count = h.U8(2);
  if (count == 0) return 0;
  if (count > 200) return Result::IvsCount;
  size_t room = static_cast<size_t>(outSize) / sizeof(FSX_IvsObjectInfoEx);
  auto* base = static_cast<uint8_t*>(out);
  ObjectWalk walk(list, length);
  Object o;
  uint32_t written = 0;
  while (written < count && written < room && walk.Next(&o)) {
    // The record is not cleared: bytes 105 on and point slots beyond
    // pointCount keep what the caller's buffer held.
    uint8_t* r = base + size_t{written} * sizeof(FSX_IvsObjectInfoEx);
    uint32_t n = o.points < kMaxPoints ? o.points : kMaxPoints;
    int32_t marker = -1;
    uint32_t typeFlag = o.type < 3 ? 1 : 0, type = o.type, index = written;
    std::memcpy(r + offsetof(FSX_IvsObjectInfoEx, marker), &marker, 4);
    std::memcpy(r + offsetof(FSX_IvsObjectInfoEx, objectId), &o.id, 4);
    std::memcpy(r + offsetof(FSX_IvsObjectInfoEx, typeFlag), &typeFlag, 4);
    uint16_t pts[kMaxPoints][4];
    CopyPoints(pts, o, n);
    std::memcpy(r + offsetof(FSX_IvsObjectInfoEx, points), pts, n * kPointBytes);
    std::memcpy(r + offsetof(FSX_IvsObjectInfoEx, pointCount), &n, 4);
    std::memcpy(r + offsetof(FSX_IvsObjectInfoEx, objectType), &type, 4);
    std::memcpy(r + offsetof(FSX_IvsObjectInfoEx, objectIndex), &index, 4);
    r[offsetof(FSX_IvsObjectInfoEx, listByte)] = h.U8(3);
    ++written;
  }
  return static_cast<int>(written * sizeof(FSX_IvsObjectInfoEx));
}

// The IVS table: the frame's first extension record (offset 24): tag 0x84,
// version, a 16-bit entry count n, then n entries of 4 bytes.
int Table(const FSX_FrameInfo* f, void* out, int32_t outSize) {
  if (!out || outSize < static_cast<int32_t>(sizeof(FSX_IvsTableRef))) return Result::IvsRoom;
  const uint8_t* frame = f->FrameStart;
  const ByteReader h(frame, frame ? f->FrameLength : 0);
  // The records end where the extension area ends (its length is byte 22).
  size_t recordsEnd = h.Has(0, 24) ? 24 + size_t{h.U8(22)} : 0;
  if (recordsEnd > h.Size()) recordsEnd = h.Size();
  if (recordsEnd < 28 || h.U8(24) != 0x84) return Result::Refused;
  uint8_t version = h.U8(25);
  if (version == 0) return Result::IvsVersion;
  if (version != 1) return 0;
  size_t n = h.Le16(26);
  if (n == 0) return Result::IvsCount;
  // A count that runs past the records is refused: no reference beyond them.
  if (28 + 4 * n > recordsEnd) return Result::IvsCount;
  FSX_IvsTableRef ref;
  size_t length = 4 * n;
  ref.length = static_cast<uint32_t>(length <= static_cast<size_t>(outSize) ? length : static_cast<size_t>(outSize));
  ref.entries = frame + 28;
  std::memcpy(out, &ref, sizeof ref);
  return Result::Ok;
}

}  // namespace

int IvsParser::Parse(const FSX_FrameInfo* frame, void* out, int32_t outSize, int32_t kind) {
  if (!frame || frame->MediaType != FSX_MEDIA_AUX || frame->SubType != SubType::Ivs) return Result::Refused;
  switch (kind) {
    case IvsKind::Objects: return ObjectList(frame, out, outSize);
    case IvsKind::Table: return Table(frame, out, outSize);
    case IvsKind::ObjectsEx: return ObjectListEx(frame, out, outSize);
    default: return 0;
  }
}

}  // namespace fsx
