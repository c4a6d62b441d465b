// framesift-make-samples DIR: writes small sample recordings of every format
// the test writers can build, clean and with typical damage, so that the
// framesift tool has something real to show. The samples carry real
// pictures: the H.264 and MPEG-4 Part 2 clips of tools/samples/, picture by
// picture with their key flags, size and rate, and real audio.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/AviWriter.h"
#include "support/BlockWriter.h"
#include "support/Clips.h"
#include "support/IvsWriter.h"
#include "support/JxmfWriter.h"
#include "support/JxnkWriter.h"
#include "support/PsWriter.h"
#include "support/StartCodeWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace jx = fsxtest::jxmf;
namespace clips = fsxtest::clips;

void Append(Bytes& to, const Bytes& b) { to.insert(to.end(), b.begin(), b.end()); }

// The i-th piece of n bytes of the A-law tone (the clip repeats).
Bytes Alaw(size_t i, size_t n) {
  const Bytes& all = clips::Alaw();
  Bytes out(n);
  for (size_t k = 0; k < n; ++k) out[k] = all[(i * n + k) % all.size()];
  return out;
}

// 40 ms of A-law, one audio frame for each video frame.
constexpr size_t kAudioBytes = 8000 / clips::kRate;

// Four seconds of H.264 video in JXMF frames, a key frame each second, with
// an audio frame of the A-law tone per video frame, an IVS frame and a JPEG
// picture.
Bytes JxmfClean() {
  Bytes out;
  const auto& pictures = clips::H264();
  uint32_t seq = 1;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const int second = static_cast<int>(i) / clips::kRate;
    const uint32_t t = jx::PackTime(2024, 3, 9, 14, 30, 10 + second);
    if (pictures[i].key)
      Append(out, jx::Frame(jx::kKey)
                      .Sequence(seq++)
                      .Time(t)
                      .Size80(0, clips::kWidth, clips::kHeight)
                      .Codec81(8, clips::kRate)
                      .Check88(jx::Check::Crc32)
                      .Payload(pictures[i].bytes)
                      .Build());
    else
      Append(out, jx::Frame(jx::kPredicted)
                      .Sequence(seq++)
                      .Time(t)
                      .Check88(jx::Check::WordSum)
                      .Payload(pictures[i].bytes)
                      .Build());
    Append(out, jx::Frame(jx::kAudio)
                    .Time(t)
                    .Audio83(1, 14, 2)
                    .Check88(jx::Check::Crc32)
                    .Payload(Alaw(i, kAudioBytes))
                    .Build());
    if (i == 30) {
      Bytes list = fsxtest::ivs::List(0x01)
                       .Object(17, 1, fsxtest::ivs::Points(4))
                       .Object(18, 2, fsxtest::ivs::Points(2))
                       .Build();
      Append(out, jx::Frame(jx::kAux, 5).Sequence(seq).Time(t).Ivs84({0x01020304, 0x0A0B0C0D}).Payload(list).Build());
      Append(out,
             jx::Frame(jx::kAux, 6).Time(t).Check88(jx::Check::Crc32).Picture("JPEG", jx::Pattern(500, 3)).Build());
    }
  }
  return out;
}

// A second of the same kind of recording with damage: junk between frames,
// a payload checksum failure, a header checksum failure, frames lost (a
// sequence gap) and a cut-off last frame.
Bytes JxmfDamaged() {
  Bytes out;
  const auto& pictures = clips::H264();
  auto frame = [&](size_t i) {
    const uint32_t t = jx::PackTime(2024, 3, 9, 14, 31, static_cast<int>(i) / clips::kRate);
    jx::Frame f(pictures[i].key ? jx::kKey : jx::kPredicted);
    f.Sequence(static_cast<uint32_t>(i) + 1).Time(t);
    if (pictures[i].key) f.Size80(0, clips::kWidth, clips::kHeight).Codec81(8, clips::kRate);
    return f;
  };
  auto clean = [&](size_t i) {
    return frame(i).Check88(pictures[i].key ? jx::Check::Crc32 : jx::Check::WordSum).Payload(pictures[i].bytes).Build();
  };
  for (size_t i = 0; i < 6; ++i) Append(out, clean(i));
  Append(out, jx::Pattern(123, 7));                                                             // junk between frames
  Append(out, frame(6).Check88(jx::Check::WordSum, false).Payload(pictures[6].bytes).Build());  // payload checksum
  Append(out, frame(7).BadHeaderSum().Payload(pictures[7].bytes).Build());                      // header checksum
  Append(out, clean(13));                                                                       // frames 9 to 13 lost
  for (size_t i = clips::kKeyInterval; i < clips::kKeyInterval + 4; ++i) Append(out, clean(i));
  Bytes last = clean(clips::kKeyInterval + 4);
  last.resize(last.size() / 2);  // cut off
  Append(out, last);
  return out;
}

// H.264 key frames (00 00 01 FD) and predicted frames (FC) dated by the
// second, with an audio frame of the A-law tone per video frame.
Bytes StartCodeClean() {
  fsxtest::StartCodeWriter w;
  const auto& pictures = clips::H264();
  for (size_t i = 0; i < pictures.size(); ++i) {
    if (pictures[i].key) {
      fsxtest::KeyHeader h;
      h.variant = 1;
      h.rate = clips::kRate;
      h.width = clips::kWidth;
      h.height = clips::kHeight;
      h.date = fsxtest::PackDate(2019, 3, 9, 9, 15, static_cast<int>(i) / clips::kRate);
      w.Key(0xFD, h, pictures[i].bytes);
    } else {
      w.Predicted(0xFC, pictures[i].bytes);
    }
    w.Audio(14, 2, Alaw(i, kAudioBytes));
  }
  return w.bytes();
}

Bytes StartCodeDamaged() {
  fsxtest::StartCodeWriter w;
  const auto& pictures = clips::H264();
  fsxtest::KeyHeader h;
  h.rate = clips::kRate;
  h.width = clips::kWidth;
  h.height = clips::kHeight;
  h.date = fsxtest::PackDate(2019, 3, 9, 9, 20, 0);
  w.Key(0xFD, h, pictures[0].bytes);
  w.Predicted(0xFC, pictures[1].bytes);
  w.Raw(fsxtest::PayloadBytes(77, 3));  // junk between frames
  w.Predicted(0xFC, pictures[2].bytes);
  h.date = fsxtest::PackDate(2019, 3, 9, 9, 20, 1);
  w.Key(0xFD, h, pictures[clips::kKeyInterval].bytes);
  const Bytes& last = pictures[clips::kKeyInterval + 1].bytes;
  w.Predicted(0xFC, last, static_cast<int64_t>(last.size()) + 300);  // declared longer than it is
  return w.bytes();
}

// An MPEG-2 program stream of H.264 pictures, each in one pack of PES
// packets of at most 2 KiB (a time stamp on the first), a key picture's pack
// opened by a system header; MPEG-1 Layer II audio in packs of its own.
Bytes ProgramStream() {
  fsxtest::PsWriter w;
  const auto& pictures = clips::H264();
  const auto& audio = clips::Mp2Frames();
  constexpr uint32_t kStart = 90000;                 // the first picture's time stamp
  constexpr uint32_t kTicks = 90000 / clips::kRate;  // 90 kHz ticks a picture
  constexpr uint32_t kAudioTicks = 1152 * 90000 / 48000;
  constexpr size_t kPesPayload = 2024;
  size_t a = 0;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const uint32_t pts = kStart + kTicks * static_cast<uint32_t>(i);
    const Bytes& p = pictures[i].bytes;
    w.Pack(pictures[i].key);
    for (size_t at = 0; at < p.size(); at += kPesPayload) {
      Bytes part(p.begin() + static_cast<long>(at),
                 p.begin() + static_cast<long>(std::min(p.size(), at + kPesPayload)));
      w.Pes(0xE0, part, at == 0 ? std::optional<uint32_t>(pts) : std::nullopt);
    }
    // Two audio frames to a packet, up to the next picture's time.
    while (a < audio.size() && kStart + kAudioTicks * a < pts + kTicks) {
      Bytes packet = audio[a];
      if (a + 1 < audio.size()) Append(packet, audio[a + 1]);
      w.Pack().Pes(0xC0, packet, kStart + kAudioTicks * static_cast<uint32_t>(a));
      a += 2;
    }
  }
  return w.Data();
}

// An AVI file of the H.264 pictures (an index with their key flags) and the
// A-law tone, a chunk of each per picture.
Bytes Avi() {
  fsxtest::AviWriter w("H264", clips::kWidth, clips::kHeight, clips::kRate, 8000);
  const auto& pictures = clips::H264();
  for (size_t i = 0; i < pictures.size(); ++i) {
    w.Chunk("00dc", pictures[i].bytes, pictures[i].key);
    w.Chunk("01wb", Alaw(i, kAudioBytes));
  }
  return w.Finish();
}

// The MPEG-4 Part 2 pictures (each I-VOP behind its header group) cut into
// 1024-byte blocks stamped with the second of the picture they end in,
// and an audio frame of the A-law tone after each second block. The last
// block is padded with zero bytes, which an MPEG-4 decoder passes over.
Bytes Block() {
  fsxtest::BlockWriter w;
  const auto& pictures = clips::Mpeg4();
  Bytes stream;
  std::vector<size_t> ends;  // where each picture ends in the stream
  for (const auto& p : pictures) {
    Append(stream, p.bytes);
    ends.push_back(stream.size());
  }
  fsxtest::BlockHeader h;
  h.rate = clips::kRate;
  h.width = clips::kWidth;
  h.height = clips::kHeight;
  constexpr uint32_t kTime = 1552122000;  // 2019-03-09 09:00:00 UTC
  size_t picture = 0;
  for (size_t at = 0, n = 0; at < stream.size(); at += fsxtest::BlockWriter::kPayload, ++n) {
    const size_t end = std::min(stream.size(), at + fsxtest::BlockWriter::kPayload);
    while (ends[picture] < end) ++picture;
    h.time = kTime + static_cast<uint32_t>(picture / clips::kRate);
    w.Block(static_cast<uint32_t>(n + 1),
            Bytes(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(end)), h, 0x00);
    if (n % 2 == 1) w.Audio(14, 2, Alaw(n / 2, kAudioBytes));
  }
  return w.bytes();
}

// JXNK video frames of the MPEG-4 Part 2 pictures, with an audio frame of
// the A-law tone per picture.
Bytes Jxnk() {
  fsxtest::JxnkWriter w;
  const auto& pictures = clips::Mpeg4();
  for (size_t i = 0; i < pictures.size(); ++i) {
    w.Video(pictures[i].bytes);
    w.Audio(14, 2, Alaw(i, kAudioBytes));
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
    std::printf(
        "usage: framesift-make-samples DIR\n"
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
