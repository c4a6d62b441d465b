/*
 * Lists the files once, then lets worker threads read them from a queue and publishes a summary
 * and a frame table for each. The page polls with Rows and Of, which look at the same state under
 * m_lock, while the slow reading runs outside it. Each change takes a new number from m_seq, by
 * which Rows finds what is new. Tables over the budget are dropped by Trim, and Of puts such a
 * file back at the front of the queue.
 */
#include "tools/view/Archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "tools/view/ToolReading.h"

namespace view {

namespace {

// The bytes before the first frame of an AVI file that a span of its frames
// takes along, at most.
constexpr uint64_t kMaxHead = 4u << 20;

// Empty when the path does not resolve; the folder checks then find no match and refuse the file.
std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string out = real;
  std::free(real);
  return out;
}

// "2024-03-09 14:30:10.040" as milliseconds counted as if it were UTC.
std::optional<int64_t> FramesClockMs(const std::string& text) {
  // Six fields are enough, and ms stays 0 without a fraction. The fraction is read as a whole
  // number, so it needs three digits: .040 gives 40.
  std::tm tm{};
  int ms = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d.%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                  &tm.tm_sec, &ms) < 6)
    return std::nullopt;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return int64_t{timegm(&tm)} * 1000 + ms;
}

const char* StateWord(Archive::State s) {
  switch (s) {
    case Archive::State::Waiting: return "waiting";
    case Archive::State::Reading: return "reading";
    case Archive::State::Done: return "done";
    default: return "failed";
  }
}

}  // namespace

// The path, folder, identity and listed size are set before the workers start and are then read
// without the lock. The other fields change under m_lock, except readBytes, which is atomic
// because a read updates it for every frame without locking.
struct Archive::File {
  std::string path;
  std::string folder;  // the folder it was found under (its real path); empty: named itself
  dev_t dev = 0;
  ino_t ino = 0;
  uint64_t listedSize = 0;
  State state = State::Waiting;
  std::string error;
  std::atomic<uint64_t> readBytes{0};
  std::shared_ptr<const FileSummary> summary;
  std::shared_ptr<const FrameTable> table;
  bool queued = false;
  uint64_t seq = 0;      // the change that touched it last
  uint64_t lastUse = 0;  // when its table was last asked for
};

// The list is complete before the first worker starts and does not change afterwards, so an id
// stays valid for the life of the archive and m_files itself needs no lock.
Archive::Archive(const std::vector<std::string>& paths, Options options) : m_options(options) {
  for (const std::string& given : paths) {
    struct stat st {};
    const bool folder = stat(given.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    const std::string real = folder ? RealPath(given) : std::string();
    for (const ListedPath& listed : ListFiles(given)) {
      auto f = std::make_unique<File>();
      f->path = listed.path;
      f->error = listed.error;
      if (folder) f->folder = real;
      if (f->error.empty()) {
        struct stat fs {};
        if (stat(f->path.c_str(), &fs) != 0) {
          f->error = std::string("cannot open: ") + std::strerror(errno);
        } else {
          f->dev = fs.st_dev;
          f->ino = fs.st_ino;
          f->listedSize = static_cast<uint64_t>(fs.st_size);
          const std::string inside = RealPath(f->path);
          // The slash is part of the comparison, so that a folder /data/cam does not let
          // /data/cam2/x pass as inside it.
          if (folder && (real.empty() || inside.compare(0, real.size() + 1, real + "/") != 0))
            f->error = "leads out of the folder given: not read";
        }
      }
      if (!f->error.empty()) f->state = State::Failed;
      m_files.push_back(std::move(f));
    }
  }
  // Files that failed at listing count as done at once; WaitAll would otherwise wait for them
  // forever, since no worker takes them up.
  for (size_t id = 0; id < m_files.size(); ++id) {
    if (m_files[id]->state == State::Failed) {
      ++m_done;
      continue;
    }
    m_files[id]->queued = true;
    m_queue.push_back(id);
  }
  m_seq = 1;
  unsigned jobs = m_options.jobs ? m_options.jobs : std::max(1u, std::thread::hardware_concurrency());
  // No more workers than files waiting, but at least one: 3 files on 8 cores start 3.
  jobs = static_cast<unsigned>(std::clamp<size_t>(jobs, 1, std::max<size_t>(m_queue.size(), 1)));
  for (unsigned i = 0; i < jobs; ++i) m_workers.emplace_back([this] { Work(); });
}

// Files still queued are left unread, but a worker in the middle of a file finishes it first, so
// this can block for as long as that read takes.
Archive::~Archive() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_stop = true;
  }
  m_changed.notify_all();
  for (std::thread& t : m_workers) t.join();
}

const std::string& Archive::Path(size_t id) const { return m_files[id]->path; }

int Archive::Open(size_t id, std::string* why) const {
  const File& f = *m_files[id];
  // Without O_NONBLOCK, opening a name that has become a FIFO would hang until a writer came. The
  // checks below then look at the open descriptor, so they apply to the very file that will be
  // read.
  const int fd = open(f.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *why = std::string("cannot open: ") + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  std::string problem;
  if (fstat(fd, &st) != 0)
    problem = std::string("cannot read: ") + std::strerror(errno);
  else if (!S_ISREG(st.st_mode))
    problem = "is no longer a regular file";
  else if (st.st_dev != f.dev || st.st_ino != f.ino)
    problem = "is no longer the file listed";
  else if (!f.folder.empty() && RealPath(f.path).compare(0, f.folder.size() + 1, f.folder + "/") != 0)
    problem = "leads out of the folder given";
  if (!problem.empty()) {
    close(fd);
    *why = problem;
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  // The flag was needed for the open only; the caller gets an ordinary blocking descriptor.
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

void Archive::Work() {
  for (;;) {
    size_t id;
    {
      // Taking the id and marking the file Reading happen under one lock, so no other worker or
      // page request sees it half moved. The lock is released before Read.
      std::unique_lock<std::mutex> hold(m_lock);
      m_changed.wait(hold, [&] { return m_stop || !m_queue.empty(); });
      if (m_stop) return;
      id = m_queue.front();
      m_queue.pop_front();
      File& f = *m_files[id];
      f.queued = false;
      f.state = State::Reading;
      f.readBytes = 0;
      f.seq = ++m_seq;
    }
    Read(id);
  }
}

// Serves both the first read and a later one that only has to make a dropped table again; known,
// the earlier summary, tells the two apart. Results are built in local objects and published under
// the lock at the end, so others see either the old state or the complete new one.
void Archive::Read(size_t id) {
  File& f = *m_files[id];
  std::shared_ptr<const FileSummary> known;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    known = f.summary;
  }
  std::string error;
  auto table = std::make_shared<FrameTable>();
  auto summary = std::make_shared<FileSummary>();
  std::string why;
  const int fd = Open(id, &why);
  if (fd < 0) {
    error = why;
  } else {
    // Reading through the descriptor's name under /proc keeps to the file Open checked, even if
    // the path has been renamed or replaced since. The descriptor therefore has to stay open until
    // the reading is over.
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    try {
      error = HeadProblem(name);
      if (error.empty()) {
        ToolReading reading(name);
        std::optional<int64_t> origin;
        uint64_t ordinal = 0;
        bool firstExact = true;
        reading.Read(
            [&](const SeenFrame& s) {
              const FSX_FrameInfo& i = *s.info;
              const std::optional<int64_t> ms =
                  s.elapsed ? std::optional<int64_t>(std::llround(*s.elapsed * 1000)) : std::nullopt;
              const std::optional<FrameKind> kind = KindOfWord(ToolReading::KindName(i));
              const bool video = i.MediaType == FSX_MEDIA_VIDEO;
              FrameForm form;
              if (i.MediaType == FSX_MEDIA_VIDEO || i.MediaType == FSX_MEDIA_AUDIO) form.codec = reading.CodecName(i);
              if (video) form.width = i.Width, form.height = i.Height;
              table->Add({s.offset, i.FrameLength, ms, i.FrameNumber, i.ErrorFlags, kind.value_or(FrameKind::Aux),
                          s.exact, s.rate, form});
              // The first frame with both a plausible date and an elapsed time fixes the origin: a
              // clock of 14:30:10.040 at 40 ms puts ms 0 at 14:30:10.000.
              if (!origin && s.wallClock && i.Year >= 1980 && ms) {
                if (const std::optional<int64_t> clock = FramesClockMs(ToolReading::FrameTime(i)))
                  origin = *clock - *ms;
              }
              // Only the first frame that is not damaged is considered; if its offset is inexact
              // or beyond kMaxHead, the head length stays 0.
              if (firstExact && i.MediaType != FSX_MEDIA_DAMAGED) {
                firstExact = false;
                if (s.exact && s.offset <= kMaxHead) summary->headLength = s.offset;
              }
              f.readBytes = s.offset;
            },
            [&](const SeenProblem& p) {
              // The ordinal equals the problem's place in problemList, which links the table's
              // entry to the spooled text. A repeat read numbers them afresh but must not append
              // to the spool, where the texts already are.
              table->AddProblem(ordinal++, p.offset);
              if (!known) summary->problemList.push_back(m_spool.Append(p.json, p.row, p.note));
            });
        // A repeat read keeps the earlier findings with their problem references and renews only
        // the figures taken from the table.
        if (known) {
          const std::vector<ProblemRef> list = known->problemList;
          *summary = *known;
          summary->problemList = list;
        } else {
          summary->info = reading.Info();
          summary->format = reading.FormatName();
          summary->title = reading.Title();
          summary->wallClock = reading.WallClock();
          summary->avi = reading.IsAvi();
          summary->programStream = reading.IsProgramStream();
          summary->problems = reading.Problems();
          summary->notes = reading.Notes();
          summary->clean = reading.Problems() == 0;
          summary->damagedBytes = reading.DamagedBytes();
          summary->size = reading.Size();
          summary->originUtcMs = origin.value_or(0);
          // The head was noted before the format was looked at, and it applies to AVI files alone.
          if (!summary->avi) summary->headLength = 0;
        }
        summary->frames = table->Size();
        summary->keys = table->Keys();
        summary->firstMs = table->First();
        summary->lastMs = table->Last();
      }
    } catch (const std::exception& e) {
      // An exception leaving a worker thread would end the whole program, so it becomes this
      // file's error.
      error = e.what();
    }
    close(fd);
  }
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!error.empty()) {
      f.state = State::Failed;
      f.error = error;
      f.table.reset();
    } else {
      f.state = State::Done;
      f.summary = summary;
      f.table = table;
      f.lastUse = ++m_use;
    }
    // Counted at the end of the first read, whether it succeeded or failed; making a table again
    // must not count the file twice.
    if (!known) ++m_done;
    f.seq = ++m_seq;
    Trim(id);
  }
  m_changed.notify_all();
}

// Call with m_lock held. The total is taken anew after each drop: with a budget of 40 MB, an
// oldest table of 30, another of 15 and a new one of 10, dropping the oldest leaves 25 and ends
// the loop. The table of keep survives even if it exceeds the budget alone, or a large file would
// be read over and over. Callers that hold a dropped table through their shared_ptr can go on
// using it.
void Archive::Trim(size_t keep) {
  // Least recently used first; the table just made stays.
  for (;;) {
    size_t total = 0;
    File* oldest = nullptr;
    for (size_t id = 0; id < m_files.size(); ++id) {
      File& f = *m_files[id];
      if (!f.table) continue;
      total += f.table->Bytes();
      if (id != keep && (!oldest || f.lastUse < oldest->lastUse)) oldest = &f;
    }
    if (total <= m_options.tableBudget || !oldest) return;
    oldest->table.reset();
  }
}

size_t Archive::TableBytes() const {
  std::lock_guard<std::mutex> hold(m_lock);
  size_t total = 0;
  for (const auto& f : m_files)
    if (f->table) total += f->table->Bytes();
  return total;
}

// Looking at a file also counts as using its table, which puts off its drop. A file that is Done
// with no table in the result has been queued for reading; the caller has to ask again later.
Archive::Look Archive::Of(size_t id) {
  std::lock_guard<std::mutex> hold(m_lock);
  File& f = *m_files[id];
  Look look;
  look.state = f.state;
  look.error = f.error;
  look.summary = f.summary;
  look.table = f.table;
  if (f.state == State::Reading && f.listedSize)
    look.progress = std::min(1.0, static_cast<double>(f.readBytes) / static_cast<double>(f.listedSize));
  if (f.table) f.lastUse = ++m_use;
  if (f.state == State::Done && !f.table && !f.queued) {
    // Dropped: read again, before the files not yet read.
    f.queued = true;
    // The queued flag keeps repeated looks from adding the file again before a worker takes it.
    m_queue.push_front(id);
    // Workers and WaitAll wait on the same condition, so waking just one thread could reach a
    // WaitAll caller and leave the file waiting.
    m_changed.notify_all();
  }
  return look;
}

// m_done never falls, so tables being made again do not hold this up.
void Archive::WaitAll() const {
  std::unique_lock<std::mutex> hold(m_lock);
  m_changed.wait(hold, [&] { return m_done >= m_files.size(); });
}

// Call with m_lock held. The row grows with what is known: a failed file ends at its error, and
// one without a summary at its size.
nlohmann::ordered_json Archive::RowOf(const File& f, size_t id) const {
  nlohmann::ordered_json row;
  row["id"] = id;
  SetFile(row, f.path);
  // A file with a summary goes on showing as done while its table is made again, so its row keeps
  // its details.
  const State state = f.state == State::Done || !f.summary ? f.state : State::Done;
  row["state"] = StateWord(state);
  if (f.state == State::Reading && f.listedSize)
    row["progress"] = std::min(1.0, static_cast<double>(f.readBytes) / static_cast<double>(f.listedSize));
  row["size"] = f.summary ? f.summary->size : f.listedSize;
  if (state == State::Failed) {
    row["error"] = f.error;
    return row;
  }
  if (!f.summary) return row;
  const FileSummary& s = *f.summary;
  row["format"] = s.format;
  row["title"] = s.title;
  row["video"] = s.info["video"]["codecs"];
  row["audio"] = s.info["audio"]["codecs"];
  row["sizes"] = s.info["video"]["sizes"];
  row["wall_clock"] = s.wallClock;
  row["time"] = s.info["time"];
  if (s.wallClock && !s.info["time"].is_null()) {
    // The span as the frames' own clock shows it, for the band of days.
    row["first_ms"] = FramesClockMs(s.info["time"].value("first", "")).value_or(0);
    row["last_ms"] = FramesClockMs(s.info["time"].value("last", "")).value_or(0);
  }
  row["frames"] = s.frames;
  row["clean"] = s.clean;
  row["problems"] = s.problems;
  row["notes"] = s.notes;
  row["damaged_bytes"] = s.damagedBytes;
  return row;
}

nlohmann::ordered_json Archive::Row(size_t id) const {
  std::lock_guard<std::mutex> hold(m_lock);
  return RowOf(*m_files[id], id);
}

// The page passes the seq of one answer as since in the next; both seq and rows are taken under
// one lock, so no change falls between two answers.
nlohmann::ordered_json Archive::Rows(uint64_t since) const {
  std::lock_guard<std::mutex> hold(m_lock);
  nlohmann::ordered_json out;
  out["seq"] = m_seq;
  out["total"] = m_files.size();
  out["done"] = m_done;
  uint64_t reading = 0;
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (size_t id = 0; id < m_files.size(); ++id) {
    const File& f = *m_files[id];
    if (f.state == State::Reading) ++reading;
    // Files being read are sent every time, because their progress moves without a new seq.
    if (f.seq > since || since == 0 || f.state == State::Reading) rows.push_back(RowOf(f, id));
  }
  out["reading"] = reading;
  out["rows"] = std::move(rows);
  return out;
}

}  // namespace view
