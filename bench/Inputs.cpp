/*
 * Builds recorder streams in memory and runs other programs to their end. The streams come from
 * seeded generators, and Append notes where each frame and its payload lie, so that a demuxer's
 * output can be compared with what was written. JxmfFile repeats one such stream on disk and
 * reuses the file in later runs. RunMeasured wraps RunProcess to get a program's own peak memory.
 */
#include "bench/Inputs.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "support/JxmfWriter.h"
#include "support/StartCodeWriter.h"

namespace bench {
namespace {

namespace jx = fsxtest::jxmf;

// Small gives 1536 to 2559 bytes. Mixed draws evenly between the logarithms of 2 KB and 200 KB, so
// about half the frames are below 20 KB, the geometric middle.
size_t VideoSize(std::mt19937& rng, FrameSizes sizes) {
  if (sizes == FrameSizes::Small) return 1536 + rng() % 1024;
  std::uniform_real_distribution<double> logSize(std::log(2048.0), std::log(200.0 * 1024));
  return static_cast<size_t>(std::exp(logSize(rng)));
}
size_t AudioSize(std::mt19937& rng) { return 320 + rng() % 1300; }

// Appends one frame whose payload is the last `payload` bytes before its
// `trailer` bytes.
void Append(RecorderStream* s, const std::vector<uint8_t>& frame, size_t payload, size_t trailer) {
  const size_t at = s->bytes.size();
  s->bytes.insert(s->bytes.end(), frame.begin(), frame.end());
  // The payload is located from the end, so the header length need not be known: a 500-byte frame
  // at 1000 with a 400-byte payload and 8 trailer bytes has its payload at 1092.
  s->frames.push_back({at, frame.size(), at + frame.size() - trailer - payload, payload});
}

}  // namespace

// An empty variable counts as unset. mkdir fails harmlessly when the directory exists, and it
// creates only the last part of the path.
std::string WorkDir() {
  const char* env = std::getenv("FRAMESIFT_BENCH_DIR");
  std::string dir = env && *env ? env : "/dev/shm/framesift-bench";
  mkdir(dir.c_str(), 0755);
  return dir;
}

std::string CliPath() { return FRAMESIFT_CLI_PATH; }

// Answers 0 for a missing file as well as an empty one; JxmfFile relies on this to decide whether
// to write.
uint64_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

RecorderStream JxmfStream(size_t total, uint32_t seed, FrameSizes sizes) {
  std::mt19937 rng(seed);
  RecorderStream s;
  // The stream ends with the first frame that reaches total, so it runs over; the extra 256 KB
  // leaves room for that frame, whose payload can approach 200 KB.
  s.bytes.reserve(total + (256u << 10));
  uint32_t sequence = 1;
  for (unsigned i = 0; s.bytes.size() < total; ++i) {
    // The trailer: "jxmf" and the frame length again.
    constexpr size_t kTrailer = 8;
    if (i % 3 == 2) {
      const auto payload = fsxtest::PayloadBytes(AudioSize(rng), i);
      Append(&s, jx::Frame(jx::kAudio).Audio83(1, 14, 2).Check88(jx::Check::Crc32).Payload(payload).Build(),
             payload.size(), kTrailer);
    } else {
      // Only video frames take a sequence number, so the key frames are numbers 1, 26, 51 and so
      // on, however many audio frames lie between.
      const bool key = sequence % 25 == 1;
      jx::Frame fr(key ? jx::kKey : jx::kPredicted);
      fr.Sequence(sequence++);
      if (key) fr.Size80(0, 704, 576).Codec81(8, 25);
      const auto payload = fsxtest::PayloadBytes(VideoSize(rng, sizes), i);
      Append(&s, fr.Check88(jx::Check::Crc32).Payload(payload).Build(), payload.size(), kTrailer);
    }
  }
  return s;
}

RecorderStream StartCodeStream(size_t total, uint32_t seed, FrameSizes sizes) {
  std::mt19937 rng(seed);
  fsxtest::KeyHeader h;
  h.date = fsxtest::PackDate(2024, 3, 1, 12, 0, 0);
  RecorderStream s;
  s.bytes.reserve(total + (256u << 10));
  for (unsigned i = 0, video = 0; s.bytes.size() < total; ++i) {
    fsxtest::StartCodeWriter w;
    fsxtest::Bytes payload;
    if (i % 3 == 2) {
      payload = fsxtest::PayloadBytes(AudioSize(rng), i);
      w.Audio(14, 2, payload);
    } else {
      payload = fsxtest::PayloadBytes(VideoSize(rng, sizes), i);
      if (video++ % 25 == 0)
        w.Key(0xFD, h, payload);
      else
        w.Predicted(0xFC, payload);
    }
    Append(&s, w.bytes(), payload.size(), 0);
  }
  return s;
}

std::string JxmfFile(uint64_t total, uint64_t* keyFrames, std::string* error) {
  const std::string path = WorkDir() + "/jxmf" + std::to_string(total >> 20) + "m.jxmf";
  const bool made = FileSize(path) != 0;
  if (made && !keyFrames) return path;
  const RecorderStream s = JxmfStream(64u << 20, 11, FrameSizes::Mixed);
  // Rounds up to whole copies: a stream just over 64 MB needs 4 of them for 256 MB.
  const uint64_t copies = (total + s.bytes.size() - 1) / s.bytes.size();
  if (keyFrames) {
    uint64_t keysPerCopy = 0;
    // The keys are counted in a newly built stream, even when the file already exists. The file
    // name holds only the size, so after a change of seed or writer an old file must be deleted
    // for the count to fit.
    for (const WrittenFrame& f : s.frames) keysPerCopy += s.bytes[f.offset + 4] == jx::kKey;
    *keyFrames = keysPerCopy * copies;
  }
  if (made) return path;
  // Written under another name and renamed at the end, so a run killed midway leaves no partial
  // file that a later run would reuse.
  FILE* f = std::fopen((path + ".part").c_str(), "wb");
  if (!f) {
    *error = "cannot write " + path;
    return {};
  }
  for (uint64_t n = 0; n < copies; ++n) std::fwrite(s.bytes.data(), 1, s.bytes.size(), f);
  if (std::fclose(f) != 0 || std::rename((path + ".part").c_str(), path.c_str()) != 0) {
    *error = "cannot write " + path;
    return {};
  }
  return path;
}

ProcessRun RunProcess(const std::vector<std::string>& argv, const std::string& output) {
  ProcessRun r;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    const int out = output.empty() ? null : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out < 0 ? null : out, 1);
    dup2(null, 2);
    execvp(args[0], args.data());
    // _exit skips the exit handlers and stdio buffers the child inherited, which would otherwise
    // run or be written twice.
    _exit(127);
  }
  int status = 0;
  struct rusage use {};
  if (wait4(pid, &status, 0, &use) != pid) return r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.maxRssKb = use.ru_maxrss;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // 127 is the child's own code for a failed exec, so a program that itself exits with 127 is also
  // reported as not run.
  if (r.status == 127) r.status = -1;
  return r;
}

ProcessRun RunMeasured(const std::vector<std::string>& argv, const std::string& output) {
  const std::string out = WorkDir() + "/rss.time";
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", out};
  timed.insert(timed.end(), argv.begin(), argv.end());
  ProcessRun r = RunProcess(timed, output);
  // Drops the figure RunProcess took, so that 0 after the loop can only mean that no size was
  // read.
  r.maxRssKb = 0;
  // The last line holds the size (a line on the exit status may come first).
  if (FILE* f = std::fopen(out.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) std::sscanf(line, "%ld", &r.maxRssKb);
    std::fclose(f);
  }
  std::remove(out.c_str());
  if (r.maxRssKb == 0) r.status = -1;  // not measured
  return r;
}

}  // namespace bench
