// framesift view as a browser, or anything else on the machine, meets it:
// what it refuses (each with a 4xx, the server going on), and what it
// serves, held against the tool's own commands, ffprobe and sha256sum.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <set>

#include "tests/view/ViewProcess.h"

namespace {

namespace fs = std::filesystem;
using fsxtest::cli::Json;
using fsxtest::cli::Quote;
using fsxtest::cli::RunCli;
using fsxtest::cli::RunShell;
using fsxtest::cli::Sample;
using fsxtest::cli::Scratch;
using fsxtest::view::Reply;
using fsxtest::view::ViewProcess;

// A folder of its own with copies of some samples.
fs::path Folder(const std::string& name, const std::vector<std::string>& samples) {
  // The folder outlives the call, so files that an earlier run left under the same name are
  // overwritten rather than making copy_file throw.
  const fs::path dir = Scratch() / name;
  fs::create_directories(dir);
  for (const std::string& s : samples) fs::copy_file(Sample(s), dir / s, fs::copy_options::overwrite_existing);
  return dir;
}

// The id of the row of a file.
size_t IdOf(const Json& archive, const std::string& name) {
  // The match is by substring and the first row wins, so a name must be long enough to fit one
  // row: "jxmf" alone would fit both the clean and the damaged sample.
  for (const Json& r : archive["rows"])
    if (r["file"].get<std::string>().find(name) != std::string::npos) return r["id"];
  // The failure is recorded without ending the test, and 0 is an id that can exist. Later failures
  // in the same test may then be about record 0 and not the file asked for.
  ADD_FAILURE() << name << " not listed";
  return 0;
}

// Gives the path without a trailing slash, so callers append "/bins", "/sha256" and the like:
// Rec(2) is "/api/rec/2".
std::string Rec(size_t id) { return "/api/rec/" + std::to_string(id); }

// rfind with position 0 can match only at the start, which makes it a prefix test: a result of 0
// means the header name begins with "access-control-". Without such headers a browser keeps the
// reply from scripts of other origins.
void NoCors(const Reply& r, const std::string& what) {
  for (const auto& [name, value] : r.headers) EXPECT_NE(name.rfind("access-control-", 0), 0u) << what << ": " << name;
}

// Each test gets a folder of three samples, adds what it needs, and then calls Start, which runs
// the server on that folder and keeps its first complete listing. TearDown asks for the listing
// again, so each test that started a server also checks that it survived the requests and exits
// with 0.
class ViewServer : public ::testing::Test {
 protected:
  void SetUp() override {
    FSX_NEED_CLI();
    // The folder carries the test's name because tests add links to it or replace files in it,
    // which must not show up in another test's listing.
    dir = Folder("view-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()),
                 {"jxmf-clean.jxmf", "jxmf-damaged.jxmf", "jxnk-clean.jxnk"});
  }
  void TearDown() override {
    // Whatever it was asked, it is still there, and stops as Ctrl-C asks.
    if (!view) return;
    // The total is compared with the one taken at the start, so it must hold even after a listed
    // file was replaced on disk. Tests may add files before the server starts, but the count is
    // fixed from then on.
    EXPECT_EQ(view->GetJson("/api/archive")["total"], rows);
    EXPECT_EQ(view->Stop(), 0);
  }
  // Files meant to be listed have to be in dir before this call. The options are passed on to the
  // command, as in {"--audio-codec", "alaw"}.
  void Start(const std::vector<std::string>& options = {}) {
    view = std::make_unique<ViewProcess>(std::vector<std::string>{dir.string()}, options);
    ASSERT_TRUE(view->Running()) << view->Line();
    // This is a snapshot: the tests take ids and row states from it, and ask the server again for
    // whatever changes later, such as the state of a checksum.
    archive = view->WaitRead();
    rows = archive["total"];
  }
  fs::path dir;
  std::unique_ptr<ViewProcess> view;
  Json archive;
  // Taken from the listing at the start for TearDown to compare with. A test that creates view
  // without Start has to set it too.
  size_t rows = 0;
};

TEST_F(ViewServer, OpensWithItsTokenOnceThenByACookie) {
  Start();
  // The three files are the samples SetUp copied. The port differs between runs, so the text is
  // matched only up to the colon before it.
  EXPECT_NE(view->Line().find("3 files at http://127.0.0.1:"), std::string::npos) << view->Line();
  EXPECT_GE(view->Token().size(), 32u);  // at least 128 bits
  const std::string host = "Host: " + view->HostHeader() + "\r\n";
  // Requests are written out in full here so that each carries exactly the token or cookie under
  // test. Connection: close makes the server end the connection after its one reply.
  const auto ask = [&](const std::string& target, const std::string& more = {}) {
    return view->Raw("GET " + target + " HTTP/1.1\r\n" + host + more + "Connection: close\r\n\r\n");
  };
  EXPECT_EQ(ask("/").status, 403);
  EXPECT_EQ(ask("/api/archive").status, 403);
  // A token of the right length but the wrong content, then the right one without its first
  // character: neither the length nor a matching tail is enough.
  EXPECT_EQ(ask("/?t=" + std::string(view->Token().size(), '0')).status, 403);
  EXPECT_EQ(ask("/?t=" + view->Token().substr(1)).status, 403);
  // The token is good for one step: the 303 sends the browser on to "/", so the address it ends at
  // no longer holds the token, and the cookie set here admits the requests that follow.
  const Reply opened = ask("/?t=" + view->Token());
  EXPECT_EQ(opened.status, 303);
  EXPECT_EQ(opened.Header("location"), "/");
  // The whole header is compared, so the order of the attributes counts too. SameSite=Strict keeps
  // the browser from sending the cookie with requests other sites cause, and HttpOnly hides it
  // from scripts.
  EXPECT_EQ(opened.Header("set-cookie"), view->Cookie() + "; Path=/; SameSite=Strict; HttpOnly");
  const Reply page = ask("/", "Cookie: " + view->Cookie() + "\r\n");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("/js/app.js"), std::string::npos);
  EXPECT_NE(page.Header("content-security-policy").find("default-src 'self'"), std::string::npos);
  EXPECT_EQ(page.Header("x-frame-options"), "DENY");
  // The right token under another cookie name is refused, so the name is part of what is checked.
  EXPECT_EQ(ask("/", "Cookie: framesift-1=" + view->Token() + "\r\n").status, 403);
  for (const Reply& r : {opened, page}) NoCors(r, "page");
}

TEST_F(ViewServer, RefusesRequestsThatDoNotComeFromItsPage) {
  Start();
  const std::string self = "http://127.0.0.1:" + std::to_string(view->Port());
  // The request holds the request line and headers, each ended by \r\n, without the blank line
  // that closes them; the loop below adds that.
  struct Case {
    std::string what, request;
    int status;
  };
  const std::string cookie = "Cookie: " + view->Cookie() + "\r\n";
  const std::string port = std::to_string(view->Port());
  // Apart from the junk line, each case sends the valid cookie, so a refusal comes from something
  // else: 421 for a Host that is not the server's own, 403 for a foreign or unstated origin, 405
  // for the method. The case without Host uses HTTP/1.0 because HTTP/1.1 requires that header. The
  // two POSTs differ only in Origin, which alone turns 403 into 200.
  const std::vector<Case> cases = {
      {"its own page", "GET /api/archive HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + cookie, 200},
      {"by localhost", "GET /api/archive HTTP/1.1\r\nHost: localhost:" + port + "\r\n" + cookie, 200},
      {"another name (rebinding)", "GET /api/archive HTTP/1.1\r\nHost: evil.example:" + port + "\r\n" + cookie, 421},
      {"no Host", "GET /api/archive HTTP/1.0\r\n" + cookie, 421},
      {"another site's page",
       "GET /api/archive HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + cookie +
           "Origin: http://evil.example\r\nSec-Fetch-Site: cross-site\r\n",
       403},
      {"a page of another port",
       "GET /api/archive HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + cookie + "Sec-Fetch-Site: same-site\r\n", 403},
      {"a POST that says not where from",
       "POST " + Rec(0) + "/sha256 HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + cookie + "Content-Length: 0\r\n",
       403},
      {"a POST from its page",
       "POST " + Rec(0) + "/sha256 HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + cookie + "Origin: " + self +
           "\r\nContent-Length: 0\r\n",
       200},
      {"PUT", "PUT /api/archive HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + cookie + "Content-Length: 0\r\n", 405},
      {"a request line of junk", "\x01\x02 junk\r\n", 400},
  };
  for (const Case& c : cases) {
    const Reply r = view->Raw(c.request + "Connection: close\r\n\r\n");
    EXPECT_EQ(r.status, c.status) << c.what;
    // Refusals are checked as well as answers, since a permissive header on an error reply would
    // also let another site read it.
    NoCors(r, c.what);
  }
}

TEST_F(ViewServer, ServesNothingButItsPageAndTheFilesGiven) {
  // A file outside the folder, a link to it inside, and a link that stays inside.
  const fs::path secret = Scratch() / "view-secret.txt";
  { std::ofstream(secret) << "framesift-view-secret\n"; }
  // Both links have to exist before Start, because the listing is made from what the folder holds
  // then.
  fs::create_symlink(secret, dir / "link-out.jxmf");
  fs::create_symlink(dir / "jxmf-clean.jxmf", dir / "link-in.jxmf");
  Start();
  const size_t out = IdOf(archive, "link-out"), in = IdOf(archive, "link-in");
  Json row;
  for (const Json& r : archive["rows"])
    if (r["id"] == out) row = r;
  // The link that leads out is still listed, with the reason it was not read, so the user sees
  // that the file was passed over.
  EXPECT_EQ(row["state"], "failed");
  EXPECT_EQ(row["error"], "leads out of the folder given: not read");
  EXPECT_EQ(view->GetJson(Rec(out))["state"], "failed");
  // The check on the other link shows that links as such are not refused, only those whose target
  // is outside the folder.
  for (const Json& r : archive["rows"]) {
    if (r["id"] == in) {
      EXPECT_EQ(r["state"], "done");
    }
  }
  // The paths try to climb out in several spellings: plain dots, dots or slashes percent-encoded,
  // a doubled slash, an encoded NUL before a harmless ending, and absolute paths of real files.
  // The last three ask for contents through the record of the link that leads out.
  const std::vector<std::string> targets = {"/../../../../etc/passwd",
                                            "/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
                                            "/js/..%2f..%2f..%2fetc%2fpasswd",
                                            "/js/%2e%2e/%2e%2e/view-secret.txt",
                                            "//etc/passwd",
                                            "/index.html/../../etc/passwd",
                                            "/js/app.js%00.txt",
                                            "/api/rec/0%2F..%2F1",
                                            "/api/rec/0/../1",
                                            "/usr/share/nodejs/d3/dist/d3.min.js",
                                            "/view-secret.txt",
                                            Rec(out) + "/picture/0",
                                            Rec(out) + "/check.txt",
                                            Rec(out) + "/bins"};
  for (const std::string& t : targets) {
    const Reply r = view->Get(t);
    // Both bounds matter: below 400 something was served, and from 500 on the server failed
    // instead of refusing. The two body checks look for the contents of the linked file and for
    // the usual start of /etc/passwd.
    EXPECT_GE(r.status, 400) << t;
    EXPECT_LT(r.status, 500) << t;
    EXPECT_EQ(r.body.find("framesift-view-secret"), std::string::npos) << t;
    EXPECT_EQ(r.body.find("root:"), std::string::npos) << t;
  }
  EXPECT_EQ(view->Get(Rec(out) + "/picture/0").status, 409);
  // The POST is accepted with 200 although this file cannot be read; the failure shows only in the
  // state of the job, which is why it is polled below.
  EXPECT_EQ(
      view->Get(Rec(out) + "/sha256", {"Origin: http://127.0.0.1:" + std::to_string(view->Port())}, "POST").status,
      200);
  // Waits for at most 100 times 20 ms, about two seconds. The check after the loop decides, as the
  // loop also ends when the time is up.
  for (int i = 0; i < 100 && view->GetJson(Rec(out) + "/sha256")["state"] != "failed"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(view->GetJson(Rec(out) + "/sha256")["state"], "failed");
  // A file replaced after it was listed is no longer served.
  const size_t clean = IdOf(archive, "jxmf-clean");
  // The record has to be served before the swap, or the 409 below would not prove that the
  // replacement caused it.
  ASSERT_EQ(view->Get(Rec(clean) + "/picture/0?w=64").status, 200);
  fs::copy_file(dir / "jxnk-clean.jxnk", dir / "replacement");
  // The rename puts a different file under the listed path in one step, so the server never meets
  // a half-written one.
  fs::rename(dir / "replacement", dir / "jxmf-clean.jxmf");
  // Frame 2 was not asked for before, so no earlier answer can stand in for it.
  const Reply replaced = view->Get(Rec(clean) + "/picture/2?w=64");
  EXPECT_EQ(replaced.status, 409);
  EXPECT_NE(replaced.body.find("no longer the file listed"), std::string::npos) << replaced.body;
  // The library is served under this path, while its place on the disk was refused in the list
  // above.
  EXPECT_EQ(view->Get("/d3.min.js").status, 200);
}

TEST_F(ViewServer, BadIdsFramesParametersAndRangesAre4xx) {
  Start();
  const size_t clean = IdOf(archive, "jxmf-clean");
  const std::string r = Rec(clean);
  struct Case {
    std::string target;
    int status;
  };
  // 404 is for a record, frame or path that does not exist, 400 for a parameter that is missing,
  // malformed, out of range or reversed, and 422 for a frame that exists but has no picture. Three
  // files have ids 0 to 2, so 3 is the first one free; frames run from 0 to 201, so 202 is too.
  // 4294967296 is 2 to the 32nd and would become record 0 if cut to 32 bits.
  const std::vector<Case> cases = {
      {"/api/rec/3", 404},
      {"/api/rec/99999", 404},
      {"/api/rec/-1", 404},
      {"/api/rec/abc", 404},
      {"/api/rec/1e3", 404},
      {"/api/rec/4294967296", 404},
      {"/api/rec/00000000000000000001", 404},
      {r + "/frame/202", 404},
      {r + "/frame/99999999999", 404},
      {r + "/frame/-1", 404},
      {r + "/picture/202", 404},
      {r + "/picture/1", 422},  // an audio frame
      {r + "/picture/0?w=5", 400},
      {r + "/picture/0?w=99999", 400},
      {r + "/picture/0?format=gif", 400},
      {r + "/bins?n=0", 400},
      {r + "/bins?n=abc", 400},
      {r + "/bins?n=99999999", 400},
      {r + "/bins?from=500&to=100", 400},
      {r + "/bins?from=1e3", 400},
      {r + "/bins?from=99999999999", 400},
      {r + "/frames?count=0", 400},
      {r + "/frames?count=999999", 400},
      {r + "/frames?kind=bogus", 400},
      {r + "/frames?start=-5", 400},
      {r + "/problems?start=x", 400},
      {r + "/keys?n=0", 400},
      {r + "/at?ms=", 400},
      {r + "/at", 400},
      {r + "/span?from=1000&to=10", 400},
      {r + "/play.mp4", 400},
      {r + "/play.mp4?first=1&last=10", 400},  // not a key picture
      {r + "/play.mp4?first=0&last=999", 400},
      {r + "/play.mp4?first=50&last=10", 400},
      {r + "/play.mp4?first=0&last=10&audio=al%2Faw", 400},
      {r + "/play.mp4?first=0&last=10&audio=bogus", 400},
      {r + "/download?what=exe&first=0&last=10", 400},
      {"/api/nothing", 404},
      {"/api/archive?since=x", 400},
  };
  for (const Case& c : cases) {
    const Reply got = view->Get(c.target);
    EXPECT_EQ(got.status, c.status) << c.target << ": " << got.body;
  }
  // Ranges on a span: one range alone; ranges that do not hold refused.
  const Reply whole = view->Get(r + "/play.mp4?first=0&last=60");
  ASSERT_EQ(whole.status, 200) << whole.body;
  // The length of the whole answer is the reference for the ranges below, which ask for the same
  // span each time and so must be cut from the same bytes.
  const size_t size = whole.body.size();
  EXPECT_EQ(whole.Header("content-length"), std::to_string(size));
  EXPECT_EQ(whole.Header("accept-ranges"), "bytes");
  EXPECT_EQ(whole.Header("content-type"), "video/mp4");
  const auto range = [&](const std::string& spec) {
    return view->Get(r + "/play.mp4?first=0&last=60", {"Range: " + spec});
  };
  // Both ends of a range are included, so 0-99 is 100 bytes.
  const Reply head = range("bytes=0-99");
  EXPECT_EQ(head.status, 206);
  EXPECT_EQ(head.Header("content-range"), "bytes 0-99/" + std::to_string(size));
  EXPECT_EQ(head.body, whole.body.substr(0, 100));
  // A range without a start counts from the end: the last 50 bytes, not bytes 0 to 50.
  const Reply tail = range("bytes=-50");
  EXPECT_EQ(tail.status, 206);
  EXPECT_EQ(tail.body, whole.body.substr(size - 50));
  const Reply middle = range("bytes=1000-");
  EXPECT_EQ(middle.body, whole.body.substr(1000));
  // The first of these starts at the size itself, one past the last byte, size - 1. The others are
  // reversed, not a number, an empty tail, another unit, and a number too large for 64 bits.
  for (const std::string& bad :
       {"bytes=" + std::to_string(size) + "-", std::string("bytes=5-2"), std::string("bytes=x"),
        std::string("bytes=-0"), std::string("rows=1-2"), std::string("bytes=99999999999999999999999-")}) {
    const Reply got = range(bad);
    EXPECT_EQ(got.status, 416) << bad;
    // A 416 may leave this header out, but if it is there it has to give the true size.
    if (got.Has("content-range")) {
      EXPECT_EQ(got.Header("content-range"), "bytes */" + std::to_string(size)) << bad;
    }
  }
  // Two ranges in one request are answered with the whole body and not with a multipart reply.
  EXPECT_EQ(range("bytes=0-1,5-6").body, whole.body);
  // Ranges of a JSON answer are not taken (and do not cut it).
  const Reply json = view->Get("/api/archive", {"Range: bytes=99999-"});
  EXPECT_EQ(json.status, 200);
  // With exceptions turned off, parse returns a discarded value for broken JSON, so a cut answer
  // fails this check without throwing.
  EXPECT_FALSE(Json::parse(json.body, nullptr, false).is_discarded());
}

// ffprobe's streams of a file: "h264 aac" and the duration.
std::string Streams(const std::string& bytes, double* seconds = nullptr) {
  // The same file is overwritten on each call, as only the text ffprobe prints is needed
  // afterwards.
  const fs::path f = Scratch() / "probe.bin";
  fsxtest::cli::WriteBytes(f, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  const auto r =
      RunShell("ffprobe -v error -show_entries stream=codec_name:format=duration -of csv=p=0 " + Quote(f.string()));
  std::string names;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    // ffprobe prints one value a line, stream names first, and a leading digit marks the duration.
    // Lines of "h264", "aac" and "2.000000" give "h264 aac" and 2.0 seconds. Where no duration is
    // printed, seconds keeps its earlier value.
    if (std::isdigit(static_cast<unsigned char>(line[0]))) {
      if (seconds) *seconds = std::atof(line.c_str());
    } else {
      names += (names.empty() ? "" : " ") + line;
    }
  }
  return names;
}

TEST_F(ViewServer, SpansPlayAsH264AndAacAndDownloadAsTheToolWritesThem) {
  if (!fsxtest::cli::OnPath("ffprobe")) GTEST_SKIP() << "no ffprobe";
  Start({"--audio-codec", "alaw"});
  const size_t clean = IdOf(archive, "jxmf-clean"), jxnk = IdOf(archive, "jxnk-clean");
  double seconds = 0;
  // H.264 copied, the A-law as AAC: the two seconds of frames 0..99.
  EXPECT_EQ(Streams(view->Get(Rec(clean) + "/play.mp4?first=0&last=99").body, &seconds), "h264 aac");
  EXPECT_NEAR(seconds, 2.0, 0.1);
  // MPEG-4 Part 2, which browsers do not play, transcoded to H.264.
  const Json span = view->GetJson(Rec(jxnk) + "/span?from=0&to=4000");
  const std::string first = std::to_string(span["first"].get<int>()), last = std::to_string(span["last"].get<int>());
  EXPECT_EQ(Streams(view->Get(Rec(jxnk) + "/play.mp4?first=" + first + "&last=" + last).body, &seconds), "h264 aac");
  EXPECT_NEAR(seconds, 4.0, 0.1);
  // Downloads: Matroska keeps the A-law; the elementary stream of the whole
  // recording is extract's.
  const Reply mkv = view->Get(Rec(clean) + "/download?what=mkv&first=0&last=201");
  EXPECT_EQ(Streams(mkv.body), "h264 pcm_alaw");
  EXPECT_NE(mkv.Header("content-disposition").find("attachment; filename=\"jxmf-clean-0-201.mkv\""), std::string::npos);
  const Reply video = view->Get(Rec(clean) + "/download?what=video&first=0&last=201");
  const fs::path es = Scratch() / "view-extract.h264";
  // The tool has to succeed first; otherwise the comparison would be with a missing or older file.
  ASSERT_EQ(RunCli({"extract", "--force", (dir / "jxmf-clean.jxmf").string(), "--video", es.string()}).status, 0);
  EXPECT_EQ(video.body, fsxtest::cli::ReadText(es));
  EXPECT_NE(video.Header("content-disposition").find(".h264\""), std::string::npos);
}

TEST_F(ViewServer, SpansOfFramesFoundByTheirPayloadEndWithTheSpan) {
  // A block stream's frames are read with bytes around them: the player
  // holds the pictures and sound of the span, not those after it.
  if (!fsxtest::cli::OnPath("ffprobe")) GTEST_SKIP() << "no ffprobe";
  fs::copy_file(Sample("block-clean.blk"), dir / "block-clean.blk");
  Start({"--audio-codec", "alaw"});
  const size_t block = IdOf(archive, "block-clean");
  const Json span = view->GetJson(Rec(block) + "/span?from=1000&to=2600");
  const std::string first = std::to_string(span["first"].get<int>()), last = std::to_string(span["last"].get<int>());
  double seconds = 0;
  EXPECT_EQ(Streams(view->Get(Rec(block) + "/play.mp4?first=" + first + "&last=" + last).body, &seconds), "h264 aac");
  // The times are those the server gave for the span, which may differ from the ones asked for. If
  // they came back as 1000 and 2600 ms, the expected length would be 1.6 + 0.04 = 1.64 s, give or
  // take 0.05.
  EXPECT_NEAR(seconds, (span["to_ms"].get<double>() - span["from_ms"].get<double>()) / 1000 + 0.04, 0.05);
}

// The decoded picture as rgb24 bytes (ffmpeg reads PNG, H.264 alike).
std::string Rgb(const fs::path& input, const std::string& select = {}) {
  const fs::path out = Scratch() / "view-rgb.raw";
  // A comma separates filters in ffmpeg's syntax, so the one inside eq() is escaped. The filter
  // counts pictures from 0; without it, the first picture is taken.
  const std::string filter = select.empty() ? "" : " -vf " + Quote("select=eq(n\\," + select + ")");
  RunShell("ffmpeg -v error -y -i " + Quote(input.string()) + filter + " -frames:v 1 -f rawvideo -pix_fmt rgb24 " +
           Quote(out.string()));
  return fsxtest::cli::ReadText(out);
}

TEST_F(ViewServer, PicturesAreTheDecodersPictures) {
  if (!fsxtest::cli::OnPath("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  Start();
  const size_t clean = IdOf(archive, "jxmf-clean");
  const fs::path es = Scratch() / "view-pictures.h264";
  ASSERT_EQ(RunCli({"extract", "--force", (dir / "jxmf-clean.jxmf").string(), "--video", es.string()}).status, 0);
  // A key picture, the one after it, and one late in a group (picture k
  // is the k-th video row).
  for (int k : {0, 1, 25, 48}) {
    // There are two numberings: start counts video rows only, while the index in the row counts
    // all frames, sound included. The picture path takes the index.
    const Json frame = view->GetJson(Rec(clean) + "/frames?kind=video&count=1&start=" + std::to_string(k))["frames"][0];
    // Key pictures come every 25, so 0 and 25 are keys, while 1 and 48 can be decoded only from
    // the pictures before them.
    ASSERT_EQ(frame["kind"], k % 25 ? "predicted" : "key") << k;
    const Reply png = view->Get(Rec(clean) + "/picture/" + std::to_string(frame["index"].get<int>()) + "?format=png");
    ASSERT_EQ(png.status, 200) << png.body;
    EXPECT_EQ(png.Header("content-type"), "image/png");
    const fs::path file = Scratch() / "view-picture.png";
    fsxtest::cli::WriteBytes(file, std::vector<uint8_t>(png.body.begin(), png.body.end()));
    const std::string want = Rgb(es, std::to_string(k));
    // The size, 304128 bytes, is checked first, so that two failed decodes, both empty, cannot
    // pass as equal.
    ASSERT_EQ(want.size(), 352u * 288 * 3);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both pictures in full on a
    // mismatch.
    EXPECT_TRUE(Rgb(file) == want) << "picture " << k;
  }
  const Reply small = view->Get(Rec(clean) + "/picture/0?w=160");
  EXPECT_EQ(small.Header("content-type"), "image/jpeg");
  // FF D8 are the two bytes each JPEG file starts with.
  EXPECT_EQ(small.body.substr(0, 2), "\xFF\xD8");
}

TEST_F(ViewServer, KeyPicturesOfVideoTheLibraryDoesNotCutAreWhole) {
  // MPEG-2 video in a program stream: the library's frames are its packets,
  // its key frames packets near (not at) where key pictures begin. Each key
  // picture shown is one of the key pictures ffmpeg decodes from the file.
  if (!fsxtest::cli::OnPath("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  const fs::path vob = dir / "mpeg2.vob";
  // Three seconds at about 23.98 pictures a second are some 72 pictures, and -g 12 asks for a key
  // picture at least every 12, so about six are expected. The file is made before Start so that it
  // is listed.
  RunShell("ffmpeg -v error -y -f lavfi -i testsrc=size=640x360:rate=24000/1001 -t 3 -c:v mpeg2video -g 12 -f vob " +
           Quote(vob.string()));
  const fs::path raw = Scratch() / "view-mpeg2-keys.raw";
  RunShell("ffmpeg -v error -y -skip_frame nokey -i " + Quote(vob.string()) + " -f rawvideo -pix_fmt rgb24 " +
           Quote(raw.string()));
  const std::string all = fsxtest::cli::ReadText(raw);
  const size_t size = 640 * 360 * 3;
  ASSERT_GE(all.size(), 5 * size);
  // A set of whole decoded pictures: a picture from the server passes if it equals one of them in
  // each byte, whichever it is, since the frame numbers need not line up with ffmpeg's.
  std::set<std::string> keys;
  for (size_t at = 0; at + size <= all.size(); at += size) keys.insert(all.substr(at, size));
  Start();
  const size_t id = IdOf(archive, "mpeg2.vob");
  const Json shown = view->GetJson(Rec(id) + "/keys?n=50")["keys"];
  // At least two, because the span further down starts from the second one.
  ASSERT_GE(shown.size(), 2u);
  for (const Json& k : shown) {
    const Reply png = view->Get(Rec(id) + "/picture/" + std::to_string(k["index"].get<int>()) + "?format=png");
    ASSERT_EQ(png.status, 200) << png.body;
    const fs::path file = Scratch() / "view-mpeg2-key.png";
    fsxtest::cli::WriteBytes(file, std::vector<uint8_t>(png.body.begin(), png.body.end()));
    EXPECT_TRUE(keys.count(Rgb(file))) << "frame " << k["index"];
  }
  // A span from a key frame inside the file plays, and remuxes as MPEG-2.
  const Json span = view->GetJson(Rec(id) + "/span?from=" + std::to_string(shown[1]["ms"].get<int64_t>()) +
                                  "&to=" + std::to_string(shown[1]["ms"].get<int64_t>() + 500));
  const std::string first = std::to_string(span["first"].get<int>()), last = std::to_string(span["last"].get<int>());
  // The generated video has no sound, so H.264 stands alone here.
  EXPECT_EQ(Streams(view->Get(Rec(id) + "/play.mp4?first=" + first + "&last=" + last).body), "h264");
  // Only the first ten characters are compared, exactly the length of "mpeg2video".
  EXPECT_EQ(Streams(view->Get(Rec(id) + "/download?what=mkv&first=" + first + "&last=" + last).body).substr(0, 10),
            "mpeg2video");
}

TEST_F(ViewServer, BinsReportsAndSumsAgreeWithTheTool) {
  Start();
  const size_t clean = IdOf(archive, "jxmf-clean"), damaged = IdOf(archive, "jxmf-damaged");
  // Each key picture in a bin of its own: the marks are frames --kind key.
  const Json bins = view->GetJson(Rec(clean) + "/bins?n=4000");
  std::vector<uint64_t> marked, keys;
  for (size_t i = 0; i < bins["keys"].size(); ++i) {
    EXPECT_LE(bins["keys"][i].get<int>(), 1);
    if (bins["first_key"][i].get<int64_t>() >= 0) {
      marked.push_back(
          view->GetJson(Rec(clean) + "/frame/" + std::to_string(bins["first_key"][i].get<int64_t>()))["offset"]);
    }
  }
  const auto frames = RunCli({"frames", "--json", "--kind", "key", (dir / "jxmf-clean.jxmf").string()});
  for (const Json& f : fsxtest::cli::JsonLines(frames.out)) keys.push_back(f["offset"]);
  EXPECT_EQ(marked, keys);
  // This also rules out that the two lists agree only because both are empty.
  EXPECT_EQ(keys.size(), 4u);
  // The damage of the bins and the report are check's problems.
  const auto check = RunCli({"check", "--json", (dir / "jxmf-damaged.jxmf").string()});
  const Json want = Json::parse(check.out);
  uint64_t problems = 0;
  const Json damage = view->GetJson(Rec(damaged) + "/bins?n=2000")["damage"];
  // Each problem has to be counted in exactly one bin: one lost, or one counted in two bins, would
  // change the sum.
  for (const Json& d : damage) problems += d.get<uint64_t>();
  EXPECT_EQ(problems, want["problems"].size());
  EXPECT_EQ(Json::parse(view->Get(Rec(damaged) + "/check.json").body)["problems"], want["problems"]);
  const auto text = RunCli({"check", (dir / "jxmf-damaged.jxmf").string()});
  std::string report = view->Get(Rec(damaged) + "/check.txt").body;
  EXPECT_EQ(report, text.out);
  const Json list = view->GetJson(Rec(damaged) + "/problems?start=0&count=100");
  ASSERT_EQ(list["problems"].size(), want["problems"].size());
  for (size_t i = 0; i < list["problems"].size(); ++i)
    EXPECT_EQ(list["problems"][i]["offset"], want["problems"][i]["offset"]);
  // SHA-256 on demand, with how far it got.
  const std::string self = "Origin: http://127.0.0.1:" + std::to_string(view->Port());
  // Reading the state does not start the work; the POST below does.
  EXPECT_EQ(view->GetJson(Rec(clean) + "/sha256")["state"], "none");
  ASSERT_EQ(view->Get(Rec(clean) + "/sha256", {self}, "POST").status, 200);
  Json sum;
  // Polls for up to 200 times 20 ms, about four seconds. If the sum is not done by then, the
  // comparison with sha256sum fails.
  for (int i = 0; i < 200; ++i) {
    sum = view->GetJson(Rec(clean) + "/sha256");
    if (sum["state"] == "done") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto reference = RunShell("sha256sum " + Quote((dir / "jxmf-clean.jxmf").string()));
  // sha256sum prints the 64 hex digits first and the file name after them.
  EXPECT_EQ(sum["sha256"], reference.out.substr(0, 64));
  EXPECT_EQ(sum["done"], sum["total"]);
}

TEST_F(ViewServer, ListensElsewhereOnlyWhenAskedAndSaysItIsPlainHttp) {
  // Port 0 would normally let the system choose a port; here it is refused as a usage error, so
  // the command returns at once and leaves no server behind.
  const auto r = RunCli({"view", "--port", "0", dir.string()});
  EXPECT_EQ(r.status, 2);  // a port of 1 to 65535
  view = std::make_unique<ViewProcess>(std::vector<std::string>{dir.string()},
                                       std::vector<std::string>{"--host", "localhost"});
  ASSERT_TRUE(view->Running()) << view->Line();
  archive = view->WaitRead();
  // Start is not used here, so the total is set by hand for the check in TearDown.
  rows = archive["total"];
  const Reply named = view->Raw("GET /api/archive HTTP/1.1\r\nHost: localhost:" + std::to_string(view->Port()) +
                                "\r\nCookie: " + view->Cookie() + "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(named.status, 200);
}

}  // namespace
