#include "support/AviWriter.h"

#include <cstring>

namespace fsxtest {

namespace {

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutId(std::vector<uint8_t>& b, const char* id) { b.insert(b.end(), id, id + 4); }
void PutChunk(std::vector<uint8_t>& b, const char* id, const std::vector<uint8_t>& data) {
  PutId(b, id);
  Put32(b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() & 1) b.push_back(0);
}
std::vector<uint8_t> List(const char* type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> b;
  PutId(b, "LIST");
  Put32(b, static_cast<uint32_t>(body.size() + 4));
  PutId(b, type);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

}  // namespace

AviWriter::AviWriter(const char* fourcc, uint16_t width, uint16_t height, uint32_t fps, uint32_t sampleRate) {
  Bytes avih;
  Put32(avih, fps ? 1000000 / fps : 0);  // microseconds per frame
  for (int i = 0; i < 5; ++i) Put32(avih, 0);  // bytes a second, padding, flags, frames, initial frames
  Put32(avih, sampleRate ? 2 : 1);              // streams
  Put32(avih, 0);                               // suggested buffer size
  Put32(avih, width);
  Put32(avih, height);
  for (int i = 0; i < 4; ++i) Put32(avih, 0);
  Bytes vstrh;
  PutId(vstrh, "vids");
  PutId(vstrh, fourcc);
  for (int i = 0; i < 3; ++i) Put32(vstrh, 0);  // flags, priority and language, initial frames
  Put32(vstrh, 1);                               // scale
  Put32(vstrh, fps);                             // rate: frames a second
  for (int i = 0; i < 7; ++i) Put32(vstrh, 0);  // start, length, buffer, quality, sample size, frame
  Bytes vstrf;
  Put32(vstrf, 40);
  Put32(vstrf, width);
  Put32(vstrf, height);
  Put16(vstrf, 1);
  Put16(vstrf, 24);
  PutId(vstrf, fourcc);
  for (int i = 0; i < 5; ++i) Put32(vstrf, 0);
  Bytes vstrl;
  PutChunk(vstrl, "strh", vstrh);
  PutChunk(vstrl, "strf", vstrf);
  Bytes hdrl;
  PutChunk(hdrl, "avih", avih);
  Bytes lists = List("strl", vstrl);
  hdrl.insert(hdrl.end(), lists.begin(), lists.end());
  if (sampleRate) {
    Bytes astrh;
    PutId(astrh, "auds");
    for (int i = 0; i < 4; ++i) Put32(astrh, 0);  // handler, flags, priority and language, initial frames
    Put32(astrh, 1);                               // scale: the block size
    Put32(astrh, sampleRate);                      // rate: blocks a second
    for (int i = 0; i < 4; ++i) Put32(astrh, 0);  // start, length, buffer, quality
    Put32(astrh, 1);                               // sample size
    for (int i = 0; i < 2; ++i) Put32(astrh, 0);  // frame
    Bytes astrf;
    Put16(astrf, 6);  // A-law
    Put16(astrf, 1);
    Put32(astrf, sampleRate);
    Put32(astrf, sampleRate);
    Put16(astrf, 1);
    Put16(astrf, 8);
    Put16(astrf, 0);
    Bytes astrl;
    PutChunk(astrl, "strh", astrh);
    PutChunk(astrl, "strf", astrf);
    Bytes l = List("strl", astrl);
    hdrl.insert(hdrl.end(), l.begin(), l.end());
  }
  m_header = List("hdrl", hdrl);
}

AviWriter& AviWriter::Chunk(const char* id, const Bytes& data, bool key) {
  m_entries.push_back(
      {std::string(id, 4), static_cast<uint32_t>(m_movi.size() + 4), static_cast<uint32_t>(data.size()), key});
  PutChunk(m_movi, id, data);
  return *this;
}

AviWriter& AviWriter::Raw(const Bytes& bytes) {
  m_movi.insert(m_movi.end(), bytes.begin(), bytes.end());
  return *this;
}

AviWriter::Bytes AviWriter::Finish(bool index) const {
  Bytes body;
  PutId(body, "AVI ");
  body.insert(body.end(), m_header.begin(), m_header.end());
  Bytes movi = List("movi", m_movi);
  body.insert(body.end(), movi.begin(), movi.end());
  if (index) {
    Bytes idx;
    for (const Entry& e : m_entries) {
      PutId(idx, e.id.c_str());
      Put32(idx, e.key ? 0x10 : 0);  // AVIIF_KEYFRAME
      Put32(idx, e.offset);
      Put32(idx, e.size);
    }
    PutChunk(body, "idx1", idx);
  }
  Bytes out;
  PutId(out, "RIFF");
  Put32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace fsxtest
