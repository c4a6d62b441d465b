// framesift-make-samples DIR: writes small sample recordings of every format
// the test writers can build, clean and with typical damage, so that the
// framesift tool has something real to show.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/AviWriter.h"
#include "support/BlockWriter.h"
#include "support/IvsWriter.h"
#include "support/JxmfWriter.h"
#include "support/JxnkWriter.h"
#include "support/PsWriter.h"
#include "support/StartCodeWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace jx = fsxtest::jxmf;

void Append(Bytes& to, const Bytes& b) { to.insert(to.end(), b.begin(), b.end()); }

// Two seconds of 25 fps video in groups of a key frame and predicted frames,
// an audio frame per video frame pair, an IVS frame and a JPEG picture.
Bytes JxmfClean() {
  Bytes out;
  uint32_t seq = 1;
  for (int g = 0; g < 4; ++g) {
    uint32_t t = jx::PackTime(2024, 3, 9, 14, 30, 10 + g / 2);
    Append(out, jx::Frame(jx::kKey)
                    .Sequence(seq++)
                    .Time(t)
                    .Size80(0, 704, 576)
                    .Codec81(8, 25)
                    .Check88(jx::Check::Crc32)
                    .Payload(3000 + 97 * g, static_cast<uint8_t>(g))
                    .Build());
    for (int p = 0; p < 11; ++p) {
      Append(out, jx::Frame(jx::kPredicted)
                      .Sequence(seq++)
                      .Time(t)
                      .Check88(jx::Check::WordSum)
                      .Payload(600 + 23 * ((p * 7 + g) % 11), static_cast<uint8_t>(g * 13 + p))
                      .Build());
      if (p % 2 == 0)
        Append(out, jx::Frame(jx::kAudio).Time(t).Audio83(1, 14, 2).Check88(jx::Check::Crc32).Payload(320, 99).Build());
    }
    if (g == 1) {
      Bytes list = fsxtest::ivs::List(0x01)
                       .Object(17, 1, fsxtest::ivs::Points(4))
                       .Object(18, 2, fsxtest::ivs::Points(2))
                       .Build();
      Append(out, jx::Frame(jx::kAux, 5).Sequence(seq).Time(t).Ivs84({0x01020304, 0x0A0B0C0D}).Payload(list).Build());
      Append(out, jx::Frame(jx::kAux, 6).Time(t).Check88(jx::Check::Crc32).Picture("JPEG", jx::Pattern(500, 3)).Build());
    }
  }
  return out;
}

// The same kind of recording with damage: junk between frames, a payload
// checksum failure, a header checksum failure, a sequence gap and a cut-off
// last frame.
Bytes JxmfDamaged() {
  Bytes out;
  uint32_t seq = 1;
  uint32_t t = jx::PackTime(2024, 3, 9, 14, 31, 0);
  auto key = [&](uint32_t s, uint8_t seed) {
    return jx::Frame(jx::kKey).Sequence(s).Time(t).Size80(0, 704, 576).Codec81(8, 25).Check88(jx::Check::Crc32)
        .Payload(2000, seed).Build();
  };
  auto pred = [&](uint32_t s, uint8_t seed, bool right = true) {
    return jx::Frame(jx::kPredicted).Sequence(s).Time(t).Check88(jx::Check::WordSum, right).Payload(700, seed).Build();
  };
  Append(out, key(seq++, 1));
  for (int p = 0; p < 5; ++p) Append(out, pred(seq++, static_cast<uint8_t>(10 + p)));
  Append(out, jx::Pattern(123, 7));                     // junk between frames
  Append(out, pred(seq++, 20, false));                  // payload checksum failure
  Append(out, jx::Frame(jx::kPredicted).Sequence(seq++).Time(t).BadHeaderSum().Payload(300, 21).Build());
  seq += 5;                                             // five frames lost
  Append(out, pred(seq++, 22));
  Append(out, key(seq++, 2));
  for (int p = 0; p < 3; ++p) Append(out, pred(seq++, static_cast<uint8_t>(30 + p)));
  Bytes last = pred(seq++, 40);
  last.resize(last.size() / 2);                         // cut off
  Append(out, last);
  return out;
}

Bytes StartCodeClean() {
  fsxtest::StartCodeWriter w;
  for (int g = 0; g < 4; ++g) {
    fsxtest::KeyHeader h;
    h.variant = 1;
    h.rate = 25;
    h.width = 352;
    h.height = 288;
    h.date = fsxtest::PackDate(2019, 3, 9, 9, 15, 2 * g);
    w.Key(0xFD, h, fsxtest::PayloadBytes(2500 + 50 * g, 1 + g));
    for (int p = 0; p < 9; ++p) {
      w.Predicted(0xFC, fsxtest::PayloadBytes(400 + 31 * p, 100 + g * 10 + p));
      if (p % 3 == 0) w.Audio(14, 2, fsxtest::PayloadBytes(320, 7));
    }
  }
  return w.bytes();
}

Bytes StartCodeDamaged() {
  fsxtest::StartCodeWriter w;
  fsxtest::KeyHeader h;
  h.rate = 25;
  h.width = 352;
  h.height = 288;
  h.date = fsxtest::PackDate(2019, 3, 9, 9, 20, 0);
  w.Key(0xFD, h, fsxtest::PayloadBytes(2000, 1));
  w.Predicted(0xFC, fsxtest::PayloadBytes(500, 2));
  w.Raw(fsxtest::PayloadBytes(77, 3));                  // junk between frames
  w.Predicted(0xFC, fsxtest::PayloadBytes(500, 4));
  w.Key(0xFD, h, fsxtest::PayloadBytes(2000, 5));
  w.Predicted(0xFC, fsxtest::PayloadBytes(600, 6), 900);  // declared longer than it is
  Bytes out = w.bytes();
  return out;
}

// A program stream of synthetic MPEG-4 Part 2 pictures: a sequence header
// and a picture start per frame, with audio packets between.
Bytes ProgramStream() {
  fsxtest::PsWriter w;
  for (int i = 0; i < 12; ++i) {
    Bytes video = {0x00, 0x00, 0x01, 0xB6, static_cast<uint8_t>(i % 6 == 0 ? 0x00 : 0x40)};
    Append(video, fsxtest::PsWriter::Filler(900 + 40 * (i % 5), static_cast<uint8_t>(i)));
    w.Pack(i == 0).Pes(0xE0, video, 90000u + 3600u * static_cast<uint32_t>(i));
    if (i % 2 == 1) w.Pack().Pes(0xC0, fsxtest::PsWriter::Filler(400, 50), 90000u + 3600u * static_cast<uint32_t>(i));
  }
  return w.Data();
}

// An AVI file of H.264 chunks (an IDR picture every 8 frames) with audio.
Bytes Avi() {
  fsxtest::AviWriter w("H264", 320, 240, 25, 8000);
  for (int i = 0; i < 16; ++i) {
    // An IDR slice, or a predicted slice (first_mb_in_slice 0, slice_type 0).
    Bytes chunk = {0x00, 0x00, 0x00, 0x01, static_cast<uint8_t>(i % 8 == 0 ? 0x65 : 0x41),
                   static_cast<uint8_t>(i % 8 == 0 ? 0x88 : 0xE0)};
    Append(chunk, fsxtest::PsWriter::Filler(700 + 30 * (i % 4), static_cast<uint8_t>(i)));
    w.Chunk("00dc", chunk);
    if (i % 2 == 1) w.Chunk("01wb", fsxtest::PsWriter::Filler(640, 9));
  }
  return w.Finish();
}

// MPEG-4 Part 2 pictures behind a header group every fourth picture (the
// group's object layer gives 352x288), cut into 1024-byte blocks, with
// audio frames between them.
Bytes Block() {
  const Bytes group = {0x00, 0x00, 0x01, 0xB0, 0xF5, 0x00, 0x00, 0x01, 0xB5, 0x09, 0x00, 0x00, 0x01, 0x00,
                       0x00, 0x00, 0x01, 0x20, 0x00, 0x86, 0xC4, 0x00, 0x67, 0x0C, 0x58, 0x10, 0x78, 0x51};
  fsxtest::BlockWriter w;
  fsxtest::BlockHeader h;
  h.time = 1552122000;  // 2019-03-09 09:00:00 UTC
  uint32_t number = 1;
  for (int part = 0; part < 3; ++part) {
    Bytes stream;
    for (int i = 0; i < 8; ++i) {
      if (i % 4 == 0) Append(stream, group);
      Append(stream, {0x00, 0x00, 0x01, 0xB6});
      Append(stream, fsxtest::PayloadBytes(600 + static_cast<size_t>(i * 37 % 200), 10 * part + i));
    }
    number = w.Video(stream, number, h);
    w.Audio(14, 2, fsxtest::PayloadBytes(320, 5));
    h.time += 1;
  }
  return w.bytes();
}

// JXNK video frames of MPEG-4 Part 2 pictures, a key picture with its
// headers every fourth, and audio frames between.
Bytes Jxnk() {
  namespace m4 = fsxtest::mpeg4;
  fsxtest::JxnkWriter w;
  for (int i = 0; i < 12; ++i) {
    Bytes payload = i % 4 == 0 ? fsxtest::Concat({m4::VisualObject(), m4::ObjectLayer(1, 0x86, 0xC4, 0x00, 0x67),
                                                  m4::GroupOfVops(9, 30, i / 4), m4::UserData(25), m4::Vop(900)})
                               : m4::Vop(300 + 20 * static_cast<size_t>(i));
    w.Video(payload);
    if (i % 2 == 1) w.Audio(14, 2, fsxtest::PayloadBytes(320, 3));
  }
  return w.bytes();
}

bool Write(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "framesift-make-samples: %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) std::fprintf(stderr, "framesift-make-samples: %s: write failed\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !std::strcmp(argv[1], "--help")) {
    std::printf("usage: framesift-make-samples DIR\n"
                "Writes small sample recordings of each format into DIR.\n");
    return argc == 2 ? 0 : 2;
  }
  std::string dir = argv[1];
  struct Sample {
    const char* name;
    Bytes (*make)();
  } samples[] = {
      {"jxmf-clean.jxmf", JxmfClean},
      {"jxmf-damaged.jxmf", JxmfDamaged},
      {"startcode-clean.sc", StartCodeClean},
      {"startcode-damaged.sc", StartCodeDamaged},
      {"ps-clean.mpg", ProgramStream},
      {"avi-clean.avi", Avi},
      {"block-clean.blk", Block},
      {"jxnk-clean.jxnk", Jxnk},
  };
  for (const Sample& s : samples) {
    std::string path = dir + "/" + s.name;
    if (!Write(path, s.make())) return 3;
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
