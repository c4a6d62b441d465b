// The index of start-code frame files: entries compared one by one with
// where the writer put each frame, in key-frame and every-frame mode, with
// junk and damaged frames between them and frames cut short by the end of
// the file; the key-frame summary; the head/tail probe; files beyond 4 GiB.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <ostream>

#include "base/Platform.h"
#include "index/FileIndex.h"
#include "index/IndexCalendar.h"
#include "index/StartCodeIndexBuilder.h"
#include "index_support.h"
#include "support/StartCodeWriter.h"

namespace fsxtest::index {
namespace {

uint32_t At(int second) { return PackDate(2014, 3, 9, 8, 30, second); }

KeyHeader KeyOf(uint8_t rate, uint32_t date, uint16_t width = 704, uint16_t height = 576) {
  KeyHeader h;
  h.rate = rate;
  h.date = date;
  h.width = width;
  h.height = height;
  return h;
}

// A start-code file laid down piece by piece, with what each piece is.
class ScLayout {
 public:
  enum Kind { Key, Predicted, Audio, Aux, Junk };
  struct Piece {
    Kind kind;
    bool numbered;  // a video frame header the walk meets: it takes a frame number
    bool whole;     // a frame the index lists
    int32_t rate;
    uint32_t date;
  };

  ScLayout& K(uint8_t code, uint8_t rate, uint32_t date, size_t payload = 300) {
    m_w.Key(code, KeyOf(rate, date), PayloadBytes(payload, Seed()));
    return Add({Key, true, true, rate, date});
  }
  ScLayout& P(uint8_t code, size_t payload = 200) {
    m_w.Predicted(code, PayloadBytes(payload, Seed()));
    return Add({Predicted, true, true, 0, 0});
  }
  ScLayout& A(size_t payload = 160) {
    m_w.Audio(14, 2, PayloadBytes(payload, Seed()));
    return Add({Audio, false, true, -1, 0});
  }
  ScLayout& X(size_t payload = 40) {
    m_w.Aux(PayloadBytes(payload, Seed()));
    return Add({Aux, false, true, -1, 0});
  }
  ScLayout& J(size_t n) { return J(PayloadBytes(n, Seed())); }
  ScLayout& J(const Bytes& b) {
    m_w.Raw(b);
    return Add({Junk, false, false, 0, 0});
  }
  // A video frame header whose length makes it no frame (it still takes a
  // frame number); its payload is passed over byte by byte.
  ScLayout& BadKey(int64_t declared, size_t payload = 120) {
    m_w.Key(0xFD, KeyOf(25, At(0)), PayloadBytes(payload, Seed()), declared);
    return Add({Junk, true, false, 0, 0});
  }
  ScLayout& BadPredicted(int64_t declared, size_t payload = 120) {
    m_w.Predicted(0xFC, PayloadBytes(payload, Seed()), declared);
    return Add({Junk, true, false, 0, 0});
  }
  ScLayout& BadAux(int64_t declared, size_t payload = 120) {
    m_w.Aux(PayloadBytes(payload, Seed()), 8, declared);
    return Add({Junk, false, false, 0, 0});
  }
  // The last piece: a frame whose header states more bytes than the file
  // holds after it.
  ScLayout& CutKey(uint8_t rate, uint32_t date, size_t payload = 300) {
    m_w.Key(0xFB, KeyOf(rate, date), PayloadBytes(payload, Seed()), static_cast<int64_t>(payload + 1));
    return Add({Junk, true, false, 0, 0});
  }
  ScLayout& CutPredicted(size_t payload = 200) {
    m_w.Predicted(0xFA, PayloadBytes(payload, Seed()), static_cast<int64_t>(payload + 1));
    return Add({Junk, true, false, 0, 0});
  }
  ScLayout& CutAudio(size_t payload = 160) {
    m_w.Audio(14, 2, PayloadBytes(payload, Seed()), static_cast<int64_t>(payload + 1));
    return Add({Junk, false, false, 0, 0});
  }

  const Bytes& bytes() const { return m_w.bytes(); }
  std::string File() const { return TempFile(m_w.bytes()); }

  // The entries the file should get: key frames with their rate and date in
  // key-frame mode; every frame in every-frame mode, frames other than key
  // frames with date-time 0. Video frames are numbered from 1 in file order.
  std::vector<FSX_IndexRecord> Expected(bool everyFrame) const {
    std::vector<FSX_IndexRecord> out;
    uint32_t number = 0;
    for (size_t i = 0; i < m_pieces.size(); ++i) {
      const Piece& p = m_pieces[i];
      if (p.numbered) ++number;
      if (!p.whole || (!everyFrame && p.kind != Key)) continue;
      const uint32_t n = p.numbered ? number : 0;
      out.push_back({static_cast<uint32_t>(m_w.At(i)), n, static_cast<uint32_t>(m_w.LengthOf(i)), p.rate, p.date});
    }
    return out;
  }
  size_t KeyFrames() const { return Expected(false).size(); }
  uint32_t VideoHeaders() const {
    uint32_t n = 0;
    for (const Piece& p : m_pieces) n += p.numbered;
    return n;
  }

 private:
  ScLayout& Add(const Piece& p) {
    m_pieces.push_back(p);
    return *this;
  }
  uint32_t Seed() { return static_cast<uint32_t>(m_pieces.size() + 11); }

  StartCodeWriter m_w;
  std::vector<Piece> m_pieces;
};

ScLayout Gapless() {
  ScLayout l;
  for (int g = 0; g < 5; ++g) {
    l.K(g % 2 ? 0xFB : 0xFD, 25, At(2 * g)).P(0xFC).A().P(g % 2 ? 0xFA : 0xFC);
    if (g == 2) l.X();
    l.A().P(0xFC);
  }
  return l;
}

// Junk and damage of every kind between frames; the file ends in a frame
// cut short.
ScLayout WithJunk(void (*end)(ScLayout&)) {
  ScLayout l;
  l.J(7).A().K(0xFD, 25, At(0)).P(0xFC);
  l.J(Bytes{0, 0, 1}).P(0xFA);
  l.J(Bytes{0, 0, 1, 0xFE, 9, 9, 0, 0, 1, 0xF3}).K(0xFB, 12, At(1));
  l.J(5000);                              // longer than a read window of the walk
  l.BadKey(600000).P(0xFC);               // longer than any frame
  l.BadKey(0xFFFFF5).K(0xFD, 25, At(2));  // length 5 after the 24-bit wrap: shorter than its header
  l.BadPredicted(0xFFFFFD).X();           // length 5 again
  l.BadAux(0x2000000).A();                // a 32-bit length beyond any frame
  l.J(Bytes{0, 0, 1, 0xFE}).K(0xFD, 30, At(3), 2000);
  end(l);
  return l;
}

struct Case {
  const char* name;
  ScLayout (*layout)();
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
const Case kCases[] = {
    {"gapless", Gapless},
    {"junk, cut key frame", [] { return WithJunk([](ScLayout& l) { l.CutKey(25, At(9)); }); }},
    {"junk, cut predicted frame", [] { return WithJunk([](ScLayout& l) { l.CutPredicted(); }); }},
    {"junk, cut audio frame", [] { return WithJunk([](ScLayout& l) { l.CutAudio(); }); }},
    {"junk, cut key frame after 1 KiB of junk",
     [] { return WithJunk([](ScLayout& l) { l.J(1500).CutKey(25, At(9), 3000); }); }},
    {"junk, short junk at the end", [] { return WithJunk([](ScLayout& l) { l.J(700); }); }},
};

class StartCodeIndex : public ::testing::TestWithParam<Case> {};

TEST_P(StartCodeIndex, EntriesAreTheFramesLaidDown) {
  const ScLayout l = GetParam().layout();
  const std::string path = l.File();
  for (int32_t mode : {0, 1, 5}) {
    const auto want = l.Expected(mode != 0);
    ASSERT_FALSE(want.empty());
    const Built b = BuildIndex(path, mode);
    EXPECT_EQ(b.count, static_cast<int>(want.size())) << "mode " << mode;
    EXPECT_EQ(Diff(want, b.entries), "") << "mode " << mode;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, StartCodeIndex, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n;
  for (const char* c = info.param.name; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return n;
});

TEST(StartCodeIndex, KeyFrameSummaryAdvancesTheLastKeyFrameByTheFramesAfterIt) {
  setenv("TZ", "UTC", 1);
  tzset();
  // 3 key frames; after the last one (rate 2) 7 predicted frames: 3 seconds more.
  ScLayout l;
  l.K(0xFD, 25, At(1)).P(0xFC).A().K(0xFD, 25, At(4)).A().K(0xFB, 2, At(10));
  for (int i = 0; i < 7; ++i) l.P(0xFA).A();
  fsx::FileIndex index;
  ASSERT_EQ(index.Open(l.File().c_str(), 0), 1);
  EXPECT_EQ(index.CurrentBuilder(), &index.StartCode());
  fsx::IndexInfo info;
  ASSERT_EQ(index.WaitTimed(INT64_MAX, &info), 0);
  ASSERT_TRUE(index.IsReady());
  EXPECT_EQ(info.frameCount, 3u);
  EXPECT_EQ(info.clockSeconds, 12u);  // At(13) - At(1)
  int64_t first = 0;
  ASSERT_TRUE(fsx::IndexCalendar::ToSeconds(At(1), true, &first));
  EXPECT_EQ(info.firstTime, static_cast<uint32_t>(first));
  EXPECT_EQ(info.lastTime, static_cast<uint32_t>(first + 12));
  // Audio frames count from the first key frame on.
  EXPECT_EQ(info.audioFrameCount, 9u);
}

TEST(StartCodeIndex, KeyFrameModeFailsWhenTheLastKeyFrameHasNoRate) {
  ScLayout l;
  l.K(0xFD, 25, At(1)).P(0xFC).K(0xFD, 0, At(2)).P(0xFC);
  FSX_HANDLE h = nullptr;
  ASSERT_EQ(FSX_CreateFile(l.File().c_str(), &h), 0);
  EXPECT_EQ(FSX_CreateFileIndexEx(h, nullptr, 0), 0);
  FSX_IndexRecord r{};
  EXPECT_EQ(FSX_GetIndexByOffset(h, 0, &r), -16);
  // Every-frame mode needs no summary.
  EXPECT_EQ(FSX_CreateFileIndexEx(h, nullptr, 1), 4);
  FSX_Destroy(h);
}

TEST(StartCodeIndex, NoWholeFrameGivesNoIndex) {
  const Bytes files[] = {
      {},
      PayloadBytes(5000),
      // Headers whose lengths fall below their own header's: 5 bytes on.
      [] {
        StartCodeWriter w;
        for (int i = 0; i < 400; ++i) w.Key(0xFD, KeyHeader{}, {}, 0xFFFFF5).Predicted(0xFC, {}, 0xFFFFFD);
        return w.bytes();
      }(),
      // 00 00 01 FE frames are passed over.
      [] {
        StartCodeWriter w;
        for (int i = 0; i < 10; ++i) w.Key(0xFE, PayloadBytes(400, static_cast<uint32_t>(i)));
        return w.bytes();
      }(),
  };
  for (const Bytes& f : files) {
    for (int32_t mode : {0, 1}) {
      const Built b = BuildIndex(TempFile(f), mode);
      EXPECT_EQ(b.count, 0) << f.size() << " bytes, mode " << mode;
    }
  }
}

TEST(StartCodeIndex, ProbeReadsTheHeadAndTail) {
  setenv("TZ", "UTC", 1);
  tzset();
  struct Audio {
    uint8_t codec, rateCode;
    uint32_t reported, rate, bits;
  };
  const Audio audios[] = {{10, 9, 22, 48000, 16}, {7, 1, 7, 4000, 8}, {30, 0, 30, 8000, 8}, {14, 2, 14, 8000, 16}};
  for (const Audio& a : audios) {
    SCOPED_TRACE(a.codec);
    StartCodeWriter w;
    w.Raw(PayloadBytes(5000));  // the first frames lie in the second head window
    w.Predicted(0xFC, PayloadBytes(100)).Audio(a.codec, a.rateCode, PayloadBytes(50));
    w.Key(0xFD, KeyOf(12, At(5), 352, 288), PayloadBytes(800)).Audio(99, 9, PayloadBytes(50));
    w.Key(0xFB, KeyOf(30, At(6), 704, 480), PayloadBytes(800));
    for (int i = 0; i < 30; ++i) w.Predicted(0xFC, PayloadBytes(700, static_cast<uint32_t>(i)));
    // The tail window: a key frame whose second field is 62, then a later
    // one; the first in the window counts.
    w.Key(0xFB, KeyOf(20, PackDate(2014, 3, 9, 8, 31, 62)), PayloadBytes(700));
    w.Raw(PayloadBytes(1000)).Key(0xFD, KeyOf(7, At(59)), PayloadBytes(600)).Raw(PayloadBytes(200));
    fsx::StartCodeIndexBuilder b;
    fsx::os::File f;
    ASSERT_TRUE(f.Open(TempFile(w.bytes()).c_str()));
    uint32_t count = 1;
    fsx::MediaInfo info;
    b.Probe(f, count, info);
    EXPECT_EQ(info.firstDateTime, At(5));
    EXPECT_EQ(info.videoCodec, 4u);
    EXPECT_EQ(info.frameRate, 12u);
    EXPECT_EQ(info.width, 352u);
    EXPECT_EQ(info.height, 288u);
    EXPECT_EQ(info.channels, 1u);
    EXPECT_EQ(info.audioCodec, a.reported);
    EXPECT_EQ(info.sampleRate, a.rate);
    EXPECT_EQ(info.bitsPerSample, a.bits);
    EXPECT_EQ(info.lastDateTime, PackDate(2014, 3, 9, 8, 31, 60));
    EXPECT_EQ(count, 20u * (115 + 1));  // its rate x (seconds from the first key frame + 1)
  }
}

TEST(StartCodeIndex, ProbeOfFilesWithoutKeyFrames) {
  struct File {
    const char* name;
    Bytes bytes;
    uint32_t count;
  };
  StartCodeWriter headOnly;  // a key frame in the head, none in the tail windows
  headOnly.Key(0xFD, KeyOf(25, At(1)), PayloadBytes(100)).Raw(PayloadBytes(9000));
  StartCodeWriter none;
  for (int i = 0; i < 30; ++i) none.Predicted(0xFC, PayloadBytes(500, static_cast<uint32_t>(i)));
  const File files[] = {
      {"short", Bytes(4115, 0), 0},
      {"head only", headOnly.bytes(), 1},
      {"no key frame", none.bytes(), 0},
  };
  for (const File& c : files) {
    SCOPED_TRACE(c.name);
    fsx::StartCodeIndexBuilder b;
    fsx::os::File f;
    ASSERT_TRUE(f.Open(TempFile(c.bytes).c_str()));
    uint32_t count = 1;
    fsx::MediaInfo info;
    b.Probe(f, count, info);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(info.firstDateTime, 0u);
    EXPECT_EQ(info.lastDateTime, 0u);
  }
}

// ---- files beyond 2 and 4 GiB ------------------------------------------

TEST(StartCodeIndexLargeFiles, SizesBeyond31And32BitsAreWalked) {
  constexpr uint32_t kLength = 512000;
  const uint64_t kGiB = uint64_t{1} << 30;
  for (uint64_t size : {3 * kGiB, 5 * kGiB + 12345}) {
    SCOPED_TRACE(size);
    // Frames of the longest length one after the other, headers only (the
    // payloads are holes): a key frame every 97 frames.
    std::vector<std::pair<uint64_t, Bytes>> pieces;
    std::vector<uint64_t> keys;
    uint32_t n = 0;
    for (uint64_t at = 0; at + kLength <= size; at += kLength, ++n) {
      StartCodeWriter w;
      if (n % 97 == 0) {
        w.Key(0xFD, KeyOf(25, At(0)), {}, kLength - 16);
        if (at < (uint64_t{1} << 32)) keys.push_back(at);
      } else {
        w.Predicted(0xFC, {}, kLength - 8);
      }
      pieces.emplace_back(at, w.bytes());
    }
    const std::string path = SparseFile(pieces, size);
    ASSERT_FALSE(path.empty());
    const Built b = BuildIndex(path, 0);
    RemoveFile(path);
    // Entries hold 32-bit offsets: the key frames that start below 4 GiB.
    ASSERT_EQ(b.count, static_cast<int>(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(b.entries[i].offset, keys[i]);
      EXPECT_EQ(b.entries[i].frameNumber, 97 * i + 1);
      EXPECT_EQ(b.entries[i].length, kLength);
    }
  }
}

}  // namespace
}  // namespace fsxtest::index
