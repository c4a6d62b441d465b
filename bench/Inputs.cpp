#include "Inputs.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "support/JxmfWriter.h"
#include "support/StartCodeWriter.h"

namespace bench {
namespace {

namespace jx = fsxtest::jxmf;

size_t VideoSize(std::mt19937& rng) {
  std::uniform_real_distribution<double> logSize(std::log(2048.0), std::log(200.0 * 1024));
  return static_cast<size_t>(std::exp(logSize(rng)));
}
size_t AudioSize(std::mt19937& rng) { return 320 + rng() % 1300; }

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// ffmpeg's muxer gives H.264 the stream id E2, recorders E0. No H.264 NAL
// unit header is E2 (its forbidden bit would be set), so every 00 00 01 E2
// is a PES start code: from becomes to with each of them made E0.
bool RecorderVideoId(const std::string& from, const std::string& to) {
  FILE* in = std::fopen(from.c_str(), "rb");
  FILE* out = in ? std::fopen(to.c_str(), "wb") : nullptr;
  if (!out) {
    if (in) std::fclose(in);
    return false;
  }
  std::vector<uint8_t> b(1u << 20);
  uint32_t acc = 0xFFFFFFFFu;
  bool ok = true;
  for (size_t n; (n = std::fread(b.data(), 1, b.size(), in)) > 0;) {
    // A code split between reads is caught by the accumulator; its last
    // byte is always in this read.
    for (size_t i = 0; i < n; ++i) {
      acc = acc << 8 | b[i];
      if (acc == 0x000001E2u) b[i] = 0xE0, acc = 0x000001E0u;
    }
    ok = ok && std::fwrite(b.data(), 1, n, out) == n;
  }
  std::fclose(in);
  ok = std::fclose(out) == 0 && ok;
  std::remove(from.c_str());
  return ok;
}

}  // namespace

std::string WorkDir() {
  const char* env = std::getenv("FRAMESIFT_BENCH_DIR");
  std::string dir = env && *env ? env : "/dev/shm/framesift-bench";
  mkdir(dir.c_str(), 0755);
  return dir;
}

std::string CliPath() { return FRAMESIFT_CLI_PATH; }

uint64_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

std::vector<uint8_t> JxmfStream(size_t total, uint32_t seed, uint64_t* frames) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  out.reserve(total + (256u << 10));
  uint32_t sequence = 1, n = 0;
  for (unsigned i = 0; out.size() < total; ++i) {
    std::vector<uint8_t> f;
    if (i % 3 == 2) {
      f = jx::Frame(jx::kAudio).Audio83(1, 14, 2).Check88(jx::Check::Crc32).Payload(AudioSize(rng), 3).Build();
    } else {
      const bool key = sequence % 25 == 1;
      jx::Frame fr(key ? jx::kKey : jx::kPredicted);
      fr.Sequence(sequence++);
      if (key) fr.Size80(0, 704, 576).Codec81(8, 25);
      f = fr.Check88(jx::Check::Crc32).Payload(VideoSize(rng), static_cast<uint8_t>(i)).Build();
    }
    out.insert(out.end(), f.begin(), f.end());
    ++n;
  }
  if (frames) *frames = n;
  return out;
}

std::vector<uint8_t> StartCodeStream(size_t total, uint32_t seed, uint64_t* frames) {
  std::mt19937 rng(seed);
  fsxtest::StartCodeWriter w;
  fsxtest::KeyHeader h;
  h.date = fsxtest::PackDate(2024, 3, 1, 12, 0, 0);
  uint32_t n = 0;
  for (unsigned i = 0, video = 0; w.size() < total; ++i, ++n) {
    if (i % 3 == 2) {
      w.Audio(14, 2, fsxtest::PayloadBytes(AudioSize(rng), i));
    } else if (video++ % 25 == 0) {
      w.Key(0xFD, h, fsxtest::PayloadBytes(VideoSize(rng), i));
    } else {
      w.Predicted(0xFC, fsxtest::PayloadBytes(VideoSize(rng), i));
    }
  }
  if (frames) *frames = n;
  return w.bytes();
}

std::string ContainerFile(Container kind, uint64_t total, std::string* error) {
  const std::string dir = WorkDir();
  std::string clip, ext, encode;
  switch (kind) {
    case Container::ProgramStream:
      clip = "clip-ps.vob", ext = ".vob";
      encode = "-c:v mpeg2video -b:v 8M -maxrate 9M -bufsize 2M -g 12 -c:a mp2 -b:a 192k -f vob";
      break;
    case Container::ProgramStreamH264:
      clip = "clip-ps-h264.vob", ext = "-h264.vob";
      encode = "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -b:v 4M -g 25 -bf 0 -an -f vob";
      break;
    case Container::AviH264:
      clip = "clip-h264.avi", ext = "-h264.avi";
      encode = "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -b:v 4M -g 25 -bf 0 -c:a pcm_alaw -ar 8000 -ac 1";
      break;
    case Container::AviMpeg4:
      clip = "clip-mpeg4.avi", ext = "-mpeg4.avi";
      encode = "-c:v mpeg4 -b:v 4M -g 12 -c:a mp2 -b:a 64k -ar 16000 -ac 1";
      break;
    case Container::AviMjpeg:
      clip = "clip-mjpeg.avi", ext = "-mjpeg.avi";
      encode = "-pix_fmt yuvj420p -c:v mjpeg -q:v 5 -c:a pcm_alaw -ar 8000 -ac 1";
      break;
  }
  const std::string clipPath = dir + "/" + clip;
  // Ten seconds of a moving test picture with noise, so frames vary in size
  // as camera pictures do.
  if (!Exists(clipPath) &&
      Run("ffmpeg -hide_banner -y -f lavfi -i testsrc2=size=704x576:rate=25 -f lavfi -i "
          "sine=frequency=440:sample_rate=48000 -t 10 -vf noise=alls=12:allf=t " +
          encode + " " + Quote(clipPath)) != 0) {
    *error = "ffmpeg could not make " + clip;
    return {};
  }
  const uint64_t clipSize = FileSize(clipPath);
  if (!clipSize) {
    *error = "no clip";
    return {};
  }
  const uint64_t loops = (total + clipSize - 1) / clipSize;
  const std::string path = dir + "/loop" + std::to_string(total >> 20) + "m" + ext;
  if (Exists(path)) return path;
  const bool ps = kind == Container::ProgramStream || kind == Container::ProgramStreamH264;
  const std::string part = dir + "/loop.part" + ext;
  if (Run("ffmpeg -hide_banner -y -stream_loop " + std::to_string(loops - 1) + " -i " + Quote(clipPath) +
          " -map 0 -c copy " + (ps ? "-f vob " : "") + Quote(part)) != 0) {
    *error = "ffmpeg could not loop " + clip;
    return {};
  }
  if (kind == Container::ProgramStreamH264 ? !RecorderVideoId(part, path) : std::rename(part.c_str(), path.c_str()) != 0) {
    *error = "cannot write " + path;
    return {};
  }
  return path;
}

std::string JxmfFile(uint64_t total, std::string* error) {
  const std::string path = WorkDir() + "/jxmf" + std::to_string(total >> 20) + "m.jxmf";
  if (Exists(path)) return path;
  const std::vector<uint8_t> s = JxmfStream(64u << 20, 11, nullptr);
  FILE* f = std::fopen((path + ".part").c_str(), "wb");
  if (!f) {
    *error = "cannot write " + path;
    return {};
  }
  for (uint64_t n = 0; n < total; n += s.size()) std::fwrite(s.data(), 1, s.size(), f);
  if (std::fclose(f) != 0 || std::rename((path + ".part").c_str(), path.c_str()) != 0) {
    *error = "cannot write " + path;
    return {};
  }
  return path;
}

}  // namespace bench

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace bench {

ProcessRun RunProcess(const std::vector<std::string>& argv) {
  ProcessRun r;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage use {};
  if (wait4(pid, &status, 0, &use) != pid) return r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.maxRssKb = use.ru_maxrss;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (r.status == 127) r.status = -1;
  return r;
}

}  // namespace bench
