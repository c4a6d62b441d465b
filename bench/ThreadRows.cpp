// Many handles on many threads, as a host that serves many cameras runs
// them: N threads, each with its own handle and its own copy of the input,
// push it in 64 KiB pieces and take every frame after each piece. The
// aggregate speed against N times one thread's shows where the calls of
// different threads meet. Beside them, N threads that only read their
// copies (a plain word sum of each piece) show what the machine itself
// reaches with N threads at the time: where 0.9 x that is below 0.8 x N, it
// is the rows' target.
//
// Each copy is 1 MB, pushed again and again (the handle reset before each
// pass), so that one thread and N threads read their bytes from the same
// level of the cache, as a host reads the network buffers it has just
// filled. With copies far larger than the cache the rows would measure how
// the memory system shares its bandwidth among cores, which differs from
// machine to machine.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bench/Checks.h"
#include "bench/Inputs.h"
#include "bench/PeerLoops.h"
#include "bench/Rows.h"
#include "bench/Taken.h"

namespace bench {
namespace {

constexpr size_t kPiece = 64u << 10;

// What each thread does with its copy in a pass.
enum class Task {
  Demux,  // pushed to its handle, every frame taken: the digest of the frames
  Scan,   // each piece summed as 32-bit words, no handle: the sum
};

// The plain scan of one pass.
uint64_t ScanPass(const std::vector<uint8_t>& copy) {
  uint64_t sum = 0;
  for (size_t at = 0; at < copy.size(); at += kPiece)
    sum += PlainWordSum(copy.data() + at, std::min(kPiece, copy.size() - at));
  return sum;
}

// N worker threads. Each makes its handle and its copy of the input on its
// own thread, then works on the copy `passes` times per Run.
class Crew {
 public:
  Crew(int n, const std::vector<uint8_t>& input, int passes, Task task = Task::Demux)
      : m_input(input), m_passes(passes), m_task(task), m_digests(static_cast<size_t>(n)) {
    for (int i = 0; i < n; ++i) m_threads.emplace_back([this, i] { Work(static_cast<size_t>(i)); });
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_ready == m_threads.size(); });
  }
  ~Crew() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
      ++m_generation;
    }
    m_changed.notify_all();
    for (auto& t : m_threads) t.join();
  }
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  // Every thread pushes its copy `passes` times; the digest every pass of
  // every thread answered, or 0 when they differ.
  uint64_t Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done = 0;
    ++m_generation;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_done == m_threads.size(); });
    for (uint64_t d : m_digests)
      if (d != m_digests[0]) return 0;
    return m_digests[0];
  }

 private:
  void Work(size_t i) {
    FSX_HANDLE h = nullptr;
    const bool ok = m_task == Task::Scan || FSX_CreateStream(0, &h) == 0;
    const std::vector<uint8_t> copy(m_input);
    uint64_t seen;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      seen = m_generation;
      ++m_ready;
    }
    m_changed.notify_all();
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_generation != seen; });
        seen = m_generation;
        if (m_stop) break;
      }
      uint64_t digest = 0;
      for (int pass = 0; ok && pass < m_passes; ++pass) {
        uint64_t d = 0;
        if (m_task == Task::Scan) {
          d = ScanPass(copy);
        } else {
          FSX_Reset(h, 1);  // a fresh start on the same handle: no bytes carried in
          d = PushAndTake(h, copy.data(), copy.size(), kPiece).Digest();
        }
        if (pass == 0)
          digest = d;
        else if (d != digest)
          digest = 0;
      }
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_digests[i] = digest;
        ++m_done;
      }
      m_changed.notify_all();
    }
    if (h) FSX_Destroy(h);
  }

  const std::vector<uint8_t>& m_input;
  const int m_passes;
  const Task m_task;
  std::vector<uint64_t> m_digests;
  std::vector<std::thread> m_threads;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  uint64_t m_generation = 0;
  size_t m_ready = 0, m_done = 0;
  bool m_stop = false;
};

constexpr size_t kCopy = 1u << 20;

// The first packs of the recorder-layout H.264 file, up to the last pack
// that begins within `size` bytes (it ends with the next pack's start code),
// as a file of its own for the peer.
std::string RecorderPsHead(size_t size, std::string* error) {
  const std::string head = WorkDir() + "/head" + std::to_string(size >> 10) + "k-recorder-h264.mpg";
  if (FileSize(head)) return head;
  const std::string path = ContainerFile(Container::PsRecorderH264, 16u << 20, error);
  if (path.empty()) return {};
  std::vector<uint8_t> b(size + 4);
  FILE* in = std::fopen(path.c_str(), "rb");
  const size_t n = in ? std::fread(b.data(), 1, b.size(), in) : 0;
  if (in) std::fclose(in);
  size_t cut = n >= 4 ? n - 4 : 0;
  while (cut > 0 && !(b[cut] == 0 && b[cut + 1] == 0 && b[cut + 2] == 1 && b[cut + 3] == 0xBA)) --cut;
  if (!cut) {
    *error = "no pack start in the first " + std::to_string(size) + " bytes of " + path;
    return {};
  }
  // Written whole under another name first, so a later run never takes a
  // part of it for the file.
  const std::string part = head + ".part";
  FILE* out = std::fopen(part.c_str(), "wb");
  bool ok = out && std::fwrite(b.data(), 1, cut + 4, out) == cut + 4;
  ok = out && std::fclose(out) == 0 && ok;
  if (!ok || std::rename(part.c_str(), head.c_str()) != 0) {
    *error = "cannot write " + head;
    return {};
  }
  return head;
}
int Passes(const Options& opt) { return opt.quick ? 16 : 128; }

// The job of one row: `check` answers the digest of the input's frames.
Job CrewJob(int n, int passes, std::shared_ptr<const std::vector<uint8_t>> input, std::function<Verdict()> check,
            uint64_t frames, Task task = Task::Demux) {
  Job job;
  auto many = std::make_shared<Crew>(n, *input, passes, task);
  auto one = std::make_shared<Crew>(1, *input, passes, task);
  job.bytes = input->size() * static_cast<uint64_t>(passes);
  job.oursBytes = job.bytes * static_cast<uint64_t>(n);
  job.ours = [many, input] { return many->Run(); };
  job.peer = [one, input] { return one->Run(); };
  job.check = std::move(check);
  job.oursFrames = frames * static_cast<uint64_t>(n * passes);
  job.peerFrames = frames * static_cast<uint64_t>(passes);
  job.note = std::to_string(n) + " threads, each " + std::to_string(passes) + " passes over its " +
             std::to_string(input->size() >> 10) + " KB";
  return job;
}

std::string CeilingName(int n) { return "threads x" + std::to_string(n) + ", plain scan (the machine)"; }

// N threads each summing its copy of the start-code stream: the check is
// the sum of one pass, computed byte by byte.
Comparison CeilingRow(int n) {
  Comparison c{CeilingName(n), "1 thread x " + std::to_string(n), 0.8 * n, [n](const Options& opt) {
                 auto s = std::make_shared<const RecorderStream>(StartCodeStream(kCopy, 21, FrameSizes::Small));
                 auto input = std::shared_ptr<const std::vector<uint8_t>>(s, &s->bytes);
                 auto check = [input] {
                   uint64_t want = 0;
                   for (size_t at = 0; at < input->size(); at += kPiece) {
                     uint32_t sum = 0;
                     for (size_t i = at; i < std::min(at + kPiece, input->size()); ++i)
                       sum += static_cast<uint32_t>((*input)[i]) << (8 * ((i - at) % 4));
                     want += sum;
                   }
                   const uint64_t got = ScanPass(*input);
                   if (got != want) return Verdict::Wrong("the scan's sum differs from the bytes' sum");
                   return Verdict::Ok(got);
                 };
                 return CrewJob(n, Passes(opt), input, check, 0, Task::Scan);
               }};
  c.reference = true;
  return c;
}

Comparison RecorderCrewRow(const char* what, int n, RecorderStream (*make)(size_t, uint32_t, FrameSizes)) {
  Comparison c{"threads x" + std::to_string(n) + ", " + what, "1 thread x " + std::to_string(n), 0.8 * n,
               [n, make](const Options& opt) {
                 auto s = std::make_shared<const RecorderStream>(make(kCopy, 21, FrameSizes::Small));
                 auto input = std::shared_ptr<const std::vector<uint8_t>>(s, &s->bytes);
                 return CrewJob(
                     n, Passes(opt), input, [s] { return CheckRecorderStream(*s, kPiece); }, s->frames.size());
               }};
  c.ceiling = CeilingName(n);
  return c;
}

Comparison ProgramStreamCrewRow(int n) {
  Comparison c{"threads x" + std::to_string(n) + ", program stream", "1 thread x " + std::to_string(n), 0.8 * n,
               [n](const Options& opt) {
                 std::string error;
                 const std::string path = RecorderPsHead(kCopy, &error);
                 Job failed;
                 failed.note = error;
                 if (path.empty()) return failed;
                 auto input = std::make_shared<std::vector<uint8_t>>(FileSize(path));
                 FILE* f = std::fopen(path.c_str(), "rb");
                 const bool read = f && std::fread(input->data(), 1, input->size(), f) == input->size();
                 if (f) std::fclose(f);
                 if (!read) {
                   failed.note = "cannot read " + path;
                   return failed;
                 }
                 auto check = [input, path] {
                   return CheckContainer(input->data(), input->size(), kPiece, ReadPeerStreams(path), false);
                 };
                 Job job = CrewJob(n, Passes(opt), input, check, 0);
                 job.note += " (" + path + ")";
                 return job;
               }};
  c.ceiling = CeilingName(n);
  return c;
}

}  // namespace

std::vector<Comparison> ThreadRows() {
  std::vector<Comparison> rows;
  for (int n : {2, 4, 8}) {
    rows.push_back(CeilingRow(n));
    rows.push_back(RecorderCrewRow("start-code stream", n, &StartCodeStream));
    rows.push_back(RecorderCrewRow("JXMF stream", n, &JxmfStream));
    rows.push_back(ProgramStreamCrewRow(n));
  }
  return rows;
}

}  // namespace bench
