// The view's server parts on their own: who the guard lets through, how a
// Range header is answered, and what the frame table gives the page.
#include <gtest/gtest.h>

#include <set>

#include "tools/view/ByteRange.h"
#include "tools/view/FrameTable.h"
#include "tools/view/Guard.h"

namespace {

using view::ByteRange;
using view::FrameKind;
using view::FrameTable;
using view::Guard;
using view::RequestHeads;

// Checks the guard, the byte ranges and the frame table by direct calls, with no server or process
// started. The guard tests take a request that passes, change it and compare the resulting status.
// The range tests run a table of headers against a length of 1000 bytes. The frame table tests
// fill a table row by row, either from a regular made-up recording or by hand with odd times and
// damage, and compare bins, lists and look-ups with values that can be worked out from the rows.
const std::string kToken(64, 'a');

// The baseline that the guard accepts: host, port and cookie name all agree on 8423, and origin,
// fetch site and token are left unset. A case that changes one thing thus shows the effect of that
// thing alone.
RequestHeads Asking(std::string host = "127.0.0.1:8423") {
  RequestHeads r;
  r.method = "GET";
  r.path = "/api/archive";
  r.host = std::move(host);
  r.cookie = "framesift-8423=" + kToken;
  return r;
}

TEST(ViewGuard, TokensHaveAtLeast128RandomBits) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string t = Guard::NewToken();
    EXPECT_EQ(t.size(), 64u);  // 256 bits in hex
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos);
    // insert reports false for a value already in the set, so a token repeated among the 64 draws
    // fails here.
    EXPECT_TRUE(seen.insert(t).second);
  }
}

TEST(ViewGuard, SecretsCompareWhole) {
  EXPECT_TRUE(Guard::SameSecret(kToken, kToken));
  // The unequal pairs are one character short, one too long, and different only in the last place,
  // so a comparison by prefix or one that stops early would fail. Two empty secrets must not match
  // either, although they are equal.
  EXPECT_FALSE(Guard::SameSecret(kToken, kToken.substr(0, 63)));
  EXPECT_FALSE(Guard::SameSecret(kToken, kToken + "a"));
  EXPECT_FALSE(Guard::SameSecret(kToken, std::string(63, 'a') + "b"));
  EXPECT_FALSE(Guard::SameSecret("", ""));
}

TEST(ViewGuard, LetsThroughOnlyItsOwnPagesRequests) {
  const Guard guard(kToken, 8423, "viewer.lan");
  struct Case {
    const char* what;
    std::function<void(RequestHeads&)> change;
    int status;
  };
  // Status 0 means let through. The expected refusals are 421 for a Host that is not one of the
  // guard's names with its port, 405 for the method, and 403 for origin, fetch site, cookie or
  // token. The wrong and empty token cases keep the valid cookie and are still refused: once
  // hasToken is set, a good cookie does not make up for a bad token. A POST must also name its
  // origin, while a GET may leave it out.
  const std::vector<Case> cases = {
      {"the page's own request", [](RequestHeads&) {}, 0},
      {"by localhost", [](RequestHeads& r) { r.host = "localhost:8423"; }, 0},
      {"by the --host name, in any case", [](RequestHeads& r) { r.host = "Viewer.LAN:8423"; }, 0},
      {"another host name (DNS rebinding)", [](RequestHeads& r) { r.host = "evil.example:8423"; }, 421},
      {"another port", [](RequestHeads& r) { r.host = "127.0.0.1:8424"; }, 421},
      {"no port", [](RequestHeads& r) { r.host = "127.0.0.1"; }, 421},
      {"no Host", [](RequestHeads& r) { r.host.clear(); }, 421},
      {"from its own origin", [](RequestHeads& r) { r.origin = "http://127.0.0.1:8423"; }, 0},
      {"from another origin", [](RequestHeads& r) { r.origin = "http://evil.example"; }, 403},
      {"from another port of the machine", [](RequestHeads& r) { r.origin = "http://127.0.0.1:9000"; }, 403},
      {"from an opaque origin", [](RequestHeads& r) { r.origin = "null"; }, 403},
      {"same-origin fetch", [](RequestHeads& r) { r.fetchSite = "same-origin"; }, 0},
      {"typed into the address bar", [](RequestHeads& r) { r.fetchSite = "none"; }, 0},
      {"from another site", [](RequestHeads& r) { r.fetchSite = "cross-site"; }, 403},
      {"from another port of the same site", [](RequestHeads& r) { r.fetchSite = "same-site"; }, 403},
      {"a POST from the page", [](RequestHeads& r) { r.method = "POST", r.origin = "http://localhost:8423"; }, 0},
      {"a POST that says not where from", [](RequestHeads& r) { r.method = "POST"; }, 403},
      {"another method", [](RequestHeads& r) { r.method = "DELETE"; }, 405},
      {"no cookie", [](RequestHeads& r) { r.cookie.clear(); }, 403},
      {"a wrong cookie", [](RequestHeads& r) { r.cookie = "framesift-8423=" + std::string(64, 'b'); }, 403},
      {"a cut cookie", [](RequestHeads& r) { r.cookie = "framesift-8423=" + std::string(63, 'a'); }, 403},
      {"the cookie of another port", [](RequestHeads& r) { r.cookie = "framesift-8424=" + kToken; }, 403},
      {"the cookie among others", [](RequestHeads& r) { r.cookie = "x=1; framesift-8423=" + kToken + "; y=2"; }, 0},
      {"the right token", [](RequestHeads& r) { r.cookie.clear(), r.hasToken = true, r.token = kToken; }, 0},
      {"a wrong token", [](RequestHeads& r) { r.hasToken = true, r.token = std::string(64, 'c'); }, 403},
      {"an empty token", [](RequestHeads& r) { r.hasToken = true; }, 403},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that one case's change does not carry over into the next.
    RequestHeads r = Asking();
    c.change(r);
    EXPECT_EQ(guard.Check(r).status, c.status) << c.what;
  }
  // A request that has only the token, as when the printed address is first opened, must be told
  // to set the cookie, so that later requests can pass without the token.
  RequestHeads opened = Asking();
  opened.cookie.clear();
  opened.hasToken = true;
  opened.token = kToken;
  EXPECT_TRUE(guard.Check(opened).setCookie);
  EXPECT_EQ(guard.SetCookie(), "framesift-8423=" + kToken + "; Path=/; SameSite=Strict; HttpOnly");
}

TEST(ViewByteRange, AnswersOneRangeRefusesWhatDoesNotHold) {
  using K = ByteRange::Kind;
  struct Case {
    const char* header;
    K kind;
    uint64_t first, length;
  };
  // All cases are measured against 1000 bytes, so the last valid position is 999. "bytes=990-5000"
  // is cut to 990 through 999, which is 10 bytes, and a suffix of 5000 gives the whole 1000 as a
  // part. Malformed ranges count as unsatisfiable, while a list of several ranges is answered with
  // the whole.
  const std::vector<Case> cases = {
      {"", K::Whole, 0, 0},
      {"bytes=0-99", K::Part, 0, 100},
      {"bytes=100-", K::Part, 100, 900},
      {"bytes=-100", K::Part, 900, 100},
      {"bytes=-5000", K::Part, 0, 1000},
      {"bytes=990-5000", K::Part, 990, 10},
      {"bytes=999-999", K::Part, 999, 1},
      {"bytes=1000-", K::Unsatisfiable, 0, 0},
      {"bytes=5-2", K::Unsatisfiable, 0, 0},
      {"bytes=-0", K::Unsatisfiable, 0, 0},
      {"bytes=abc", K::Unsatisfiable, 0, 0},
      {"bytes=1-x", K::Unsatisfiable, 0, 0},
      {"bytes=+1-2", K::Unsatisfiable, 0, 0},
      {"bytes= 1-2", K::Unsatisfiable, 0, 0},
      {"items=0-1", K::Unsatisfiable, 0, 0},
      {"bytes=99999999999999999999-", K::Unsatisfiable, 0, 0},
      {"bytes=0-1,5-6", K::Whole, 0, 0},
  };
  for (const Case& c : cases) {
    const ByteRange r = ByteRange::Of(c.header, 1000);
    EXPECT_EQ(r.kind, c.kind) << c.header;
    // first and length are compared only for a part; the zeros in the other rows of the table are
    // fillers.
    if (c.kind != K::Part) continue;
    EXPECT_EQ(r.first, c.first) << c.header;
    EXPECT_EQ(r.length, c.length) << c.header;
  }
  // The end in the header is inclusive: first 0 and length 100 give 0-99. An unsatisfiable range
  // puts a star in place of the positions but still states the size.
  EXPECT_EQ(ByteRange::Of("bytes=0-99", 1000).ContentRange(1000), "bytes 0-99/1000");
  EXPECT_EQ(ByteRange::Of("bytes=2000-", 1000).ContentRange(1000), "bytes */1000");
  // With no bytes at all there is no position 0, so even an open range from the start cannot be
  // satisfied.
  EXPECT_EQ(ByteRange::Of("bytes=0-", 0).kind, K::Unsatisfiable);
}

// A recording of 'seconds' at 25 pictures a second, a key picture every
// second, an audio frame after each picture; frame numbers skip at 'gap'.
FrameTable Recording(int seconds, int gapAt = -1) {
  // Picture i lands in row 2i and its audio in row 2i + 1, so key pictures stand at rows 0, 50,
  // 100 and so on. gapAt counts pictures, not rows, and only sets the flag 0x80 on that one; the
  // numbers themselves run on as i + 1. The default of -1 matches no picture.
  FrameTable t;
  uint64_t offset = 0;
  for (int i = 0; i < seconds * 25; ++i) {
    const bool key = i % 25 == 0;
    const uint32_t length = key ? 4000 : 1000;
    t.Add({offset,
           length,
           int64_t{i} * 40,
           static_cast<uint32_t>(i + 1),
           i == gapAt ? 0x80u : 0u,
           key ? FrameKind::Key : FrameKind::Predicted,
           true,
           25,
           {"h264", 352, 288}});
    offset += length;
    t.Add({offset, 320, int64_t{i} * 40, 0, 0, FrameKind::Audio, true, 0, {"pcm_alaw", 0, 0}});
    offset += 320;
  }
  return t;
}

TEST(ViewFrameTable, BinsAddUpToTheFrames) {
  const FrameTable t = Recording(10, 100);
  // 10 seconds of 25 pictures, each with an audio frame, make 500 rows. The offset of row 3 is the
  // key picture, its audio and the next picture: 4000 + 320 + 1000 = 5320.
  EXPECT_EQ(t.Size(), 500u);
  EXPECT_EQ(t.Keys(), 10u);
  EXPECT_EQ(t.Forms().size(), 2u);
  EXPECT_EQ(t[3].Offset(), 5320u);
  // The totals must not depend on the number of bins, whether one holds everything, the span does
  // not divide evenly, or there are more bins than frames. The end of the span is exclusive, hence
  // the + 1 to take in the last frame.
  for (size_t n : {size_t{1}, size_t{7}, size_t{1000}, size_t{4000}}) {
    const view::Bins b = t.Bin(t.First(), t.Last() + 1, n);
    uint64_t frames = 0, video = 0, audio = 0, keys = 0, gaps = 0;
    std::vector<int64_t> firstKeys;
    for (size_t i = 0; i < n; ++i) {
      frames += b.frames[i], video += b.videoBytes[i], audio += b.audioBytes[i], keys += b.keys[i];
      gaps += b.numberGaps[i];
      // A negative firstKey marks a bin without a key picture; otherwise it is the row of the
      // first one in the bin.
      if (b.firstKey[i] >= 0) firstKeys.push_back(b.firstKey[i]);
    }
    EXPECT_EQ(frames, 500u) << n;
    EXPECT_EQ(video, 10u * 4000 + 240u * 1000) << n;
    EXPECT_EQ(audio, 250u * 320) << n;
    EXPECT_EQ(keys, 10u) << n;
    EXPECT_EQ(gaps, 1u) << n;
    // Where each key picture has a bin of its own, each is marked.
    if (n >= 10) {
      EXPECT_EQ(firstKeys, (std::vector<int64_t>{0, 50, 100, 150, 200, 250, 300, 350, 400, 450})) << n;
    }
  }
  // A span inside the recording sees only its frames.
  const view::Bins part = t.Bin(1000, 2000, 25);
  uint64_t frames = 0;
  for (uint32_t f : part.frames) frames += f;
  EXPECT_EQ(frames, 50u);
}

TEST(ViewFrameTable, ClockGapsDamageAndProblems) {
  FrameTable t;
  // Each row made here is 100 bytes long with frame number 0, so only offset, time and flags
  // differ between the pictures.
  const auto video = [&](uint64_t offset, int64_t ms, uint32_t flags) {
    t.Add({offset, 100, ms, 0, flags, FrameKind::Predicted, true, 25, {"h264", 0, 0}});
  };
  video(0, 0, 0);
  video(100, 40, 0);
  video(200, 5000, 0);                                                       // five seconds later: a gap in the clock
  t.Add({300, 50, std::nullopt, 0, 0x20, FrameKind::Damaged, true, 0, {}});  // no time of its own
  t.AddProblem(0, 300);
  video(350, 5040, 0x10);
  // Problem 1 is added before the row that starts at 350 exists, while problem 0 came after its
  // row at 300. Both must still find their row by offset.
  t.AddProblem(1, 350);
  video(450, 1000, 0);  // set back
  // The step from 40 to 5000 ms and the step back to 1000 count as clock gaps; the ordinary 40 ms
  // step does not.
  EXPECT_TRUE(t[2].kind & view::FrameRecord::kClockGap);
  EXPECT_FALSE(t[1].kind & view::FrameRecord::kClockGap);
  EXPECT_TRUE(t[5].kind & view::FrameRecord::kClockGap);
  EXPECT_EQ(t[3].ms, 5000);  // the time of the row before
  EXPECT_TRUE(t[3].kind & view::FrameRecord::kUntimed);
  EXPECT_EQ(t.FrameOfProblem(0), 3u);
  EXPECT_EQ(t.FrameOfProblem(1), 4u);
  // Six bins of 1000 ms each. Bin 5 holds two damaged rows: row 3, placed at the 5000 ms it takes
  // over, and row 4 at 5040, a predicted picture with the flag 0x10. The clock gaps fall into bin
  // 5 for row 2 and bin 1 for row 5.
  const view::Bins b = t.Bin(0, 6000, 6);
  EXPECT_EQ(b.damage, (std::vector<uint32_t>{0, 0, 0, 0, 0, 2}));
  EXPECT_EQ(b.firstProblem[5], 0);
  EXPECT_EQ(b.clockGaps, (std::vector<uint32_t>{0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(t.List("damaged", 0, 10).indices, (std::vector<size_t>{3, 4}));
  // Rows 0, 1 and 5 lie at 0, 40 and 1000 ms, so row 5 is the latest not after 4999 although it
  // was added last. A time before all rows gives the first one.
  EXPECT_EQ(t.VideoAt(4999), 5u);  // the latest time at or before it, whatever its place
  EXPECT_EQ(t.VideoAt(-5), 0u);
}

TEST(ViewFrameTable, ListsSpreadsAndFindsFrames) {
  const FrameTable t = Recording(4);
  // Four seconds make 200 rows with keys at 0, 50, 100 and 150. Skipping one and taking two gives
  // 50 and 100, while total still counts all four matches, not just the page.
  const FrameTable::Page keys = t.List("key", 1, 2);
  EXPECT_EQ(keys.total, 4u);
  EXPECT_EQ(keys.indices, (std::vector<size_t>{50, 100}));
  EXPECT_EQ(t.List("", 195, 10).indices.size(), 5u);
  EXPECT_EQ(t.List("bogus", 0, 10).total, 0u);
  // The result is a place in the key list, not a row: the key at 2000 ms is row 100 but has
  // position 2.
  EXPECT_EQ(t.PositionAt("key", 2500), 2u);
  // Asked for two, the spread takes every other key of the four rather than the first two; asked
  // for more than there are, it returns each key once.
  EXPECT_EQ(t.SpreadKeys(0, 4000, 2), (std::vector<size_t>{0, 100}));
  EXPECT_EQ(t.SpreadKeys(0, 4000, 100).size(), 4u);
  EXPECT_EQ(t.KeyBefore(77), 50u);
  EXPECT_EQ(t.FirstKey(), 0u);
  // Offsets past 4 GiB and lengths beyond the field keep what fits.
  FrameTable big;
  // The 5 in the low bits and the bit at 2^38 together show that neither end of the offset is
  // lost. The length of 2^30 must come back as the largest value the field can hold, not wrapped
  // round to a small one.
  big.Add({(uint64_t{1} << 38) + 5, 1u << 30, 0, 1, 0, FrameKind::Key, false, 25, {}});
  EXPECT_EQ(big[0].Offset(), (uint64_t{1} << 38) + 5);
  EXPECT_EQ(big[0].Length(), view::FrameRecord::kMaxLength);
  EXPECT_FALSE(big[0].Exact());
}

}  // namespace
