/*
 * Assembles an AVI file image in memory from nested RIFF pieces. Chunk, Raw, BeforeMovi and
 * NextPart only append to buffers, and Finish wraps those buffers from the inside out, so every
 * size field is written once its body is complete. Content goes to the newest part, which makes
 * the order of those calls the order in the file. Streams may come at any point before Finish,
 * because the header list is built only then. Finish changes nothing and can be called again with
 * or without the index.
 */
#include "support/AviWriter.h"

#include <cstring>

namespace fsxtest {

namespace {

// RIFF numbers are little-endian, so the low byte goes first: 0x10 becomes 10 00 00 00.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// Copies exactly four characters and no terminator, so the id must hold at least four.
void PutId(std::vector<uint8_t>& b, const char* id) { b.insert(b.end(), id, id + 4); }
void Append(std::vector<uint8_t>& b, const std::vector<uint8_t>& more) { b.insert(b.end(), more.begin(), more.end()); }

}  // namespace

AviWriter::Bytes AviWriter::ChunkBytes(const char* id, const Bytes& data, bool pad) {
  Bytes b;
  PutId(b, id);
  // The size counts the data alone, without the 8 header bytes or the pad: 5 data bytes give a
  // size of 5 and a chunk of 14 bytes.
  Put32(b, static_cast<uint32_t>(data.size()));
  Append(b, data);
  if (pad && (data.size() & 1)) b.push_back(0);
  return b;
}

AviWriter::Bytes AviWriter::ListBytes(const char* type, const Bytes& body) {
  Bytes b;
  PutId(b, "LIST");
  // The extra 4 is the type id, which lies inside the counted area: a body of 100 bytes gives a
  // size of 104 and 112 bytes in all.
  Put32(b, static_cast<uint32_t>(body.size() + 4));
  PutId(b, type);
  Append(b, body);
  return b;
}

AviWriter::AviWriter(const char* fourcc, uint16_t width, uint16_t height, uint32_t fps, uint32_t sampleRate)
    : m_fourcc(fourcc, 4), m_width(width), m_height(height), m_fps(fps), m_sampleRate(sampleRate),
      m_order(sampleRate ? "va" : "v") {}

AviWriter& AviWriter::Streams(const std::string& order, uint16_t blockAlign) {
  m_order = order;
  m_blockAlign = blockAlign;
  return *this;
}

AviWriter::Bytes AviWriter::Header() const {
  Bytes avih;
  // Whole-number division, so 25 frames a second give 40000 and 30 give 33333; a rate of 0 gives 0
  // instead of a division by zero.
  Put32(avih, m_fps ? 1000000 / m_fps : 0);            // microseconds per frame
  for (int i = 0; i < 5; ++i) Put32(avih, 0);          // bytes a second, padding, flags, frames, initial frames
  Put32(avih, static_cast<uint32_t>(m_order.size()));  // streams
  Put32(avih, 0);                                      // suggested buffer size
  Put32(avih, m_width);
  Put32(avih, m_height);
  for (int i = 0; i < 4; ++i) Put32(avih, 0);
  Bytes hdrl = ChunkBytes("avih", avih);
  for (char kind : m_order) {
    Bytes strh, strf;
    if (kind == 'v') {
      PutId(strh, "vids");
      PutId(strh, m_fourcc.c_str());
      for (int i = 0; i < 3; ++i) Put32(strh, 0);  // flags, priority and language, initial frames
      Put32(strh, 1);                              // scale
      Put32(strh, m_fps);                          // rate: frames a second
      for (int i = 0; i < 7; ++i) Put32(strh, 0);  // start, length, buffer, quality, sample size, frame
      // The format block's own size, which the fields up to the five closing zeros add up to
      // exactly.
      Put32(strf, 40);
      Put32(strf, m_width);
      Put32(strf, m_height);
      Put16(strf, 1);
      Put16(strf, 24);
      PutId(strf, m_fourcc.c_str());
      for (int i = 0; i < 5; ++i) Put32(strf, 0);
    } else if (kind == 'a') {
      PutId(strh, "auds");
      for (int i = 0; i < 4; ++i) Put32(strh, 0);  // handler, flags, priority and language, initial frames
      Put32(strh, m_blockAlign);                   // scale: the block size
      // Rate divided by scale is the sample rate: at 8000 Hz and block align 2, 16000 / 2 gives
      // 8000.
      Put32(strh, m_sampleRate * m_blockAlign);    // rate: bytes a second
      for (int i = 0; i < 4; ++i) Put32(strh, 0);  // start, length, buffer, quality
      Put32(strh, m_blockAlign);                   // sample size
      for (int i = 0; i < 2; ++i) Put32(strh, 0);  // frame
      const bool pcm = m_blockAlign == 2;
      Put16(strf, pcm ? 1 : 6);  // PCM or A-law
      Put16(strf, 1);
      Put32(strf, m_sampleRate);
      Put32(strf, m_sampleRate * m_blockAlign);
      Put16(strf, m_blockAlign);
      Put16(strf, static_cast<uint16_t>(8 * m_blockAlign));
      Put16(strf, 0);
    } else {
      PutId(strh, "txts");
      for (int i = 0; i < 13; ++i) Put32(strh, 0);
    }
    Bytes strl = ChunkBytes("strh", strh);
    // A text stream leaves strf empty, so its list holds the stream header only.
    if (!strf.empty()) Append(strl, ChunkBytes("strf", strf));
    Append(hdrl, ListBytes("strl", strl));
  }
  return ListBytes("hdrl", hdrl);
}

AviWriter& AviWriter::Chunk(const char* id, const Bytes& data, bool key) {
  Bytes& movi = m_movi.back();
  // Finish writes the index for the first part only, so chunks of later parts get no entry. The
  // offset counts from the 'movi' type id and must be taken before the append: the first chunk is
  // at 4, and after one with 5 data bytes the next is at 18.
  if (m_movi.size() == 1)
    m_entries.push_back(
        {std::string(id, 4), static_cast<uint32_t>(movi.size() + 4), static_cast<uint32_t>(data.size()), key});
  Append(movi, ChunkBytes(id, data));
  return *this;
}

// These bytes get no header, padding or index entry, but they do move the offsets of the chunks
// that follow.
AviWriter& AviWriter::Raw(const Bytes& bytes) {
  Append(m_movi.back(), bytes);
  return *this;
}

AviWriter& AviWriter::BeforeMovi(const Bytes& bytes) {
  Append(m_beforeMovi, bytes);
  return *this;
}

AviWriter& AviWriter::NextPart() {
  m_movi.emplace_back();
  return *this;
}

AviWriter::Bytes AviWriter::Finish(bool index) const {
  Bytes out;
  for (size_t part = 0; part < m_movi.size(); ++part) {
    Bytes body;
    PutId(body, part == 0 ? "AVI " : "AVIX");
    if (part == 0) {
      Append(body, Header());
      Append(body, m_beforeMovi);
    }
    Append(body, ListBytes("movi", m_movi[part]));
    if (part == 0 && index) {
      Bytes idx;
      for (const Entry& e : m_entries) {
        PutId(idx, e.id.c_str());
        Put32(idx, e.key ? 0x10 : 0);  // AVIIF_KEYFRAME
        Put32(idx, e.offset);
        Put32(idx, e.size);
      }
      Append(body, ChunkBytes("idx1", idx));
    }
    PutId(out, "RIFF");
    // Nothing is added here, unlike in ListBytes, because the body already begins with its
    // four-byte form type.
    Put32(out, static_cast<uint32_t>(body.size()));
    Append(out, body);
  }
  return out;
}

}  // namespace fsxtest
