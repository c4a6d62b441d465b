// Rows on files: program stream and AVI demux against libavformat's
// av_read_frame loop, the framesift tool against ffmpeg as whole processes,
// and the index build of a JXMF file against reading the file once.
extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "Inputs.h"
#include "Rows.h"
#include "framesift.h"

namespace bench {
namespace {

// The tool's piece size: what `framesift check` pushes at once.
constexpr size_t kPiece = 4u << 20;

struct Mapping {
  const uint8_t* p = nullptr;
  size_t n = 0;
  ~Mapping() {
    if (p) munmap(const_cast<uint8_t*>(p), n);
  }
};

std::shared_ptr<Mapping> Map(const std::string& path) {
  auto m = std::make_shared<Mapping>();
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return m;
  m->n = FileSize(path);
  void* p = mmap(nullptr, m->n, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
  close(fd);
  if (p != MAP_FAILED) m->p = static_cast<const uint8_t*>(p);
  return m;
}

uint64_t OurFrames(const Mapping& m, uint64_t* flagged) {
  FSX_HANDLE h = nullptr;
  if (FSX_CreateStream(0, &h) != 0) return 0;
  uint64_t frames = 0, bad = 0;
  FSX_FrameInfo f;
  for (size_t at = 0; at < m.n; at += kPiece) {
    FSX_InputData(h, m.p + at, static_cast<int32_t>(std::min(kPiece, m.n - at)));
    while (FSX_GetMediaFrame(h, &f) == 0) {
      ++frames;
      bad += f.ErrorFlags != 0;
    }
  }
  FSX_Destroy(h);
  if (flagged) *flagged = bad;
  return frames;
}

uint64_t PeerPackets(const std::string& path) {
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) != 0) return 0;
  uint64_t packets = 0;
  if (avformat_find_stream_info(ctx, nullptr) >= 0) {
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(ctx, pkt) >= 0) {
      ++packets;
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
  }
  avformat_close_input(&ctx);
  return packets;
}

uint64_t InputSize(const Options& opt) { return opt.quick ? (60ull << 20) : (300ull << 20); }

Job ErrorJob(const std::string& why) {
  Job job;
  job.note = why;
  return job;
}

Comparison ContainerRow(const char* name, Container kind, double target) {
  return {name, "libavformat av_read_frame", target, [kind](const Options& opt) {
            std::string error;
            const std::string path = ContainerFile(kind, InputSize(opt), &error);
            if (path.empty()) return ErrorJob(error);
            auto m = Map(path);
            if (!m->p) return ErrorJob("cannot map " + path);
            Job job;
            job.bytes = m->n;
            job.sameResult = false;
            job.ours = [m] { return OurFrames(*m, nullptr); };
            job.peer = [path] { return PeerPackets(path); };
            uint64_t flagged = 0;
            job.oursFrames = OurFrames(*m, &flagged);
            job.peerFrames = PeerPackets(path);
            job.note = path + ", " + std::to_string(m->n >> 20) + " MB, " + std::to_string(flagged) + " frames flagged";
            return job;
          }};
}

Comparison ProcessRow(const char* name, Container kind) {
  return {name, "ffmpeg -c copy -f null", 2.0, [kind](const Options& opt) {
            std::string error;
            const std::string path = ContainerFile(kind, InputSize(opt), &error);
            if (path.empty()) return ErrorJob(error);
            Job job;
            job.bytes = FileSize(path);
            job.sameResult = false;
            const std::vector<std::string> ours = {CliPath(), "check", "-q", path};
            const std::vector<std::string> peer = {"ffmpeg", "-v", "error", "-i", path, "-map", "0",
                                                   "-c", "copy", "-f", "null", "-"};
            job.ours = [ours] { return static_cast<uint64_t>(RunProcess(ours).status); };
            job.peer = [peer] { return static_cast<uint64_t>(RunProcess(peer).status); };
            const ProcessRun o = RunProcess(ours), p = RunProcess(peer);
            job.note = path + ": framesift check exit " + std::to_string(o.status) + ", peak RSS " +
                       std::to_string(o.maxRssKb / 1024) + " MB; ffmpeg exit " + std::to_string(p.status) +
                       ", peak RSS " + std::to_string(p.maxRssKb / 1024) + " MB";
            return job;
          }};
}

}  // namespace

Comparison PsDemuxRow() { return ContainerRow("PS demux (MPEG-2), frames taken", Container::ProgramStream, 4.0); }
Comparison PsH264DemuxRow() {
  return ContainerRow("PS demux (H.264), frames taken", Container::ProgramStreamH264, 4.0);
}
Comparison AviH264DemuxRow() { return ContainerRow("AVI H.264 demux, frames taken", Container::AviH264, 2.5); }
Comparison AviMpeg4DemuxRow() { return ContainerRow("AVI MPEG-4 demux, frames taken", Container::AviMpeg4, 1.5); }
Comparison PsCheckRow() { return ProcessRow("framesift check, PS H.264 file (process)", Container::ProgramStreamH264); }
Comparison AviCheckRow() { return ProcessRow("framesift check, AVI H.264 file (process)", Container::AviH264); }

Comparison IndexRow() {
  return {"index build, JXMF file", "read the file once", 0.8, [](const Options& opt) {
            std::string error;
            const std::string path = JxmfFile(opt.quick ? (256ull << 20) : (1024ull << 20), &error);
            if (path.empty()) return ErrorJob(error);
            Job job;
            job.bytes = FileSize(path);
            job.sameResult = false;
            job.ours = [path] {
              FSX_HANDLE h = nullptr;
              if (FSX_CreateFile(path.c_str(), &h) != 0) return uint64_t{0};
              const int n = FSX_CreateFileIndexEx(h, nullptr, 0);
              FSX_Destroy(h);
              return static_cast<uint64_t>(n);
            };
            job.peer = [path] {
              std::vector<uint8_t> buffer(1u << 20);
              const int fd = open(path.c_str(), O_RDONLY);
              uint64_t d = 0;
              for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) d += buffer[0] + static_cast<uint64_t>(n);
              close(fd);
              return d;
            };
            job.note = path + ", " + std::to_string(job.bytes >> 20) + " MB, " + std::to_string(job.ours()) +
                       " key-frame entries";
            return job;
          }};
}

}  // namespace bench
