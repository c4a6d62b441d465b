/*
 * Builds repeatable recordings from small loops: the loop index picks each frame's kind, size and
 * time, and the seed shifts numbers, sizes or payload bytes. The format writers turn these choices
 * into bytes, while the program stream and AVI entries come from ReadClip. Recordings gathers two
 * of each format into one table. DamagedJxmf stands apart: it first builds a clean stream, then
 * copies it out in runs with random bytes between them.
 */
#include "support/Recordings.h"

#include <algorithm>

#include "support/BlockWriter.h"
#include "support/DirectFeed.h"
#include "support/JxmfWriter.h"
#include "support/JxnkWriter.h"
#include "support/StartCodeWriter.h"
#include "support/TestFrames.h"

namespace fsxtest {

namespace {

namespace jx = jxmf;

}  // namespace

Bytes JxmfRecording(uint32_t seed) {
  Bytes out;
  // Seed 0 numbers its video frames 1 to 8 and seed 1 101 to 108. Audio frames take no number.
  uint32_t sequence = 1 + seed * 100;
  for (int i = 0; i < 12; ++i) {
    const bool key = i % 4 == 0;
    // Audio is tested before key, so frame 8, which meets both conditions, is audio and the key
    // frames are 0 and 4.
    jx::Frame f(i % 3 == 2 ? jx::kAudio : key ? jx::kKey : jx::kPredicted);
    if (i % 3 == 2) {
      f.Audio83(1, 14, 2);
    } else {
      f.Sequence(sequence++);
      if (key) f.Size80(0, 704, 576).Codec81(8, 25);
    }
    f.Time(jx::PackTime(2024, 5, 1, 10, 0, i)).Check88(jx::Check::Crc32);
    Append(&out, f.Payload(600 + 97 * static_cast<size_t>(i), static_cast<uint8_t>(seed * 16 + i)).Build());
  }
  return out;
}

Bytes StartCodeRecording(uint32_t seed) {
  StartCodeWriter w;
  KeyHeader h;
  h.width = 352;
  h.height = 288;
  for (uint32_t i = 0; i < 12; ++i) {
    // Only Key writes the header, so the date reaches the stream just for frames 0, 4 and 8.
    h.date = PackDate(2024, 5, 1, 10, 0, static_cast<int>(i));
    const Bytes payload = PayloadBytes(500 + 83 * i, seed * 16 + i);
    // Key is tested before audio here, so frame 8 is a key frame and audio falls on 2, 5 and 11.
    if (i % 4 == 0)
      w.Key(0xFD, h, payload);
    else if (i % 3 == 2)
      w.Audio(14, 2, PayloadBytes(320, seed + i));
    else
      w.Predicted(0xFC, payload);
  }
  return w.bytes();
}

Bytes JxnkRecording(uint32_t seed) {
  namespace m4 = mpeg4;
  JxnkWriter w;
  for (int i = 0; i < 10; ++i) {
    if (i % 4 == 0) {
      w.Video(Concat({m4::VisualObject(), m4::ObjectLayer(1, 0x86, 0xC4, 0x00, 0x67), m4::UserData(25),
                      m4::Vop(700 + 10 * seed, 0)}));
    } else {
      // Vop fills its body from a fixed seed, so here the seed changes only the picture's length.
      // The audio bytes do depend on it.
      w.Video(m4::Vop(250 + 30 * static_cast<size_t>(i) + seed, 1));
    }
    if (i % 3 == 1) w.Audio(14, 2, PayloadBytes(320, seed + static_cast<uint32_t>(i)));
  }
  return w.bytes();
}

Bytes Mpeg4Pictures(uint32_t count, uint32_t groupEvery, const std::function<Bytes(uint32_t)>& body) {
  const Bytes group = mpeg4::HeaderGroup();
  Bytes stream;
  for (uint32_t i = 0; i < count; ++i) {
    // groupEvery must not be 0. Picture 0 is a key picture whatever its value; with 6 pictures and
    // groupEvery 3, so is picture 3.
    const bool key = i % groupEvery == 0;
    if (key) Append(&stream, group);
    // The last byte carries the coding type in its top two bits: 0x00 intra, 0x40 predicted.
    // Behind a 0x00 a body that began with 00 01 would form a start code, which PayloadBytes
    // cannot produce.
    Append(&stream, {0x00, 0x00, 0x01, 0xB6, static_cast<uint8_t>(key ? 0x00 : 0x40)});
    Append(&stream, body(i));
  }
  return stream;
}

Bytes CutAviRecording() {
  Bytes cut = ReadClip("corpus/ff-avi-audio-first-mpeg4.avi");
  cut.resize(cut.size() * 2 / 3);
  return cut;
}

Bytes DamagedJxmf(size_t bytes, size_t frameBytes, size_t every, uint32_t seed) {
  Bytes clean;
  uint32_t sequence = 1;
  for (int i = 0; i < 2000; ++i) {
    const bool key = i % 25 == 0;
    jx::Frame f(i % 2 ? jx::kAudio : key ? jx::kKey : jx::kPredicted);
    if (i % 2)
      f.Audio83(1, 14, 2);
    else
      f.Sequence(sequence++);
    if (key) f.Size80(0, 704, 576).Codec81(8, 25);
    f.Time(jx::PackTime(2024, 5, 1, 10, i / 50 % 60, i / 50 / 60))
        .Check88(i % 3 ? jx::Check::Crc32 : jx::Check::WordSum);
    // The remainder is taken before the sum, so sizes run from half of frameBytes to that plus
    // frameBytes. With frameBytes 1000, i = 30 gives 500 + 1110 % 1001 = 609.
    Append(&clean,
           f.Payload(frameBytes / 2 + 37 * static_cast<size_t>(i) % (frameBytes + 1), static_cast<uint8_t>(i)).Build());
  }
  Bytes out;
  // The last round can add its 4 random bytes past the target; the resize at the end cuts them
  // off.
  out.reserve(bytes + 8);
  uint32_t state = seed * 2654435761u + 1;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so they are dropped.
    return state >> 8;
  };
  size_t at = 0;
  while (out.size() < bytes) {
    // With every = 1000 a run is 500 to 1500 bytes, or less when the target is nearer.
    const size_t run = std::min(every / 2 + next() % (every + 1), bytes - out.size());
    for (size_t done = 0; done < run;) {
      const size_t n = std::min(run - done, clean.size() - at);
      out.insert(out.end(), clean.begin() + static_cast<long>(at), clean.begin() + static_cast<long>(at + n));
      done += n;
      // Copying resumes where the last run stopped and wraps to the start when the clean stream is
      // used up. The random bytes are therefore inserted, not written over clean ones, and shift
      // all that follows.
      at = (at + n) % clean.size();
    }
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(next()));
  }
  out.resize(bytes);
  return out;
}

Bytes BlockRecording(uint32_t seed) {
  // A header group every third picture (its object layer gives 352x288).
  BlockWriter w;
  BlockHeader h;
  h.time = 1700000000 + seed;
  uint32_t number = 1 + 50 * seed;
  for (uint32_t part = 0; part < 3; ++part) {
    const Bytes stream =
        Mpeg4Pictures(6, 3, [&](uint32_t i) { return PayloadBytes(450 + i * 61, seed * 8 + part * 6 + i); });
    // The returned number goes into the next part's call, so it must not be reset inside the loop.
    number = w.Video(stream, number, h);
    w.Audio(14, 2, PayloadBytes(320, seed + part));
    ++h.time;
  }
  return w.bytes();
}

std::vector<Format> Recordings() {
  return {
      {"jxmf", JxmfRecording(0), JxmfRecording(1), true, true},
      {"startcode", StartCodeRecording(0), StartCodeRecording(1), true, true},
      {"jxnk", JxnkRecording(0), JxnkRecording(1), true, false},
      {"block", BlockRecording(0), BlockRecording(1), true, false},
      {"ps", ReadClip("corpus/ff-vob-h264-mp2.vob"), ReadClip("corpus/gst-ps-mpeg4-mp2.mpg"), false, false},
      {"avi", ReadClip("corpus/gst-avi-mpeg4-mulaw.avi"), ReadClip("corpus/ff-avi-h264-alaw.avi"), false, false},
  };
}

}  // namespace fsxtest
