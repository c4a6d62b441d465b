// framesift-make-fuzz-corpus DIR: writes the seed corpora of the fuzz
// targets into DIR/<target>/, small streams of every format made by the
// test writers (clean and with typical damage), each behind the option
// bytes its target reads first. The seeds are committed under fuzz/corpus/;
// run this again after a writer or a target's input layout changes.
#include <sys/stat.h>

#include <cerrno>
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

// Joins the parts into a new buffer. The list holds copies of its parts, so "out = Cat({out,
// more})" is a valid way to append.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One object list shared by several seeds: it is the payload of an auxiliary frame in the JXMF and
// start-code streams, and stands by itself in the fuzz_ivs seeds.
Bytes IvsList() {
  return fsxtest::ivs::List(0x01)
      .Object(17, 1, fsxtest::ivs::Points(4))
      .Object(18, 2, fsxtest::ivs::Points(12), 2)
      .Build();
}

// Undamaged frames that vary in kind, checksum and size, so that one short stream passes through
// several branches of a parser.
Bytes JxmfClean() {
  Bytes out;
  uint32_t t = jx::PackTime(2024, 3, 9, 14, 30, 10);
  for (uint32_t s = 1; s <= 4; ++s) {
    // Frames 1 and 4 are key frames, as s % 3 is 1 for them. Odd numbers carry a CRC-32 and even
    // ones a word sum, and the payloads grow from 160 to 280 bytes.
    out = Cat({out, jx::Frame(s % 3 == 1 ? jx::kKey : jx::kPredicted)
                        .Sequence(s)
                        .Time(t)
                        .Size80(0, 704, 576)
                        .Codec81(8, 25)
                        .Check88(s % 2 ? jx::Check::Crc32 : jx::Check::WordSum)
                        .Payload(120 + 40 * s, static_cast<uint8_t>(s))
                        .Build()});
    // An audio frame between video frames 2 and 3; it is given no sequence number, so the video
    // numbering runs on across it.
    if (s == 2)
      out =
          Cat({out, jx::Frame(jx::kAudio).Time(t).Audio83(1, 14, 2).Check88(jx::Check::Crc32).Payload(160, 9).Build()});
  }
  return out;
}

// Covers header records that the clean stream does not use: two kinds of auxiliary frame, one with
// an object list and one with a picture, and a key frame that carries many records at once.
Bytes JxmfExtras() {
  uint32_t t = jx::PackTime(2024, 3, 9, 14, 30, 11);
  return Cat({jx::Frame(jx::kAux, 5).Sequence(1).Time(t).Ivs84({0x01020304, 0x0A0B0C0D}).Payload(IvsList()).Build(),
              jx::Frame(jx::kAux, 6).Time(t).Check88(jx::Check::Crc32).Picture("JPEG", jx::Pattern(200, 3)).Build(),
              jx::Frame(jx::kKey)
                  .Sequence(2)
                  .Time(t)
                  .Size82(1, 1920, 1080)
                  .Rec91()
                  .Rec92(3, 4)
                  .RecFF(1, 640, 480, 25, 2)
                  .Rec72(1, 2, 3)
                  .Payload(100, 5)
                  .Build()});
}

// One fault for each place: 37 stray bytes between frames, a wrong payload sum, a bad header sum,
// a jump from number 3 to 7, a declared length of 5000000 over 50 bytes, and a wrong picture
// checksum. Sound frames stand among them so that a parser has something to find again.
Bytes JxmfDamaged() {
  uint32_t t = jx::PackTime(2024, 3, 9, 14, 31, 0);
  Bytes last = jx::Frame(jx::kPredicted).Sequence(9).Time(t).Payload(300, 8).Build();
  // Half a frame, which has to stay last in the list below: only there does the cut coincide with
  // the end of the input.
  last.resize(last.size() / 2);
  return Cat(
      {jx::Frame(jx::kKey).Sequence(1).Time(t).Size80(0, 704, 576).Check88(jx::Check::Crc32).Payload(200, 1).Build(),
       jx::Pattern(37, 7),
       jx::Frame(jx::kPredicted).Sequence(2).Time(t).Check88(jx::Check::WordSum, false).Payload(150, 2).Build(),
       jx::Frame(jx::kPredicted).Sequence(3).Time(t).BadHeaderSum().Payload(100, 3).Build(),
       jx::Frame(jx::kPredicted).Sequence(7).Time(t).Payload(100, 4).Build(),
       jx::Frame(jx::kPredicted).Sequence(8).Time(t).DeclaredLength(5000000).Payload(50, 5).Build(),
       jx::Frame(jx::kAux, 6).Time(t).PictureCrcWrong().Picture("JPEG", jx::Pattern(90, 3)).Build(), last});
}

// Goes through several key and predicted frame codes, with one audio and one auxiliary frame
// between them. The key frames share one header, so picture size and date stay the same
// throughout.
Bytes StartCodeClean() {
  fsxtest::StartCodeWriter w;
  fsxtest::KeyHeader h;
  h.variant = 1;
  h.width = 352;
  h.height = 288;
  h.date = fsxtest::PackDate(2019, 3, 9, 9, 15, 0);
  w.Key(0xFD, h, fsxtest::PayloadBytes(300, 1));
  w.Predicted(0xFC, fsxtest::PayloadBytes(120, 2));
  w.Audio(14, 2, fsxtest::PayloadBytes(160, 3));
  w.Aux(IvsList());
  w.Key(0xFB, h, fsxtest::PayloadBytes(200, 4));
  w.Key(0xFE, h, fsxtest::PayloadBytes(100, 5));
  w.Predicted(0xFA, fsxtest::PayloadBytes(80, 6));
  w.Predicted(0xFC, fsxtest::PayloadBytes(90, 7));
  return w.bytes();
}

Bytes StartCodeDamaged() {
  fsxtest::StartCodeWriter w;
  w.Key(0xFD, fsxtest::PayloadBytes(200, 1));
  // These 33 bytes belong to no frame, so a reader has to search for the next start code.
  w.Raw(fsxtest::PayloadBytes(33, 3));
  w.Predicted(0xFC, fsxtest::PayloadBytes(100, 2), 900);
  w.Predicted(0xFC, fsxtest::PayloadBytes(100, 4), 2);
  w.Audio(14, 2, fsxtest::PayloadBytes(100, 5), 60000);
  w.Aux(fsxtest::PayloadBytes(40, 6), 3);
  // A whole key frame at the end, to be found again after the damage before it.
  w.Key(0xFD, fsxtest::PayloadBytes(120, 7));
  return w.bytes();
}

// Four MPEG-4 pictures in packs of their own, with audio after the second and the fourth. The time
// stamps step by 3600 ticks of the 90 kHz clock, which is 40 ms or 25 pictures a second.
Bytes ProgramStream() {
  fsxtest::PsWriter w;
  for (int i = 0; i < 4; ++i) {
    // The two top bits behind the B6 start code give the coding type: 0x00 is an intra picture,
    // 0x40 a predicted one. Only the first picture is intra.
    Bytes video = {0x00, 0x00, 0x01, 0xB6, static_cast<uint8_t>(i == 0 ? 0x00 : 0x40)};
    if (i == 0)
      video = Cat({{0x00, 0x00, 0x01, 0xB0, 0x01, 0x00, 0x00, 0x01, 0xB5, 0x09},
                   fsxtest::mpeg4::ObjectLayer(1, 0x86, 0x84, 0x00, 0x67),
                   video});
    video = Cat({video, fsxtest::PsWriter::Filler(150 + 20 * i, static_cast<uint8_t>(i))});
    w.Pack(i == 0).Pes(0xE0, video, 90000u + 3600u * static_cast<uint32_t>(i));
    if (i % 2) w.Pack().Pes(0xC0, fsxtest::PsWriter::Filler(100, 50), 90000u + 3600u * static_cast<uint32_t>(i));
  }
  // Ends on a private stream 1 packet, which is neither of the two streams before it.
  w.Pack().Pes(0xBD, fsxtest::PsWriter::Filler(40, 9));
  return w.Data();
}

// The same kind of stream with H.264 inside: the parameter sets and an IDR picture (0x65) come
// first, then two ordinary slices (0x41).
Bytes ProgramStreamH264() {
  fsxtest::PsWriter w;
  const Bytes sps = {0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x1E, 0x95, 0xA8, 0x28, 0x0F, 0x64, 0x80};
  const Bytes pps = {0x00, 0x00, 0x00, 0x01, 0x68, 0xCE, 0x3C, 0x80};
  for (int i = 0; i < 3; ++i) {
    Bytes video =
        i == 0 ? Cat({sps, pps, {0x00, 0x00, 0x00, 0x01, 0x65, 0x88}}) : Bytes{0x00, 0x00, 0x00, 0x01, 0x41, 0xE0};
    video = Cat({video, fsxtest::PsWriter::Filler(200, static_cast<uint8_t>(i))});
    w.Pack(i == 0).Pes(0xE0, video, 90000u + 3600u * static_cast<uint32_t>(i), i == 1 ? 3 : 0);
  }
  return w.Data();
}

// Four video chunks whose opening bytes suit the FourCC, with an audio chunk after the second and
// the fourth. A FourCC other than H264 and MJPG gets MPEG-4 pictures.
Bytes Avi(const char* fourcc) {
  fsxtest::AviWriter w(fourcc, 320, 240, 25, 8000);
  for (int i = 0; i < 4; ++i) {
    Bytes chunk;
    if (!std::strcmp(fourcc, "H264"))
      chunk = {0x00,
               0x00,
               0x00,
               0x01,
               static_cast<uint8_t>(i == 0 ? 0x65 : 0x41),
               static_cast<uint8_t>(i == 0 ? 0x88 : 0xE0)};
    else if (!std::strcmp(fourcc, "MJPG"))
      chunk = {0xFF, 0xD8, 0xFF, 0xE0};
    else
      chunk = Cat({fsxtest::mpeg4::Vop(4)});
    // Size and seed change with i, so no two video chunks are alike.
    chunk = Cat({chunk, fsxtest::PsWriter::Filler(100 + 10 * i, static_cast<uint8_t>(i))});
    w.Chunk("00dc", chunk);
    if (i % 2) w.Chunk("01wb", fsxtest::PsWriter::Filler(64, 9));
  }
  return w.Finish(true);
}

// The layouts of other people's muxers: an index placeholder before the
// frame data, 'rec ' lists, index chunks, a second audio stream, odd and
// empty chunks, and a further part of the file ("RIFF" "AVIX").
Bytes AviLayouts() {
  namespace m4 = fsxtest::mpeg4;
  using W = fsxtest::AviWriter;
  fsxtest::AviWriter w("XVID", 176, 144, 25, 8000);
  // One video and two audio streams, which is why chunks named 02wb appear below.
  w.Streams("vaa", 2);
  // The JUNK chunk holds what looks like a 01wb chunk of 16 bytes. A reader that searches for
  // chunk names, instead of stepping over JUNK by its length, would report audio that is not
  // there.
  w.BeforeMovi(W::ChunkBytes("JUNK", Cat({{'0', '1', 'w', 'b', 0x10, 0, 0, 0}, Bytes(16, 0)})));
  w.Chunk("00dc", Cat({m4::VisualObject(), m4::ObjectLayer(1, 0x86, 0x84, 0x00, 0x67), m4::Vop(61)}));
  // The first chunk in the list has 33 bytes; RIFF pads odd chunks to an even length, so a reader
  // that forgets this misses the second by one byte.
  w.Raw(W::ListBytes("rec ", Cat({W::ChunkBytes("01wb", fsxtest::PsWriter::Filler(33, 1)),
                                  W::ChunkBytes("02wb", fsxtest::PsWriter::Filler(20, 2))})));
  // Two pictures in one chunk with stream headers between them, so one chunk does not mean one
  // picture.
  w.Chunk("00dc", Cat({m4::Vop(40), m4::VisualObject(), m4::ObjectLayer(1, 0x86, 0x84, 0x00, 0x67), m4::Vop(30)}));
  // A chunk of no bytes, followed by an index chunk that carries no media.
  w.Chunk("00dc", {}).Chunk("ix00", Bytes(24, 0));
  // The audio chunk starts with a start-code audio header of its own, whose length 0x40 0x00, low
  // byte first, matches the 64 bytes behind it.
  w.Raw(W::ChunkBytes("01wb", Cat({{0x00, 0x00, 0x01, 0xF0, 14, 2, 0x40, 0x00}, fsxtest::PsWriter::Filler(64, 3)}),
                      false));
  w.NextPart().Chunk("00dc", m4::Vop(50)).Chunk("01wb", fsxtest::PsWriter::Filler(17, 4));
  return w.Finish(true);
}

// The audio stream first: its chunks are "00wb", the video's "01dc".
Bytes AviAudioFirst() {
  fsxtest::AviWriter w("H264", 320, 240, 25, 8000);
  w.Streams("av");
  w.Chunk("00wb", fsxtest::PsWriter::Filler(48, 5));
  w.Chunk("01dc", Cat({{0x00, 0x00, 0x00, 0x01, 0x65, 0x88}, fsxtest::PsWriter::Filler(90, 6)}));
  // A picture of only 7 bytes, odd in length as well.
  w.Chunk("01dc", {0x00, 0x00, 0x00, 0x01, 0x41, 0xE0, 0x11});
  w.Chunk("00wb", fsxtest::PsWriter::Filler(9, 7));
  return w.Finish(true);
}

// Mixes sound frames with 20 stray bytes and with frames whose writer is given a number that
// differs from the payload's, as in 300 beside 40 bytes.
Bytes Jxnk() {
  namespace m4 = fsxtest::mpeg4;
  fsxtest::JxnkWriter w;
  w.Video(Cat({m4::VisualObject(), m4::ObjectLayer(1, 0x86, 0x84, 0x00, 0x67), m4::GroupOfVops(10, 20, 30),
               m4::UserData(25), m4::Vop(100)}));
  w.Audio(14, 2, fsxtest::PayloadBytes(80, 3));
  w.Video(m4::Vop(60));
  w.Raw(fsxtest::PayloadBytes(20, 4));
  w.Video(m4::Vop(50), 45);
  w.Audio(14, 2, fsxtest::PayloadBytes(40, 5), 300);
  return w.bytes();
}

Bytes Block() {
  fsxtest::BlockWriter w;
  fsxtest::StartCodeWriter sc;
  // The video inside the blocks is itself a start-code stream, so it is built first and then
  // handed to the block writer as one run of bytes.
  sc.Key(0xFD, fsxtest::PayloadBytes(900, 1));
  sc.Predicted(0xFC, fsxtest::PayloadBytes(300, 2));
  uint32_t next = w.Video(sc.bytes(), 7);
  w.Audio(14, 2, fsxtest::PayloadBytes(64, 3));
  // Goes two beyond the number Video returned, which leaves a jump in the block numbers.
  w.Block(next + 2, fsxtest::PayloadBytes(50, 4));
  return w.bytes();
}

// The layouts of ordinary muxers: many packets of both streams in a pack,
// stream ids 0xE2 and 0xC1, a stream map, padding, private stream 2, the
// program end code and a second recording after it.
Bytes ProgramStreamMuxers() {
  using fsxtest::PsWriter;
  const Bytes psm = {0x00, 0x00, 0x01, 0xBC, 0x00, 0x06, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00};
  // Single packets are built by a throwaway writer, so they can be put between others as raw bytes
  // without a pack header.
  const Bytes padding = PsWriter().PesRaw(0xBE, 13, 0, 0, Bytes(10, 0xFF)).Data();
  const Bytes nav = PsWriter().PesRaw(0xBF, 13, 0, 0, PsWriter::Filler(10, 7)).Data();
  const Bytes end = {0x00, 0x00, 0x01, 0xB9};
  const Bytes pic = {0x00, 0x00, 0x01, 0xB6, 0x40};
  PsWriter w;
  w.Pack(true)
      .Raw(psm)
      .Pes(0xE2, Cat({pic, PsWriter::Filler(120, 1)}), 90000)
      .Pes(0xC1, PsWriter::Filler(40, 2), 90000);
  // No picture start and no time stamp here: the 0xE2 packet carries on the picture begun in the
  // packet before.
  w.Pes(0xE2, PsWriter::Filler(60, 3)).Raw(padding).Pes(0xC1, PsWriter::Filler(30, 4));
  w.Pack().Pes(0xC1, PsWriter::Filler(50, 5)).Raw(nav).Pes(0xE2, Cat({pic, PsWriter::Filler(80, 6)}), 93600);
  w.Pes(0xC1, PsWriter::Filler(20, 7)).Raw(end);
  // The second recording uses the stream ids 0xE0 and 0xC0 instead of 0xE2 and 0xC1, so ids learnt
  // from the first do not fit it.
  w.Pack(true).Pes(0xE0, Cat({pic, PsWriter::Filler(70, 8)})).Pack().Pes(0xC0, PsWriter::Filler(30, 9)).Raw(padding);
  w.Raw(end);
  return w.Data();
}

// The end of a whole file and what a packet header must hold: a second
// audio and video stream, a packet header whose lengths contradict each
// other before the next pack, packs of another stream and of padding at the
// end, and the file cut inside its last pack.
Bytes ProgramStreamEnds() {
  using fsxtest::PsWriter;
  const Bytes pic = {0x00, 0x00, 0x01, 0xB6, 0x40};
  const Bytes padding = PsWriter().PesRaw(0xBE, 13, 0, 0, Bytes(10, 0xFF)).Data();
  PsWriter w;
  w.Pack(true).Pes(0xE0, Cat({pic, PsWriter::Filler(90, 1)}), 90000).Pes(0xC0, PsWriter::Filler(40, 2), 90000);
  // Ends on a bare packet start code with no length, directly before the next pack header.
  w.Pes(0xE1, PsWriter::Filler(30, 3)).Pes(0xC1, PsWriter::Filler(30, 4)).Raw({0x00, 0x00, 0x01, 0xC0});
  w.Pack().Pes(0xC1, PsWriter::Filler(20, 5)).Pes(0xE0, Cat({pic, PsWriter::Filler(60, 6)}), 93600);
  // The packet length is 0x0010, or 16 bytes, while its header claims 0x30, or 48 bytes, of header
  // data. Taken at its word, the header would reach into the pack that follows.
  w.Raw({0x00, 0x00, 0x01, 0xE0, 0x00, 0x10, 0x80, 0x00, 0x30}).Pack().Pes(0xC0, PsWriter::Filler(25, 7));
  w.Pack().Pes(0xC1, PsWriter::Filler(15, 8)).Pack().Raw(padding);
  w.Pack().Pes(0xE0, Cat({pic, PsWriter::Filler(50, 9)}), 97200).Pes(0xC0, PsWriter::Filler(35, 10));
  Bytes out = w.Data();
  // Less than the 35 payload bytes given to the last packet, so the cut falls inside that packet.
  out.resize(out.size() - 20);
  return out;
}

// An MPEG-1 system stream: 12-byte pack headers and MPEG-1 packet headers
// (stuffing, the buffer field, a time stamp, a pair of them, 0x0F).
Bytes ProgramStreamMpeg1() {
  const Bytes pack = {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x01};
  auto packet = [](uint8_t id, const Bytes& header, const Bytes& payload) {
    // The length counts header and payload but not the six bytes before them, and is written high
    // byte first: a header of 1 byte and a payload of 30 give 0x00 0x1F. The casts keep only 16
    // bits, enough for the small packets here.
    const size_t n = header.size() + payload.size();
    return Cat({{0x00, 0x00, 0x01, id, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}, header, payload});
  };
  // The leading 0x2 announces one time stamp and 0x3 a pair. The value is spread around marker
  // bits: 0x2EE1 shifted right by one is 6000, and the higher bits are zero.
  const Bytes stamp = {0x21, 0x00, 0x01, 0x2E, 0xE1},
              pair = {0x31, 0x00, 0x01, 0x2E, 0xE1, 0x11, 0x00, 0x01, 0x1E, 0x21};
  const Bytes pic = {0x00, 0x00, 0x01, 0xB6, 0x40};
  return Cat({pack,
              {0x00, 0x00, 0x01, 0xBB, 0x00, 0x06, 0x80, 0x00, 0x01, 0x04, 0xE1, 0xFF},
              packet(0xE0, Cat({{0x40, 0x20}, pair}), Cat({pic, fsxtest::PsWriter::Filler(90, 1)})),
              packet(0xC0, Cat({{0xFF, 0xFF}, stamp}), fsxtest::PsWriter::Filler(40, 2)),
              pack,
              packet(0xC0, {0x0F}, fsxtest::PsWriter::Filler(30, 3)),
              packet(0xE0, Cat({{0xFF}, stamp}), Cat({pic, fsxtest::PsWriter::Filler(70, 4)})),
              pack,
              packet(0xE0, {0x0F}, fsxtest::PsWriter::Filler(50, 5)),
              pack,
              packet(0xBE, {0x0F}, Bytes(12, 0xFF))});
}

// H.264 under the FourCC avc1: Annex B chunks and chunks of NAL units each
// behind a 4-byte length (one whose length reads as a start code).
Bytes AviAvc1() {
  // Puts each NAL unit behind its size in four bytes, highest byte first; the 10 bytes of sps get
  // 00 00 00 0A.
  auto lengths = [](std::initializer_list<Bytes> nals) {
    Bytes out;
    for (const Bytes& n : nals) {
      const size_t k = n.size();
      out = Cat({out, {uint8_t(k >> 24), uint8_t(k >> 16), uint8_t(k >> 8), uint8_t(k)}, n});
    }
    return out;
  };
  const Bytes sps = {0x67, 0x42, 0x00, 0x1E, 0x95, 0xA8, 0x28, 0x0F, 0x64, 0x80}, pps = {0x68, 0xCE, 0x3C, 0x80};
  fsxtest::AviWriter w("avc1", 320, 240, 25, 8000);
  w.Chunk("00dc", lengths({sps, pps, Cat({{0x65, 0x88}, fsxtest::PsWriter::Filler(120, 1)})}));
  w.Chunk("01wb", fsxtest::PsWriter::Filler(64, 2));
  w.Chunk("00dc", lengths({Cat({{0x41, 0xE0}, fsxtest::PsWriter::Filler(80, 3)})}));
  // The second unit has 3 + 318 = 321 bytes, so its length field is 00 00 01 41. That reads like
  // an Annex B start code with a slice behind it, which tempts a reader to take the chunk for the
  // other layout. Changing 318 loses the case.
  w.Chunk("00dc", lengths({{0x06, 0x05, 0x10}, Cat({{0x21, 0x88, 0x84}, fsxtest::PsWriter::Filler(318, 4)})}));
  // The same stream now switches to start codes, so the layout has to be judged for each chunk.
  w.Chunk("00dc", Cat({{0x00, 0x00, 0x00, 0x01, 0x65, 0x88}, fsxtest::PsWriter::Filler(90, 5)}));
  return w.Finish(true);
}

// JXNK pictures of every coding type, with and without stream headers.
Bytes JxnkKinds() {
  namespace m4 = fsxtest::mpeg4;
  fsxtest::JxnkWriter w;
  w.Video(Cat({m4::VisualObject(), m4::ObjectLayer(1, 0x86, 0x84, 0x00, 0x67), m4::UserData(25), m4::Vop(100, 0)}));
  w.Video(m4::Vop(60, 1)).Video(m4::Vop(40, 2)).Audio(14, 2, fsxtest::PayloadBytes(30, 3)).Video(m4::Vop(30, 3));
  // Closes with a bare picture start code: the byte that would hold the coding type is absent.
  w.Video(m4::Vop(70, 0)).Video({0x00, 0x00, 0x01, 0xB6});
  return w.bytes();
}

// The name serves twice: its prefix selects the stream for a target, and the whole of it becomes
// part of the seed's file name.
struct Stream {
  const char* name;
  Bytes bytes;
};

// The prefixes are what the calls in main match on, so a stream added here joins the targets of
// its family by name alone. Order counts too, as the API seeds take the first match.
std::vector<Stream> Streams() {
  return {{"jxmf-clean", JxmfClean()},
          {"jxmf-extras", JxmfExtras()},
          {"jxmf-damaged", JxmfDamaged()},
          {"sc-clean", StartCodeClean()},
          {"sc-damaged", StartCodeDamaged()},
          {"ps-mpeg4", ProgramStream()},
          {"ps-h264", ProgramStreamH264()},
          {"ps-muxers", ProgramStreamMuxers()},
          {"avi-h264", Avi("H264")},
          {"avi-mjpg", Avi("MJPG")},
          {"avi-xvid", Avi("XVID")},
          {"avi-layouts", AviLayouts()},
          {"avi-audio-first", AviAudioFirst()},
          {"jxnk", Jxnk()},
          {"block", Block()},
          {"ps-ends", ProgramStreamEnds()},
          {"ps-mpeg1", ProgramStreamMpeg1()},
          {"avi-avc1", AviAvc1()},
          {"jxnk-kinds", JxnkKinds()}};
}

// Appends the matching streams to out in list order. The pointers lead into 'all', which must stay
// alive and unchanged while they are used.
const Bytes* Find(const std::vector<Stream>& all, const char* prefix, std::vector<const Stream*>* out) {
  for (const Stream& s : all)
    if (!std::strncmp(s.name, prefix, std::strlen(prefix))) out->push_back(&s);
  return nullptr;
}

// Replaces an existing file. When the file cannot be opened the reason goes to standard error; a
// short write is told by the result alone.
bool Write(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "framesift-make-fuzz-corpus: %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that it runs even after a short write. Its result counts because
  // buffered bytes may fail to reach the disk only then.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

// A program for the API-sequence target: slot bits 4-5 of each call byte.
Bytes ApiProgram(int variant) {
  Bytes p;
  switch (variant) {
    case 0:  // one stream handle, pushed in pieces, taken in every way
      p = {0x00, 0x03, 0x01, 0x00, 0x40, 0x04, 0x07, 0x01, 0x01, 0x00, 0x08, 0x09, 0x42, 0x01, 0x00,
           0x90, 0x06, 0x02, 0x04, 0x07, 0x09, 0x03, 0x01, 0x00, 0x20, 0x05, 0x07, 0x01, 0x06, 0x00,
           0x01, 0xF0, 0x00, 0x02, 0x07, 0x03, 0x07, 0x0A, 0x0B, 0x0C, 0x00, 0x0D, 0x01};
      break;
    case 1:  // two stream handles and a file handle with its indexes
      p = {0x00, 0x00, 0x10, 0x03, 0x01, 0x00, 0x30, 0x11, 0x00, 0x30, 0x24, 0x07, 0x2E, 0x00, 0x2E, 0x01,
           0x24, 0x07, 0x2F, 0x04, 0x2F, 0x0C, 0x2F, 0x80, 0x14, 0x07, 0x04, 0x03, 0x1B, 0x0F, 0x00, 0x1C,
           0x00, 0x00, 0x07, 0x01, 0x01, 0xF0, 0x00, 0x08, 0x06, 0x01, 0x08, 0x2B, 0x2C, 0x00, 0x0E, 0x01};
      break;
    default:  // refusals: bad sizes, null pieces, calls before a format is known
      p = {0x00, 0x07, 0x00, 0x02, 0x01, 0xFF, 0xFF, 0x01, 0xFF, 0xFE, 0x02, 0xFF, 0x04, 0xFF,
           0x05, 0x09, 0x00, 0x09, 0x01, 0x09, 0x02, 0x06, 0x01, 0x08, 0x0F, 0x00, 0x01, 0x00,
           0x10, 0x06, 0x00, 0x01, 0x00, 0x10, 0x04, 0x07, 0x0D, 0x00, 0x0D, 0x02};
  }
  // The program's size goes first, low byte before high, so that the stream bytes can follow it:
  // variant 0 has 43 bytes and starts with 0x2B 0x00.
  Bytes out = {static_cast<uint8_t>(p.size()), static_cast<uint8_t>(p.size() >> 8)};
  return Cat({out, p});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !std::strcmp(argv[1], "--help")) {
    std::printf(
        "usage: framesift-make-fuzz-corpus DIR\n"
        "Writes the seed corpus of each fuzz target into DIR/<target>/.\n");
    // With two arguments it was --help that led here, which is a success; a wrong count gives 2.
    return argc == 2 ? 0 : 2;
  }
  const std::string dir = argv[1];
  const std::vector<Stream> all = Streams();
  struct Seed {
    std::string target, name;
    Bytes bytes;
  };
  std::vector<Seed> seeds;
  // Makes one seed for each pair of stream and option bytes. The counter runs on across the
  // streams, so two options for jxmf give jxmf-clean-0, jxmf-clean-1, jxmf-extras-2 and so on. It
  // restarts with each call, so two calls for one target must not produce the same names.
  auto add = [&](const char* target, const char* prefix, std::initializer_list<Bytes> options) {
    std::vector<const Stream*> found;
    Find(all, prefix, &found);
    int i = 0;
    for (const Stream* s : found)
      for (const Bytes& o : options)
        seeds.push_back({target, std::string(s->name) + "-" + std::to_string(i++), Cat({o, s->bytes})});
  };
  add("fuzz_jxmf_stream", "jxmf", {{0x00}, {0x03, 40, 90, 7}});
  add("fuzz_start_code_stream", "sc", {{0x02, 63}, {0x00, 5}, {0x01, 17}});
  // Five streams match "ps", which with two options makes ten seeds.
  add("fuzz_ps_stream", "ps", {{63}, {4}});
  add("fuzz_avi_stream", "avi", {{0x00, 63}, {0x01, 5}, {0x03, 30}});
  // The call above already gave this stream the numbers 15 to 17, as it is the sixth AVI stream
  // with three options. This one is named avi-avc1-0 and overwrites none of them.
  add("fuzz_avi_stream", "avi-avc1", {{0x02, 30}});
  add("fuzz_jxnk_stream", "jxnk", {{63}, {3}});
  add("fuzz_block_stream", "block", {{0x0B, 0xB7, 0x00}, {0x00, 0x63, 0x01}, {0x00, 0x02, 0x02}});
  // The element's probe: the recorder formats' first bytes as they come.
  for (const char* prefix : {"jxmf", "sc", "jxnk", "block"}) {
    std::vector<const Stream*> found;
    Find(all, prefix, &found);
    // No option bytes here, so the stream's own first byte is the first one the target sees.
    for (const Stream* s : found) seeds.push_back({"fuzz_recorder_probe", s->name, s->bytes});
  }
  for (const char* target : {"fuzz_parse_file", "fuzz_index_build", "fuzz_file_walk"}) {
    // Held as a string so that the comparisons below look at the text and not at pointers.
    const std::string t = target;
    for (const Stream& s : all) {
      if (t == "fuzz_parse_file") seeds.push_back({t, s.name, s.bytes});
      if (t == "fuzz_index_build") {
        // The two seeds differ in one option byte ahead of the same stream; the suffix keeps their
        // files apart.
        seeds.push_back({t, std::string(s.name) + "-0", Cat({{0x00}, s.bytes})});
        seeds.push_back({t, std::string(s.name) + "-1", Cat({{0x0F}, s.bytes})});
      }
      if (t == "fuzz_file_walk") {
        // Five option bytes here, unlike the single one above: a change of that target's layout
        // has to be followed in both lines.
        seeds.push_back({t, std::string(s.name) + "-0", Cat({{0x00, 0, 0, 0, 0}, s.bytes})});
        seeds.push_back({t, std::string(s.name) + "-1", Cat({{0x19, 0x40, 0x01, 0, 0}, s.bytes})});
      }
    }
  }
  for (const char* prefix :
       {"jxmf-clean", "jxmf-extras", "sc-clean", "sc-damaged", "ps-mpeg4", "avi-h264", "jxnk", "block"}) {
    std::vector<const Stream*> found;
    Find(all, prefix, &found);
    // Three programs for each of the eight prefixes. found[0] needs at least one match, so a
    // stream renamed in Streams has to be renamed in this list too; for "jxnk" it is the plain
    // stream and not jxnk-kinds.
    for (int v = 0; v < 3; ++v)
      seeds.push_back(
          {"fuzz_api_sequence", std::string(prefix) + "-" + std::to_string(v), Cat({ApiProgram(v), found[0]->bytes})});
  }
  // IVS frames: the frame bytes (a JXMF header with its IVS record) and the object list.
  {
    jx::Frame f = jx::Frame(jx::kAux, 5).Sequence(1).Ivs84({0x01020304, 0x0A0B0C0D, 7}).Payload(IvsList());
    Bytes frame = f.Build();
    // Keeps the header with its records and drops the payload, since the object list is added as a
    // separate part below.
    frame.resize(f.PayloadOffset());
    // The header's size is stored in one byte, so this layout holds only while the header stays
    // within 255 bytes.
    seeds.push_back({"fuzz_ivs", "jxmf-ivs", Cat({{static_cast<uint8_t>(frame.size())}, frame, IvsList()})});
    // A size of 0 means that no header comes first and the list starts at once.
    seeds.push_back({"fuzz_ivs", "list-only", Cat({{0x00}, IvsList()})});
    // Two objects are added but the count is set to 9, so the list promises more than it holds.
    seeds.push_back(
        {"fuzz_ivs", "list-short",
         Cat({{0x00}, fsxtest::ivs::List(0x5A).Object(7, 1, {{1, 2, 3, 4}}).Object(8, 3, {}, 2).Count(9).Build()})});
  }
  // Video headers: H.264 sequence parameter sets and MPEG-4 layer headers.
  seeds.push_back({"fuzz_video_headers",
                   "sps-baseline",
                   {0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x1E, 0x95, 0xA8, 0x28, 0x0F, 0x64, 0x80}});
  // Contains 00 00 03 twice: the 03 is an escape byte of H.264, which a reader must drop before it
  // takes the fields bit by bit.
  seeds.push_back({"fuzz_video_headers", "sps-high", {0x00, 0x00, 0x00, 0x01, 0x67, 0x64, 0x00, 0x28, 0xAC, 0xD9, 0x40,
                                                      0x78, 0x02, 0x27, 0xE5, 0xC0, 0x44, 0x00, 0x00, 0x03, 0x00, 0x04,
                                                      0x00, 0x00, 0x03, 0x00, 0xF0, 0x3C, 0x60, 0xC6, 0x58}});
  seeds.push_back({"fuzz_video_headers", "mpeg4-vol",
                   Cat({fsxtest::mpeg4::VisualObject(), fsxtest::mpeg4::ObjectLayer(1, 0x86, 0x84, 0x00, 0x67),
                        fsxtest::mpeg4::Vop(8)})});
  // The packet states a length of 0x20, or 32 bytes, but only 18 follow: three flag and length
  // bytes, ten bytes of time stamps, and a picture start code with one byte behind it.
  seeds.push_back(
      {"fuzz_video_headers", "pes", {0x00, 0x00, 0x01, 0xE0, 0x00, 0x20, 0x80, 0xC0, 0x0A, 0x31, 0x00, 0x05,
                                     0xBF, 0x21, 0x11, 0x00, 0x05, 0xA7, 0xF9, 0x00, 0x00, 0x01, 0xB6, 0x10}});

  int written = 0;
  for (const Seed& s : seeds) {
    const std::string d = dir + "/" + s.target;
    // The results are not looked at, as the directories exist already on a second run; a directory
    // that could not be made shows when Write fails to open its file. Only one level is made here,
    // so the parent of DIR has to exist.
    mkdir(dir.c_str(), 0755);
    mkdir(d.c_str(), 0755);
    // Stops at the first failure with status 3; the seeds written before it stay in place.
    if (!Write(d + "/" + s.name, s.bytes)) return 3;
    ++written;
  }
  std::printf("%d seeds in %s\n", written, dir.c_str());
  return 0;
}
