// compare --report, the part on whole files: FSX_ParseFile of a 1 GB JXMF
// file (seconds, MB/s and the peak resident size of a process that does
// nothing else), the framesift tool's peak resident size on 2 GB files of
// every format (info, frames, check and extract; target 16 MB), and that of
// every command on 2 GB of damaged JXMF (target 32 MB). The files are made
// one at a time and each is deleted after its row.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/Inputs.h"
#include "bench/Rows.h"
#include "framesift.h"
#include "support/BlockWriter.h"
#include "support/JxnkWriter.h"
#include "support/Recordings.h"
#include "support/StartCodeWriter.h"

namespace bench {
namespace {

struct ChildRun {
  bool ok = false;
  double seconds = 0;
  long maxRssKb = 0;
  uint64_t frames = 0, flagged = 0;
};

// A line "Name:   N kB" of /proc/self/status, in KB (-1 when missing).
long StatusKb(const char* name) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  const size_t n = std::strlen(name);
  while (std::fgets(line, sizeof line, f))
    if (!std::strncmp(line, name, n) && line[n] == ':') kb = std::atol(line + n + 1);
  std::fclose(f);
  return kb;
}

// Runs body in a child process of its own; body answers the frames it took
// and how many were flagged. The child's peak resident size counts the
// pages it shares with this process from the fork, so the peak shown is
// how far body raised it: the peak is set back to the resident size when
// the child starts (clear_refs 5) and that size is taken off.
template <typename Body>
ChildRun InChild(Body body) {
  ChildRun r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  const pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    close(fds[0]);
    FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    bool reset = clear && std::fputs("5", clear) >= 0;
    if (clear) reset &= std::fclose(clear) == 0;
    const long start = StatusKb("VmRSS");
    const auto t0 = std::chrono::steady_clock::now();
    uint64_t counts[2] = {0, 0};
    const bool ok = body(&counts[0], &counts[1]);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const long peak = StatusKb("VmHWM");
    const double out[4] = {ok ? s : -1.0, static_cast<double>(counts[0]), static_cast<double>(counts[1]),
                           reset && start >= 0 && peak >= start ? static_cast<double>(peak - start) : -1.0};
    ssize_t w = write(fds[1], out, sizeof out);
    _exit(w == sizeof out ? 0 : 1);
  }
  close(fds[1]);
  double in[4] = {-1, 0, 0, -1};
  const ssize_t n = read(fds[0], in, sizeof in);
  close(fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || n != sizeof in || in[0] < 0) return r;
  r.ok = true;
  r.seconds = in[0];
  r.frames = static_cast<uint64_t>(in[1]);
  r.flagged = static_cast<uint64_t>(in[2]);
  r.maxRssKb = static_cast<long>(in[3]);
  return r;
}

void ParseFileRow(const Options& opt) {
  std::string error;
  const std::string path = JxmfFile(opt.quick ? (256ull << 20) : (1024ull << 20), nullptr, &error);
  if (path.empty()) {
    std::printf("FSX_ParseFile: %s\n", error.c_str());
    return;
  }
  const uint64_t bytes = FileSize(path);
  std::vector<double> seconds;
  ChildRun last;
  for (int i = 0; i < (opt.quick ? 3 : 5); ++i) {
    last = InChild([&](uint64_t* frames, uint64_t* flagged) {
      FSX_HANDLE h = nullptr;
      if (FSX_CreateFile(path.c_str(), &h) != 0) return false;
      const bool parsed = FSX_ParseFile(h) == 0;
      FSX_FrameInfo f;
      while (parsed && FSX_GetMediaFrame(h, &f) == 0) {
        ++*frames;
        *flagged += f.ErrorFlags != 0;
      }
      FSX_Destroy(h);
      return parsed;
    });
    if (!last.ok) {
      std::printf("FSX_ParseFile of %s failed\n", path.c_str());
      return;
    }
    seconds.push_back(last.seconds);
  }
  const double s = Median(seconds);
  std::printf(
      "\nFSX_ParseFile + every frame taken, %s (%llu MB): %.3f s median of %zu, %.0f MB/s, peak RSS %s, "
      "%llu frames, %llu flagged\n",
      path.c_str(), static_cast<unsigned long long>(bytes >> 20), s, seconds.size(),
      static_cast<double>(bytes) / s / 1e6,
      last.maxRssKb < 0 ? "not measured" : (std::to_string(last.maxRssKb / 1024) + " MB above the start").c_str(),
      static_cast<unsigned long long>(last.frames), static_cast<unsigned long long>(last.flagged));
}

using Bytes = std::vector<uint8_t>;

// A file of about `total` bytes made of pieces, each made when the one
// before has been written.
std::string PiecedFile(const std::string& name, uint64_t total, const std::function<Bytes()>& next,
                       std::string* error) {
  const std::string path = WorkDir() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f != nullptr;
  for (uint64_t n = 0; ok && n < total;) {
    const Bytes piece = next();
    ok = std::fwrite(piece.data(), 1, piece.size(), f) == piece.size();
    n += piece.size();
  }
  if (f) ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    *error = "cannot write " + path;
    std::remove(path.c_str());
    return {};
  }
  return path;
}

constexpr size_t kPieceBytes = 64u << 20;

// 64 MB of JXNK: MPEG-4 pictures of 2-40 KB, a key picture with its headers
// every 25th, an audio frame after every second picture.
Bytes JxnkPiece() {
  namespace m4 = fsxtest::mpeg4;
  fsxtest::JxnkWriter w;
  for (uint32_t i = 0; w.size() < kPieceBytes; ++i) {
    const size_t body = 2000 + (i * 7919) % 38000;
    w.Video(i % 25 == 0 ? fsxtest::Concat({m4::VisualObject(), m4::ObjectLayer(1, 0x86, 0xC4, 0x00, 0x67),
                                           m4::UserData(25), m4::Vop(body)})
                        : m4::Vop(body));
    if (i % 2 == 1) w.Audio(14, 2, fsxtest::PayloadBytes(320, i));
  }
  return w.bytes();
}

// 64 MB of blocks numbered on from *number: MPEG-4 pictures of 2-40 KB in
// runs of 50, a header group every 25th picture, an audio frame between runs.
Bytes BlockPiece(uint32_t* number) {
  fsxtest::BlockWriter w;
  fsxtest::BlockHeader h;
  for (uint32_t part = 0; w.size() < kPieceBytes; ++part) {
    const Bytes stream = fsxtest::Mpeg4Pictures(50, 25, [&](uint32_t i) {
      return fsxtest::PayloadBytes(2000 + ((part * 50 + i) * 7919) % 38000, part * 50 + i);
    });
    *number = w.Video(stream, *number, h);
    w.Audio(14, 2, fsxtest::PayloadBytes(320, part));
    ++h.time;
  }
  return w.bytes();
}

struct MemoryInput {
  const char* format;
  std::function<std::string(uint64_t total, std::string* error)> make;
};

std::vector<MemoryInput> MemoryInputs() {
  auto container = [](Container kind) {
    return [kind](uint64_t total, std::string* error) { return ContainerFile(kind, total, error); };
  };
  return {
      {"JXMF", [](uint64_t total, std::string* error) { return JxmfFile(total, nullptr, error); }},
      {"JXNK",
       [](uint64_t total, std::string* error) {
         const Bytes piece = JxnkPiece();
         return PiecedFile(
             "rss.jxnk", total, [&] { return piece; }, error);
       }},
      {"start-code",
       [](uint64_t total, std::string* error) {
         const Bytes piece = StartCodeStream(kPieceBytes, 5, FrameSizes::Mixed).bytes;
         return PiecedFile(
             "rss.sc", total, [&] { return piece; }, error);
       }},
      {"block",
       [](uint64_t total, std::string* error) {
         uint32_t number = 1;  // one run of block numbers through the file
         return PiecedFile(
             "rss.blk", total, [&] { return BlockPiece(&number); }, error);
       }},
      {"PS H.264", container(Container::PsRecorderH264)},
      {"AVI H.264", container(Container::AviH264)},
      {"AVI MPEG-4", container(Container::AviMpeg4)},
      {"AVI MJPEG", container(Container::AviMjpeg)},
  };
}

void PeakRssRows(const Options& opt) {
  constexpr double kTargetMb = 16;
  const std::string cli = CliPath();
  const uint64_t total = opt.quick ? (256ull << 20) : (2ull << 30);
  std::printf("\npeak RSS of the framesift tool (MB) on files of about %llu MB, target <= %.0f MB\n",
              static_cast<unsigned long long>(total >> 20), kTargetMb);
  std::printf("%-12s %8s %8s %8s %8s %8s %6s  %s\n", "format", "MB", "info", "frames", "check", "extract", "met",
              "exit status/seconds of each");
  for (const MemoryInput& in : MemoryInputs()) {
    std::string error;
    const std::string path = in.make(total, &error);
    if (path.empty()) {
      std::printf("%-12s %s\n", in.format, error.c_str());
      continue;
    }
    const std::vector<std::vector<std::string>> commands = {
        {cli, "info", path},
        {cli, "frames", path},
        {cli, "check", "-q", path},
        {cli, "extract", path, "--video", "/dev/null", "--audio", "/dev/null"},
    };
    std::string rss, notes;
    bool met = true;
    for (const auto& argv : commands) {
      const ProcessRun r = RunMeasured(argv);
      const double mb = static_cast<double>(r.maxRssKb) / 1024;
      met = met && r.status >= 0 && r.status <= 1 && mb <= kTargetMb;
      char cell[32];
      std::snprintf(cell, sizeof cell, " %8.1f", mb);
      rss += cell;
      std::snprintf(cell, sizeof cell, " %d/%.1f", r.status, r.seconds);
      notes += cell;
    }
    std::printf("%-12s %8llu%s %6s %s\n", in.format, static_cast<unsigned long long>(FileSize(path) >> 20), rss.c_str(),
                met ? "yes" : "no", notes.c_str());
    std::fflush(stdout);
    std::remove(path.c_str());  // the machine's memory holds one such file at a time
  }
}

// How often 'what' occurs in the file (read in pieces).
uint64_t CountIn(const std::string& path, const std::string& what) {
  uint64_t n = 0;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::string carry, piece(1u << 20, '\0');
  size_t got;
  while ((got = std::fread(piece.data(), 1, piece.size(), f)) > 0) {
    const std::string text = carry + piece.substr(0, got);
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    carry = text.size() >= what.size() ? text.substr(text.size() - what.size() + 1) : text;
  }
  std::fclose(f);
  return n;
}

// The number after "key": in a JSON text (0 when missing).
uint64_t NumberAfter(const std::string& path, const std::string& key) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::string text(1u << 16, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  const size_t at = text.find("\"" + key + "\":");
  return at == std::string::npos ? 0 : std::strtoull(text.c_str() + at + key.size() + 3, nullptr, 10);
}

// The tool on a file of about 2 GB of JXMF damaged as failing storage leaves
// it (4 random bytes put in about every KB, over 2 million problems): the
// peak resident size of every command, target 32 MB. The row counts when
// the commands agree on what they found: check exits 1, the others 0, and
// the rows of check, the objects of check --json and info's count are the
// same number of problems.
void DamagedRssRow(const Options& opt) {
  constexpr double kTargetMb = 32;
  const std::string cli = CliPath();
  const uint64_t total = opt.quick ? (256ull << 20) : (2ull << 30);
  std::string error;
  uint32_t seed = 1;
  const std::string path = PiecedFile(
      "rss-damaged.jxmf", total, [&] { return fsxtest::DamagedJxmf(kPieceBytes, 1000, 1000, seed++); }, &error);
  if (path.empty()) {
    std::printf("damaged JXMF: %s\n", error.c_str());
    return;
  }
  const std::string out = WorkDir() + "/rss-damaged.out";
  struct Command {
    std::vector<std::string> args;
    int status;
    bool keep;            // its output is read back
    bool counted = true;  // held to the target
  };
  // The index of every frame is the library's, 20 bytes an entry whatever
  // the damage (2.7 million entries here): shown, not held to the target.
  const std::vector<Command> commands = {{{"check", "--json", path}, 1, true},
                                         {{"check", path}, 1, true},
                                         {{"check", "-q", path}, 1, false},
                                         {{"info", "--json", path}, 0, true},
                                         {{"frames", path}, 0, false},
                                         {{"extract", path, "--video", "/dev/null"}, 0, false},
                                         {{"plot", path, "-o", "/dev/null"}, 0, false},
                                         {{"index", path}, 0, false},
                                         {{"index", "--all", "--json", path}, 0, false, false}};
  std::printf("\npeak RSS of the framesift tool (MB) on %llu MB of damaged JXMF, target <= %.0f MB\n",
              static_cast<unsigned long long>(FileSize(path) >> 20), kTargetMb);
  bool met = true, right = true;
  uint64_t counts[3] = {0, 0, 0};  // problems: check --json, check, info
  for (const Command& c : commands) {
    std::vector<std::string> argv = {cli};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProcessRun r = RunMeasured(argv, c.keep ? out : std::string());
    const double mb = static_cast<double>(r.maxRssKb) / 1024;
    met = met && (mb <= kTargetMb || !c.counted);
    right = right && r.status == c.status;
    std::string name;
    for (size_t i = 0; i + 1 < c.args.size(); ++i) name += (i ? " " : "") + (c.args[i] == path ? "FILE" : c.args[i]);
    if (c.args.back() != path) name += " " + c.args.back();
    std::printf("  %-34s %8.1f MB  exit %d  %.1f s%s\n", name.c_str(), mb, r.status, r.seconds,
                c.counted ? "" : "  (the library's index of every frame)");
    if (c.args[0] == "check" && c.args[1] == "--json") counts[0] = CountIn(out, "\"offset\":");
    if (c.args[0] == "check" && c.args[1] == path) counts[1] = CountIn(out, "\n") - 2;
    if (c.args[0] == "info") counts[2] = NumberAfter(out, "problems");
    std::remove(out.c_str());
    std::fflush(stdout);
  }
  right = right && counts[0] > 1000000 && counts[0] == counts[1] && counts[1] == counts[2];
  std::printf("damaged JXMF: %llu problems (check --json %llu, check %llu, info %llu); target %s; %s\n",
              static_cast<unsigned long long>(counts[2]), static_cast<unsigned long long>(counts[0]),
              static_cast<unsigned long long>(counts[1]), static_cast<unsigned long long>(counts[2]),
              met ? "met" : "not met", right ? "outputs agree" : "OUTPUTS DISAGREE: the row does not count");
  std::remove(path.c_str());
}

}  // namespace

void RunFileReport(const Options& opt) {
  ParseFileRow(opt);
  PeakRssRows(opt);
  DamagedRssRow(opt);
}

}  // namespace bench
