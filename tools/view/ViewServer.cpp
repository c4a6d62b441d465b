/*
 * Answers the page's requests over HTTP: static files, JSON about the recordings of an archive,
 * pictures, spans and reports. A request passes the guard first, then a handler that checks its
 * parameters, takes the recording's summary and frame table, and answers from them. A handler
 * gives up by throwing Refusal, which the route's wrapper turns into a status and a line of JSON.
 * Pictures and spans once made are kept in two small caches, each with its own lock, since
 * handlers run on several threads. Bind has to come before Run, because it makes the guard that
 * requests are checked against.
 */
#include "tools/view/ViewServer.h"

#include <httplib.h>
#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <semaphore>

#include "hosts/core/AudioCodec.h"
#include "tools/view/Archive.h"
#include "tools/view/ByteRange.h"
#include "tools/view/Guard.h"
#include "tools/view/PageFiles.h"
#include "tools/view/Sha256Jobs.h"
#include "tools/view/SpanMedia.h"
#include "tools/view/ToolReading.h"

namespace view {

namespace {

using Json = nlohmann::ordered_json;

// Answers a request with a status of its own and a line that says why.
struct Refusal {
  int status;
  std::string why;
};

// The longest span made for playing or downloading, in bytes of the
// recording and in ms.
constexpr uint64_t kMaxSpanBytes = 1ull << 30;
constexpr int64_t kMaxSpanMs = 30 * 60 * 1000;
// Bins a request may ask for (a screen's width, twice over).
constexpr int64_t kMaxBins = 8192;
// Rows that one answer of frames or problems may hold; a larger count is refused, not cut down.
constexpr int64_t kMaxPage = 2000;
// Pictures kept for the page, in bytes; spans made, kept for their ranges.
constexpr size_t kPictureCache = 16u << 20;
constexpr size_t kSpanCache = 4;

// Takes a whole decimal number from the query. An absent parameter gives the fallback, which is
// not checked against the range; without a fallback the request is refused with 400.
int64_t Number(const httplib::Request& req, const char* name, std::optional<int64_t> fallback, int64_t lowest,
               int64_t highest) {
  if (!req.has_param(name)) {
    if (fallback) return *fallback;
    throw Refusal{400, std::string("give ") + name};
  }
  const std::string text = req.get_param_value(name);
  int64_t v = 0;
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, v);
  // The text must be used up to its end, so "12" passes while "12x", " 12" and an empty value are
  // refused. A number too large for int64_t sets ec and is refused as well.
  if (ec != std::errc() || p != end || v < lowest || v > highest)
    throw Refusal{
        400, std::string(name) + ": not a number from " + std::to_string(lowest) + " to " + std::to_string(highest)};
  return v;
}

std::string Word(const httplib::Request& req, const char* name, std::initializer_list<const char*> allowed,
                 const char* fallback) {
  // The fallback goes through the same test as a given word, so it has to be in the allowed list
  // too.
  const std::string v = req.has_param(name) ? req.get_param_value(name) : fallback;
  for (const char* a : allowed)
    if (v == a) return v;
  throw Refusal{400, std::string(name) + ": not one of the words it takes"};
}

void SendJson(httplib::Response& res, const Json& j, int status = 200) {
  res.status = status;
  res.set_content(JsonText(j), "application/json");
}

// A download's name in the header, as ASCII (the rest as UTF-8 beside it).
std::string Disposition(const std::string& name) {
  // Works byte by byte: "a b.mp4" gives a_b.mp4 and a%20b.mp4, and a letter of two UTF-8 bytes
  // gives two underscores and two escapes. Quotes and line ends are replaced as well, so a file
  // name cannot end the quoted text or the header.
  std::string ascii, encoded;
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : name) {
    const bool plain = std::isalnum(c) || c == '.' || c == '-' || c == '_';
    ascii += plain ? static_cast<char>(c) : '_';
    if (plain)
      encoded += static_cast<char>(c);
    else
      encoded += {'%', hex[c >> 4], hex[c & 15]};
  }
  return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
}

// The time of a frame as the page shows it.
std::string TimeText(const FileSummary& s, int64_t ms) {
  // Without a date the time is plain seconds: 12345 ms reads "12.345 s".
  if (!s.wallClock) {
    char text[48];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(ms) / 1000.0);
    return text;
  }
  const int64_t at = s.originUtcMs + ms;
  // Division in C++ rounds toward zero, so times before 1970 are shifted to round down. For at =
  // -1 the second is (-1 - 999) / 1000 = -1, and the milliseconds below come to (-1 + 1000) % 1000
  // = 999, one ms before midnight.
  const std::time_t seconds = static_cast<std::time_t>(at >= 0 ? at / 1000 : (at - 999) / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(((at % 1000) + 1000) % 1000));
  return text;
}

Json FrameJson(const FileSummary& s, const FrameTable& t, size_t i) {
  const FrameRecord& r = t[i];
  Json j;
  j["index"] = i;
  j["offset"] = r.Offset();
  j["exact"] = r.Exact();
  j["kind"] = KindWord(r.Kind());
  j["length"] = r.Length();
  j["ms"] = r.ms;
  // An untimed frame shows "-" here, though its ms field above is still filled in.
  j["time"] = (r.kind & FrameRecord::kUntimed) ? Json("-") : Json(TimeText(s, r.ms));
  j["number"] = r.number;
  const std::string flags = ToolReading::FlagWords(r.ErrorFlags());
  // FlagWords may answer "-" for a frame, which goes to the page as an empty string.
  j["flags"] = flags == "-" ? "" : flags;
  // A form number past the end of the list means that no form is known: codec and picture are then
  // left out of the object.
  if (r.form < t.Forms().size()) {
    const FrameForm& f = t.Forms()[r.form];
    j["codec"] = f.codec;
    if (f.width) j["picture"] = std::to_string(f.width) + "x" + std::to_string(f.height);
  }
  if (r.kind & FrameRecord::kClockGap) j["clock_gap"] = true;
  return j;
}

}  // namespace

// What the handlers share. They run at the same time on the pool's threads, so the picture list
// and its byte count are touched only under pictureLock, and the span list only under spanLock.
struct ViewServer::Impl {
  Impl(Archive& a, Settings s) : archive(a), settings(std::move(s)), sums(a) {}

  // Borrowed: the archive must outlive the server, as handlers and running report downloads read
  // from it.
  Archive& archive;
  Settings settings;
  Sha256Jobs sums;
  httplib::Server server;
  // Null until Bind has succeeded, because the guard needs the port that was really bound.
  std::unique_ptr<Guard> guard;
  std::string token = Guard::NewToken();
  // Pictures made, least recently used last.
  std::mutex pictureLock;
  std::list<std::pair<std::string, std::string>> pictures;
  // The sum of the picture bytes in the list, without the keys; it must change with each entry
  // added or dropped.
  size_t pictureBytes = 0;
  // At most two pictures are decoded at once; further requests wait in acquire, which bounds the
  // memory that decoders take.
  std::counting_semaphore<2> decoders{2};
  // Spans made; one is made at a time.
  std::mutex spanLock;
  // Shared pointers, so a span dropped from the list lives on while an answer still reads from it.
  // The most recently used stands first.
  std::list<std::pair<std::string, std::shared_ptr<MadeFile>>> spans;

  void Routes();
  bool Guarded(const httplib::Request& req, httplib::Response& res);
  size_t Id(const httplib::Request& req) const;
  // The recording, read: its summary and table; refuses while it is read.
  Archive::Look Ready(size_t id);
  std::unique_ptr<OpenRecording> Opened(size_t id);
  void Serve(const httplib::Request& req, httplib::Response& res, const std::shared_ptr<MadeFile>& file, bool download);
  Span SpanOf(const httplib::Request& req, const Archive::Look& look) const;

  void Summary(const httplib::Request& req, httplib::Response& res);
  void BinsOf(const httplib::Request& req, httplib::Response& res);
  void Keys(const httplib::Request& req, httplib::Response& res);
  void Frames(const httplib::Request& req, httplib::Response& res);
  void OneFrame(const httplib::Request& req, httplib::Response& res);
  void At(const httplib::Request& req, httplib::Response& res);
  void Problems(const httplib::Request& req, httplib::Response& res);
  void Picture(const httplib::Request& req, httplib::Response& res);
  void SpanInfo(const httplib::Request& req, httplib::Response& res);
  void Play(const httplib::Request& req, httplib::Response& res);
  void Download(const httplib::Request& req, httplib::Response& res);
  void Report(const httplib::Request& req, httplib::Response& res, bool json);
  void Sum(const httplib::Request& req, httplib::Response& res, bool start);
};

// The routes capture the Impl and not this object, so they are set once the Impl stands at its
// final address.
ViewServer::ViewServer(Archive& archive, Settings settings) : m(std::make_unique<Impl>(archive, std::move(settings))) {
  m->Routes();
}

ViewServer::~ViewServer() = default;

const std::string& ViewServer::Token() const { return m->token; }

int ViewServer::Bind(const std::string& host, int port) {
  int bound = -1;
  // Port 0 asks the system for a free port, and the number it gave is returned; a port that cannot
  // be bound leaves -1.
  if (port == 0)
    bound = m->server.bind_to_any_port(host.c_str());
  else if (m->server.bind_to_port(host.c_str(), port))
    bound = port;
  if (bound > 0) m->guard = std::make_unique<Guard>(m->token, bound, host == "127.0.0.1" ? std::string() : host);
  return bound;
}

// Blocks until Stop is called from another thread.
void ViewServer::Run() { m->server.listen_after_bind(); }
void ViewServer::Stop() { m->server.stop(); }

// Returns true when the answer is already written, a refusal or a redirect, and routing must end
// there; false lets the request go on to its handler.
bool ViewServer::Impl::Guarded(const httplib::Request& req, httplib::Response& res) {
  // The ranges are this server's to answer (httplib would cut every body,
  // refusals too, by them, and not check them against its length).
  // Nor are answers compressed: httplib's brotli takes 30 times as long
  // for bins as making them, for bytes that do not leave the machine.
  auto& mutable_req = const_cast<httplib::Request&>(req);
  // Only the parsed ranges go: the Range header itself stays, and Serve reads it from there.
  mutable_req.ranges.clear();
  mutable_req.headers.erase("Accept-Encoding");
  // The token is passed both as a value and as present or not, since an empty t and no t give the
  // same value.
  RequestHeads heads{req.method,
                     req.path,
                     req.get_header_value("Host"),
                     req.get_header_value("Origin"),
                     req.get_header_value("Sec-Fetch-Site"),
                     req.get_header_value("Cookie"),
                     req.get_param_value("t"),
                     req.has_param("t")};
  const Guard::Verdict v = guard->Check(heads);
  if (v.status) {
    res.status = v.status;
    res.set_content(v.why + "\n", "text/plain; charset=utf-8");
    return true;
  }
  if (v.setCookie) {
    // The token goes into the cookie and out of the address.
    res.set_header("Set-Cookie", guard->SetCookie());
    // 303 makes the browser fetch the address with GET. The location is the path alone, so the
    // whole query is dropped, not just t.
    res.status = 303;
    res.set_header("Location", req.path == "/" ? "/" : req.path);
    return true;
  }
  return false;
}

size_t ViewServer::Impl::Id(const httplib::Request& req) const {
  // The match converts to a temporary string, which the const reference keeps alive to the end of
  // the function.
  const std::string& text = req.matches[1];
  size_t id = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  // Ids are positions in the archive: with three files 0, 1 and 2 pass, and 3 is answered with
  // 404.
  if (ec != std::errc() || p != text.data() + text.size() || id >= archive.Size())
    throw Refusal{404, "no file of that id"};
  return id;
}

Archive::Look ViewServer::Impl::Ready(size_t id) {
  Archive::Look look = archive.Of(id);
  // Failure is tested first, so that a recording that could not be read reports its own error and
  // not "not read yet", which would have the user wait for nothing.
  if (look.state == Archive::State::Failed) throw Refusal{409, look.error};
  // Both parts are needed: a summary can stand without its table for a while, which Summary below
  // reports as still reading.
  if (!look.summary || !look.table) throw Refusal{409, "not read yet"};
  return look;
}

std::unique_ptr<OpenRecording> ViewServer::Impl::Opened(size_t id) {
  // Refuses before a descriptor is opened when the recording is not ready.
  Archive::Look look = Ready(id);
  auto r = std::make_unique<OpenRecording>();
  std::string why;
  // The descriptor goes straight into the object that owns it, so a later throw closes it too.
  r->fd = archive.Open(id, &why);
  if (r->fd < 0) throw Refusal{409, why};
  r->summary = look.summary;
  r->table = look.table;
  r->name = archive.Path(id);
  return r;
}

// Sends a made file, whole or in part, by the request's Range header. Both caches' users differ
// here: pictures are sent whole by their own handler, and only spans come this way.
void ViewServer::Impl::Serve(const httplib::Request& req, httplib::Response& res, const std::shared_ptr<MadeFile>& file,
                             bool download) {
  const uint64_t size = file->Size();
  const ByteRange range = ByteRange::Of(req.get_header_value("Range"), size);
  res.set_header("Accept-Ranges", "bytes");
  if (download) res.set_header("Content-Disposition", Disposition(file->Name()));
  if (range.kind == ByteRange::Kind::Unsatisfiable) {
    res.status = 416;
    res.set_header("Content-Range", range.ContentRange(size));
    res.set_content("range not satisfiable\n", "text/plain");
    return;
  }
  // For a part, offsets count from the start of the part. With bytes 200 to 299 of 1000, first is
  // 200 and length 100, and the provider's offset 50 reads the file at 250.
  uint64_t first = 0, length = size;
  if (range.kind == ByteRange::Kind::Part) {
    res.status = 206;
    res.set_header("Content-Range", range.ContentRange(size));
    first = range.first;
    length = range.length;
  } else {
    res.status = 200;
  }
  res.set_content_provider(static_cast<size_t>(length), file->Type(),
                           [file, first](size_t offset, size_t want, httplib::DataSink& sink) {
                             // At most 1 MiB is read in a call; httplib calls again with a higher
                             // offset until the length is sent.
                             std::vector<char> buffer(std::min<size_t>(want, 1u << 20));
                             const size_t n = file->Read(first + offset, buffer.data(), buffer.size());
                             // The length is already promised in the header, so a read that gives
                             // nothing breaks the answer off instead of ending it as complete.
                             if (n == 0) return false;
                             return sink.write(buffer.data(), n);
                           });
}

void ViewServer::Impl::Summary(const httplib::Request& req, httplib::Response& res) {
  const size_t id = Id(req);
  // Takes the look directly and not through Ready, so that a recording still being read, or one
  // that failed, gets an answer with its state and no refusal.
  const Archive::Look look = archive.Of(id);
  Json j = archive.Row(id);
  if (look.state == Archive::State::Reading || (look.summary && !look.table)) {
    j["state"] = "reading";
    j["progress"] = look.progress;
  }
  if (look.summary && look.table) {
    const FileSummary& s = *look.summary;
    j["info"] = s.info;
    // Null tells the page that the times count from the start and have no date.
    j["origin_ms"] = s.wallClock ? Json(s.originUtcMs) : Json();
    j["first_ms"] = s.firstMs;
    j["last_ms"] = s.lastMs;
    j["keys"] = s.keys;
    j["frames"] = s.frames;
    j["first_time"] = TimeText(s, s.firstMs);
    j["last_time"] = TimeText(s, s.lastMs);
    j["audio_codec"] = settings.audioCodec;
  }
  SendJson(res, j);
}

void ViewServer::Impl::BinsOf(const httplib::Request& req, httplib::Response& res) {
  const Archive::Look look = Ready(Id(req));
  const int64_t from = Number(req, "from", look.summary->firstMs, INT32_MIN, INT32_MAX);
  // The default end is one past the last ms: a recording with a single frame at 0 asks for 0 to 1,
  // where 0 to 0 would be refused below.
  const int64_t to = Number(req, "to", look.summary->lastMs + 1, INT32_MIN, INT32_MAX);
  const int64_t n = Number(req, "n", 1000, 1, kMaxBins);
  if (to <= from) throw Refusal{400, "to must come after from"};
  const Bins b = look.table->Bin(from, to, static_cast<size_t>(n));
  Json j;
  j["from"] = b.from;
  j["to"] = b.to;
  j["n"] = n;
  j["video_bytes"] = b.videoBytes;
  j["video_max"] = b.videoMax;
  j["audio_bytes"] = b.audioBytes;
  j["frames"] = b.frames;
  j["video_frames"] = b.videoFrames;
  j["audio_frames"] = b.audioFrames;
  j["keys"] = b.keys;
  j["first_key"] = b.firstKey;
  j["largest"] = b.largest;
  j["damage"] = b.damage;
  j["first_problem"] = b.firstProblem;
  j["clock_gaps"] = b.clockGaps;
  j["number_gaps"] = b.numberGaps;
  SendJson(res, j);
}

void ViewServer::Impl::Keys(const httplib::Request& req, httplib::Response& res) {
  const Archive::Look look = Ready(Id(req));
  const int64_t from = Number(req, "from", look.summary->firstMs, INT32_MIN, INT32_MAX);
  const int64_t to = Number(req, "to", look.summary->lastMs + 1, INT32_MIN, INT32_MAX);
  const int64_t n = Number(req, "n", 12, 1, 200);
  // Made as an array at once, so that no key pictures gives [] and not null.
  Json keys = Json::array();
  for (size_t i : look.table->SpreadKeys(from, to, static_cast<size_t>(n)))
    keys.push_back({{"index", i}, {"ms", (*look.table)[i].ms}, {"time", TimeText(*look.summary, (*look.table)[i].ms)}});
  SendJson(res, {{"keys", keys}});
}

void ViewServer::Impl::Frames(const httplib::Request& req, httplib::Response& res) {
  const Archive::Look look = Ready(Id(req));
  const std::string kind = Word(
      req, "kind",
      {"", "video", "damaged", "key", "predicted", "bidirectional", "audio", "ivs", "text", "jpeg", "bmp", "aux"}, "");
  Json j;
  // With "at" the answer is only a position in the list of that kind; start and count are not
  // looked at.
  if (req.has_param("at")) {
    j["position"] = look.table->PositionAt(kind, Number(req, "at", {}, INT32_MIN, INT32_MAX));
    SendJson(res, j);
    return;
  }
  const int64_t start = Number(req, "start", 0, 0, INT64_MAX / 2);
  const int64_t count = Number(req, "count", 100, 1, kMaxPage);
  const FrameTable::Page page = look.table->List(kind, static_cast<uint64_t>(start), static_cast<size_t>(count));
  Json rows = Json::array();
  for (size_t i : page.indices) rows.push_back(FrameJson(*look.summary, *look.table, i));
  j["total"] = page.total;
  j["start"] = start;
  j["frames"] = std::move(rows);
  SendJson(res, j);
}

void ViewServer::Impl::OneFrame(const httplib::Request& req, httplib::Response& res) {
  const Archive::Look look = Ready(Id(req));
  const std::string& text = req.matches[2];
  size_t i = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), i);
  if (ec != std::errc() || i >= look.table->Size()) throw Refusal{404, "no such frame"};
  SendJson(res, FrameJson(*look.summary, *look.table, i));
}

void ViewServer::Impl::At(const httplib::Request& req, httplib::Response& res) {
  const Archive::Look look = Ready(Id(req));
  const std::optional<size_t> i = look.table->VideoAt(Number(req, "ms", {}, INT32_MIN, INT32_MAX));
  if (!i) throw Refusal{404, "no picture in this recording"};
  SendJson(res, FrameJson(*look.summary, *look.table, *i));
}

void ViewServer::Impl::Problems(const httplib::Request& req, httplib::Response& res) {
  const Archive::Look look = Ready(Id(req));
  const std::vector<ProblemRef>& list = look.summary->problemList;
  // The highest start is half of the int64_t range, so start + count in the loop cannot overflow.
  // A start past the end gives no rows, with the true total.
  const int64_t start = Number(req, "start", 0, 0, INT64_MAX / 2);
  const int64_t count = Number(req, "count", 200, 1, kMaxPage);
  Json rows = Json::array();
  for (uint64_t k = static_cast<uint64_t>(start); k < list.size() && k < static_cast<uint64_t>(start + count); ++k) {
    // Parsed without exceptions: text that is no JSON comes back discarded and is left out. The
    // ordinal is the place in the whole list, so the rows after it keep their numbers.
    Json p = Json::parse(archive.Spool().Json(list[k]), nullptr, false);
    if (p.is_discarded()) continue;
    p["ordinal"] = k;
    // A problem that belongs to no frame goes out without frame, ms and time.
    if (const std::optional<size_t> frame = look.table->FrameOfProblem(k)) {
      p["frame"] = *frame;
      p["ms"] = (*look.table)[*frame].ms;
      p["time"] = TimeText(*look.summary, (*look.table)[*frame].ms);
    }
    rows.push_back(std::move(p));
  }
  SendJson(res, {{"total", list.size()}, {"start", start}, {"problems", rows}});
}

void ViewServer::Impl::Picture(const httplib::Request& req, httplib::Response& res) {
  const size_t id = Id(req);
  const std::string& text = req.matches[2];
  size_t frame = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), frame);
  if (ec != std::errc()) throw Refusal{404, "no such frame"};
  const int width = static_cast<int>(Number(req, "w", 0, 0, 4096));
  // 0 stands for the picture's own size and passes; 1 to 15 are refused.
  if (width && width < 16) throw Refusal{400, "w: at least 16"};
  const bool png = Word(req, "format", {"jpg", "png"}, "jpg") == "png";
  const bool download = req.has_param("download");
  // Frame 120 of file 3 at width 320 as JPEG has the key "3/120/320j". What changes the bytes must
  // be in the key; download does not, as it only adds a header.
  const std::string key =
      std::to_string(id) + "/" + std::to_string(frame) + "/" + std::to_string(width) + (png ? "p" : "j");
  std::string bytes;
  {
    // Held for the lookup and not while decoding, so pictures already made go out while others are
    // decoded. Two requests for the same missing picture may both make it, and each copy is
    // counted.
    std::lock_guard<std::mutex> hold(pictureLock);
    for (auto it = pictures.begin(); it != pictures.end(); ++it)
      if (it->first == key) {
        // Splice moves the entry to the front without copying it, and the iterator stays valid for
        // the line below.
        pictures.splice(pictures.begin(), pictures, it);
        bytes = it->second;
        break;
      }
  }
  // Empty bytes stand for a miss. The frame number is checked only now, which is enough because a
  // cached picture passed this check when it was made.
  if (bytes.empty()) {
    std::unique_ptr<OpenRecording> r = Opened(id);
    if (frame >= r->table->Size()) throw Refusal{404, "no such frame"};
    decoders.acquire();
    try {
      bytes = PictureBytes(*r, frame, width, png);
    } catch (...) {
      // The place must be given back on failure too, or after two failed pictures the next request
      // would wait for ever.
      decoders.release();
      throw;
    }
    decoders.release();
    malloc_trim(0);  // a decoder's frames go back to the system
    std::lock_guard<std::mutex> hold(pictureLock);
    pictures.emplace_front(key, bytes);
    pictureBytes += bytes.size();
    // The last entry stays even when it alone is over the limit, so a very large picture is still
    // kept until the next one comes.
    while (pictureBytes > kPictureCache && pictures.size() > 1) {
      pictureBytes -= pictures.back().second.size();
      pictures.pop_back();
    }
  }
  if (download) {
    std::string name = archive.Path(id);
    // Without a slash rfind gives npos, and npos + 1 is 0, so the whole name is kept. /rec/cam.avi
    // and frame 120 give cam.avi-frame-120.jpg.
    name = name.substr(name.rfind('/') + 1) + "-frame-" + std::to_string(frame) + (png ? ".png" : ".jpg");
    res.set_header("Content-Disposition", Disposition(name));
  }
  res.set_content(bytes, png ? "image/png" : "image/jpeg");
}

Span ViewServer::Impl::SpanOf(const httplib::Request& req, const Archive::Look& look) const {
  const FrameTable& t = *look.table;
  const int64_t last = t.Size() ? static_cast<int64_t>(t.Size()) - 1 : 0;
  Span s;
  // Neither number has a fallback: a span needs both, each a frame's place in the table.
  s.first = static_cast<size_t>(Number(req, "first", {}, 0, last));
  s.last = static_cast<size_t>(Number(req, "last", {}, 0, last));
  if (s.last < s.first) throw Refusal{400, "last comes before first"};
  if (t[s.first].Kind() != FrameKind::Key) throw Refusal{400, "first must be a key picture"};
  // Bytes are compared as a sum, because a difference of unsigned offsets would wrap if the last
  // frame lay before the first. The distance runs to the start of the last frame, so its own
  // length is not counted, and a span of exactly 30 minutes passes.
  if (t[s.last].Offset() > t[s.first].Offset() + kMaxSpanBytes || t[s.last].ms - t[s.first].ms > kMaxSpanMs)
    throw Refusal{413, "the span is too long: take at most 30 minutes or 1 GiB"};
  // An empty "audio=" counts as given: it overrides the server's setting with "not told" and skips
  // the check below.
  s.audioCodec = req.has_param("audio") ? req.get_param_value("audio") : settings.audioCodec;
  if (!s.audioCodec.empty() && !hosts::AudioCodec::RemuxNamed(s.audioCodec))
    throw Refusal{400, "audio: not an audio codec"};
  return s;
}

void ViewServer::Impl::SpanInfo(const httplib::Request& req, httplib::Response& res) {
  const Archive::Look look = Ready(Id(req));
  const FrameTable& t = *look.table;
  const int64_t from = Number(req, "from", {}, INT32_MIN, INT32_MAX);
  const int64_t to = Number(req, "to", {}, INT32_MIN, INT32_MAX);
  if (to <= from) throw Refusal{400, "to must come after from"};
  // From the key picture at or before the first frame at or after from, to
  // the last frame before to (in the file's order).
  std::optional<size_t> start, end;
  // The whole table is walked, since times need not rise in the file's order: start stays at its
  // first match, end moves to its last. With frames at 0, 40, 80 and 120 ms, a key picture only at
  // 0, from 50 and to 120, start and end are both frame 2 and the span is frames 0 to 2.
  for (size_t i = 0; i < t.Size(); ++i) {
    if (!start && t[i].ms >= from) start = i;
    if (t[i].ms < to) end = i;
  }
  if (!start) throw Refusal{404, "no frame in the span"};
  std::optional<size_t> key = t.KeyBefore(*start);
  if (!key) {
    // With no key picture to go back to, the span begins later than asked, at the first one from
    // start on that passes the test.
    for (size_t i = *start; i < t.Size() && !key; ++i)
      if (t[i].Kind() == FrameKind::Key && t[i].flags != FrameRecord::kNoPayload) key = i;
  }
  // The end can lie before the key picture when the search above had to go past "to".
  if (!key || !end || *end < *key) throw Refusal{404, "no key picture to begin the span with"};
  Json j;
  j["first"] = *key;
  j["last"] = *end;
  j["from_ms"] = t[*key].ms;
  j["to_ms"] = t[*end].ms;
  j["from_time"] = TimeText(*look.summary, t[*key].ms);
  j["to_time"] = TimeText(*look.summary, t[*end].ms);
  // From the start of the first frame to the end of the last, so whatever lies between them in the
  // file is counted.
  j["bytes"] = t[*end].Offset() + t[*end].Length() - t[*key].Offset();
  // The same test as in SpanOf, so the page knows beforehand what would be refused with 413; the
  // two must be changed together.
  j["too_long"] = t[*end].Offset() > t[*key].Offset() + kMaxSpanBytes || t[*end].ms - t[*key].ms > kMaxSpanMs;
  SendJson(res, j);
}

// Shares the handler below, which tells the two apart by the end of the path.
void ViewServer::Impl::Play(const httplib::Request& req, httplib::Response& res) { Download(req, res); }

void ViewServer::Impl::Download(const httplib::Request& req, httplib::Response& res) {
  const size_t id = Id(req);
  // 9 is the length of "/play.mp4"; the size is tested first, as the subtraction would wrap on a
  // shorter path.
  const bool play = req.path.size() >= 9 && req.path.compare(req.path.size() - 9, 9, "/play.mp4") == 0;
  const std::string what = play ? "play" : Word(req, "what", {"mp4", "mkv", "video", "audio"}, "mp4");
  const Archive::Look look = Ready(id);
  const Span span = SpanOf(req, look);
  // Frames 100 to 400 of file 2 as MP4 with no audio codec told have the key "2/mp4/100-400/". The
  // codec is part of it because it can change the file made.
  const std::string key = std::to_string(id) + "/" + what + "/" + std::to_string(span.first) + "-" +
                          std::to_string(span.last) + "/" + span.audioCodec;
  std::shared_ptr<MadeFile> file;
  {
    // Held while the span is made: a second request for the same span waits and then finds it in
    // the list, so a player's range requests share one file. Requests for other spans wait as
    // well.
    std::lock_guard<std::mutex> hold(spanLock);
    for (auto it = spans.begin(); it != spans.end(); ++it)
      if (it->first == key) {
        spans.splice(spans.begin(), spans, it);
        file = it->second;
        break;
      }
    if (!file) {
      std::unique_ptr<OpenRecording> r = Opened(id);
      if (what == "play")
        file = PlayerFile(*r, span);
      else if (what == "mp4" || what == "mkv")
        file = RemuxedFile(*r, span, what);
      else
        file = StreamFile(*r, span, what == "video");
      // Reached only when the file was made; a throw above leaves the list as it was, and the next
      // request tries again.
      spans.emplace_front(key, file);
      // One entry is added at a time, so dropping one is enough to keep the limit. The file being
      // served has its own pointer here.
      if (spans.size() > kSpanCache) spans.pop_back();
      malloc_trim(0);
    }
  }
  // A player's file goes out without the attachment header, so that the browser plays it and does
  // not save it.
  Serve(req, res, file, !play);
}

void ViewServer::Impl::Report(const httplib::Request& req, httplib::Response& res, bool json) {
  const size_t id = Id(req);
  const Archive::Look look = Ready(id);
  // Copied into the lambdas below, which run after this handler has returned; the spool is only
  // referred to and belongs to the archive.
  auto summary = look.summary;
  const std::string path = archive.Path(id);
  const ProblemSpool& spool = archive.Spool();
  std::string name = path.substr(path.rfind('/') + 1) + (json ? "-check.json" : "-check.txt");
  res.set_header("Content-Disposition", Disposition(name));
  if (json) {
    Json head;
    SetFile(head, path);
    head["format"] = summary->format;
    head["clean"] = summary->clean;
    head["damaged_bytes"] = summary->damagedBytes;
    std::string text = JsonText(head);
    // The closing brace is taken off to go on with the object by hand: {"clean":true} would become
    // {"clean":true,"problems":[. The comma is right because the head is never empty.
    text.pop_back();
    text += ",\"problems\":[";
    res.set_chunked_content_provider("application/json",
                                     [summary, &spool, text, k = size_t{0}](size_t, httplib::DataSink& sink) mutable {
                                       std::string out = k == 0 ? text : std::string();
                                       for (size_t end = std::min(summary->problemList.size(), k + 1000); k < end; ++k)
                                         out += (k ? "," : "") + spool.Json(summary->problemList[k]);
                                       // The call that reaches the end closes the array as well.
                                       // With no problems that is the first call, which sends the
                                       // head and "]}" together.
                                       if (k >= summary->problemList.size()) {
                                         out += "]}\n";
                                         sink.write(out.data(), out.size());
                                         sink.done();
                                         return true;
                                       }
                                       return sink.write(out.data(), out.size());
                                     });
    return;
  }
  std::string line = summary->clean ? "clean"
                                    : std::to_string(summary->problems) + " problem(s), " +
                                          std::to_string(summary->damagedBytes) + " damaged bytes";
  if (summary->notes) line += ", " + std::to_string(summary->notes) + " note(s)";
  const std::string tail = ShownName(path) + ": " + line + "\n";
  res.set_chunked_content_provider(
      "text/plain; charset=utf-8", [summary, &spool, tail, k = size_t{0}](size_t, httplib::DataSink& sink) mutable {
        // The header line comes with the first rows, and not at all when there are none; the tail
        // with the totals then stands alone.
        std::string out = k == 0 && !summary->problemList.empty() ? ToolReading::ProblemHeader() : std::string();
        for (size_t end = std::min(summary->problemList.size(), k + 1000); k < end; ++k)
          out += spool.Row(summary->problemList[k]);
        if (k >= summary->problemList.size()) {
          out += tail;
          sink.write(out.data(), out.size());
          sink.done();
          return true;
        }
        return sink.write(out.data(), out.size());
      });
}

void ViewServer::Impl::Sum(const httplib::Request& req, httplib::Response& res, bool start) {
  const size_t id = Id(req);
  // A POST asks for the sum before the state is read, so its answer can already show the request;
  // a GET only reads the state.
  if (start) sums.Ask(id);
  SendJson(res, sums.State(id));
}

void ViewServer::Impl::Routes() {
  using Req = const httplib::Request&;
  using Res = httplib::Response&;
  // Request bodies are limited to 64 KiB; the handlers here take their input from the path and the
  // query.
  server.set_payload_max_length(65536);
  // Answers go out at once: a reply's head and body in two writes would
  // wait for the browser's delayed acknowledgement (tens of ms) otherwise.
  server.set_tcp_nodelay(true);
  // Enough threads for a page's pictures and a player at once.
  server.new_task_queue = [] { return new httplib::ThreadPool(16); };
  server.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                              {"Referrer-Policy", "no-referrer"},
                              {"X-Frame-Options", "DENY"},
                              {"Cache-Control", "no-store"}});
  server.set_pre_routing_handler([this](Req req, Res res) {
    return Guarded(req, res) ? httplib::Server::HandlerResponse::Handled : httplib::Server::HandlerResponse::Unhandled;
  });
  // Takes what the wrapper below lets through: any exception that is neither Refusal nor
  // MediaError becomes 500 with its message, or "failed" where it has none.
  server.set_exception_handler([](Req, Res res, std::exception_ptr e) {
    int status = 500;
    std::string why = "failed";
    try {
      std::rethrow_exception(e);
    } catch (const Refusal& r) {
      status = r.status;
      why = r.why;
    } catch (const MediaError& m) {
      status = 422;
      why = m.what();
    } catch (const std::exception& x) {
      why = x.what();
    } catch (...) {
    }
    res.status = status;
    res.set_content(JsonText({{"error", why}}), "application/json");
  });
  // A handler's Refusal, with its status (httplib's exception handler is
  // for everything else).
  const auto guard = [](auto handler) {
    return [handler](Req req, Res res) {
      try {
        handler(req, res);
      } catch (const Refusal& r) {
        res.status = r.status;
        res.set_content(JsonText({{"error", r.why}}), "application/json");
      } catch (const MediaError& m) {
        res.status = 422;
        res.set_content(JsonText({{"error", m.what()}}), "application/json");
      }
    };
  };
  const auto page = [](const PageFile& f) {
    // Keeps a reference to the page file, not a copy, so the list it comes from must last as long
    // as the server.
    return [&f](Req, Res res) {
      res.set_header("Content-Security-Policy",
                     "default-src 'self'; img-src 'self' data: blob:; media-src 'self' blob:; style-src 'self'; "
                     "script-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'");
      res.set_content(reinterpret_cast<const char*>(f.bytes), f.size, f.type);
    };
  };
  for (const PageFile& f : PageFiles()) {
    const std::string path = std::string(f.path) == "/index.html" ? "/" : f.path;
    server.Get(path, page(f));
  }
  server.Get("/d3.min.js", [this](Req, Res res) { res.set_content(settings.d3, "text/javascript; charset=utf-8"); });
  server.Get("/api/archive", guard([this](Req req, Res res) {
               SendJson(res, archive.Rows(static_cast<uint64_t>(Number(req, "since", 0, 0, INT64_MAX))));
             }));
  // The pattern is matched against the whole path, so this one alone does not take "/bins" and the
  // like. Its group is matches[1], the id; a second number in a path is matches[2].
  const std::string rec = R"(/api/rec/(\d{1,9}))";
  server.Get(rec, guard([this](Req req, Res res) { Summary(req, res); }));
  server.Get(rec + "/bins", guard([this](Req req, Res res) { BinsOf(req, res); }));
  server.Get(rec + "/keys", guard([this](Req req, Res res) { Keys(req, res); }));
  server.Get(rec + "/frames", guard([this](Req req, Res res) { Frames(req, res); }));
  server.Get(rec + R"(/frame/(\d{1,12}))", guard([this](Req req, Res res) { OneFrame(req, res); }));
  server.Get(rec + "/at", guard([this](Req req, Res res) { At(req, res); }));
  server.Get(rec + "/problems", guard([this](Req req, Res res) { Problems(req, res); }));
  server.Get(rec + R"(/picture/(\d{1,12}))", guard([this](Req req, Res res) { Picture(req, res); }));
  server.Get(rec + "/span", guard([this](Req req, Res res) { SpanInfo(req, res); }));
  server.Get(rec + "/play.mp4", guard([this](Req req, Res res) { Play(req, res); }));
  server.Get(rec + "/download", guard([this](Req req, Res res) { Download(req, res); }));
  server.Get(rec + "/check.txt", guard([this](Req req, Res res) { Report(req, res, false); }));
  server.Get(rec + "/check.json", guard([this](Req req, Res res) { Report(req, res, true); }));
  server.Get(rec + "/sha256", guard([this](Req req, Res res) { Sum(req, res, false); }));
  server.Post(rec + "/sha256", guard([this](Req req, Res res) { Sum(req, res, true); }));
}

}  // namespace view
