// Rows on files: program stream and AVI demux against libavformat's
// av_read_frame loop, the framesift tool against ffmpeg as whole processes,
// and the index build of a JXMF file against reading the file once.
extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "bench/Checks.h"
#include "bench/Inputs.h"
#include "bench/Rows.h"
#include "bench/Taken.h"

namespace bench {
namespace {

// The tool's piece size: what `framesift check` pushes at once.
constexpr size_t kPiece = 4u << 20;

// Owns one read-only file mapping. A null p means nothing is mapped, so the destructor has nothing
// to release. A copy would unmap the same pages twice, so pass it by reference or through the
// shared_ptr.
struct Mapping {
  const uint8_t* p = nullptr;
  size_t n = 0;
  ~Mapping() {
    if (p) munmap(const_cast<uint8_t*>(p), n);
  }
};

// The returned pointer itself is not null; a failure shows as a null p, which the caller must
// test. An empty file ends there too, since mmap rejects length 0. When only mmap fails, n still
// holds the file size.
std::shared_ptr<Mapping> Map(const std::string& path) {
  auto m = std::make_shared<Mapping>();
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return m;
  m->n = FileSize(path);
  // MAP_POPULATE reads the pages in now, so that the first pass over the file does not pay for the
  // page faults. The mapping outlives the descriptor, which can be closed at once.
  void* p = mmap(nullptr, m->n, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
  close(fd);
  if (p != MAP_FAILED) m->p = static_cast<const uint8_t*>(p);
  return m;
}

// Opens a fresh handle per call, so each timed call starts without parser state from the last one
// and includes the cost of creating and destroying the handle. If no handle can be made, the
// answer is an empty Taken.
Taken OurFrames(const Mapping& m) {
  FSX_HANDLE h = nullptr;
  if (FSX_CreateStream(0, &h) != 0) return {};
  const Taken t = PushAndTake(h, m.p, m.n, kPiece);
  FSX_Destroy(h);
  return t;
}

// Counts the packets of all streams; opening and probing the file are part of the timed call. The
// answer is 0 when either fails. avformat_open_input frees the context itself on failure, so the
// early return has nothing to close.
uint64_t PeerPackets(const std::string& path) {
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) != 0) return 0;
  uint64_t packets = 0;
  if (avformat_find_stream_info(ctx, nullptr) >= 0) {
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(ctx, pkt) >= 0) {
      ++packets;
      // av_read_frame hands out a packet the caller must release; without this the data of each
      // packet would leak.
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
  }
  avformat_close_input(&ctx);
  return packets;
}

uint64_t InputSize(const Options& opt) { return opt.quick ? (60ull << 20) : (200ull << 20); }

// Leaves ours and peer empty, which is how Measure recognises a row that could not be prepared;
// the note then becomes the row's error text.
Job ErrorJob(const std::string& why) {
  Job job;
  job.note = why;
  return job;
}

// AVI chunks of H.264 and MJPEG are frames of their own; program-stream
// frames may be packs and MPEG-4 chunks may hold more than a picture, so
// those are compared as streams only.
bool FramesArePackets(Container kind) { return kind == Container::AviH264 || kind == Container::AviMjpeg; }

// The input file is made and mapped only when the row's make function runs, not when the table is
// built. Preparing the row also runs each side once, untimed, to get the frame counts behind the
// frames/s figures.
Comparison ContainerRow(const char* name, Container kind, double target) {
  return {name, "libavformat av_read_frame", target, [kind](const Options& opt) {
            std::string error;
            const std::string path = ContainerFile(kind, InputSize(opt), &error);
            if (path.empty()) return ErrorJob(error);
            auto m = Map(path);
            if (!m->p) return ErrorJob("cannot map " + path);
            Job job;
            job.bytes = m->n;
            // One side answers a digest of its frames and the other a packet count, so the two
            // values cannot be compared; the check below compares the streams instead.
            job.sameResult = false;
            // Capturing the shared_ptr keeps the file mapped for as long as the job's functions
            // exist.
            job.ours = [m] { return OurFrames(*m).Digest(); };
            job.peer = [path] { return PeerPackets(path); };
            job.check = [m, path, kind] {
              return CheckContainer(m->p, m->n, kPiece, ReadPeerStreams(path), FramesArePackets(kind));
            };
            job.oursFrames = OurFrames(*m).frames;
            job.peerFrames = PeerPackets(path);
            job.note = path + ", " + std::to_string(m->n >> 20) + " MB";
            return job;
          }};
}

// Times whole processes, so program start and file reading count on both sides. No mapping is held
// here; only the path goes to the two commands.
Comparison ProcessRow(const char* name, Container kind) {
  return {name, "ffmpeg -c copy -f null", 3.0, [kind](const Options& opt) {
            std::string error;
            const std::string path = ContainerFile(kind, InputSize(opt), &error);
            if (path.empty()) return ErrorJob(error);
            Job job;
            job.bytes = FileSize(path);
            job.sameResult = false;
            const std::vector<std::string> ours = {CliPath(), "check", "-q", path};
            const std::vector<std::string> peer = {"ffmpeg", "-v", "error", "-i", path,   "-map",
                                                   "0",      "-c", "copy",  "-f", "null", "-"};
            // The exit status is the digest: 0, the file is clean, for both.
            job.ours = [ours] { return static_cast<uint64_t>(RunProcess(ours).status); };
            // A program that could not run has status -1, which the cast turns into 2^64 - 1, so
            // it cannot pass for the 0 of a clean run.
            job.peer = [peer] { return static_cast<uint64_t>(RunProcess(peer).status); };
            // Both programs run here, while the row is prepared; the check captures the results
            // and only judges them.
            const ProcessRun o = RunProcess(ours), p = RunProcess(peer);
            job.check = [o, p] {
              if (o.status != 0)
                return Verdict::Wrong("framesift check exits " + std::to_string(o.status) + ", not clean");
              if (p.status != 0) return Verdict::Wrong("ffmpeg exits " + std::to_string(p.status));
              return Verdict::Ok(0);
            };
            // Each program's own peak, from a run of its own that must end
            // as the checked one did.
            const ProcessRun om = RunMeasured(ours), pm = RunMeasured(peer);
            // The division drops the remainder: 3000 KB is shown as 2 MB. A failed measurement
            // changes only the note and does not make the row invalid.
            auto peak = [](const ProcessRun& r) {
              return r.status == 0 ? std::to_string(r.maxRssKb / 1024) + " MB"
                                   : "not measured (exit " + std::to_string(r.status) + ")";
            };
            job.note = path + ": peak RSS of framesift check " + peak(om) + ", of ffmpeg " + peak(pm);
            return job;
          }};
}

}  // namespace

// The log level is global to libavutil, so setting it once here, before a row is made, covers the
// later libavformat calls.
std::vector<Comparison> ContainerRows() {
  av_log_set_level(AV_LOG_QUIET);  // the peer's warnings about the files it reads
  return {
      ContainerRow("PS demux, recorder layout H.264", Container::PsRecorderH264, 4.0),
      ContainerRow("PS demux, recorder layout MPEG-4", Container::PsRecorderMpeg4, 4.0),
      ContainerRow("PS demux, ffmpeg vob H.264", Container::PsFfmpegH264, 4.0),
      ContainerRow("PS demux, ffmpeg vob MPEG-4", Container::PsFfmpegMpeg4, 4.0),
      ContainerRow("PS demux, GStreamer mpegpsmux H.264", Container::PsGstH264, 4.0),
      ContainerRow("PS demux, GStreamer mpegpsmux MPEG-4", Container::PsGstMpeg4, 4.0),
      ContainerRow("AVI H.264 demux", Container::AviH264, 10.0),
      ContainerRow("AVI MPEG-4 demux", Container::AviMpeg4, 3.0),
      ContainerRow("AVI MJPEG demux", Container::AviMjpeg, 5.0),
      ProcessRow("framesift check, PS file (process)", Container::PsRecorderH264),
      ProcessRow("framesift check, AVI file (process)", Container::AviH264),
  };
}

// The peer only reads the file, so the target of 1.0 asks the index build to be as fast as one
// plain pass over the bytes.
Comparison IndexRow() {
  return {
      "index build, JXMF file", "read the file once", 1.0, [](const Options& opt) {
        std::string error;
        uint64_t keys = 0;
        const std::string path = JxmfFile(opt.quick ? (256ull << 20) : (1024ull << 20), &keys, &error);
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
        // The digest adds the length and first byte of each read, so it depends on the byte count
        // and on how the reads were split. A failed open gives 0, because the first read then
        // returns -1.
        job.peer = [path] {
          std::vector<uint8_t> buffer(1u << 20);
          const int fd = open(path.c_str(), O_RDONLY);
          uint64_t d = 0;
          for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) d += buffer[0] + static_cast<uint64_t>(n);
          close(fd);
          return d;
        };
        // Every key frame written is indexed (the file's frames all start below 4 GiB).
        job.check = [ours = job.ours, keys] {
          // This is a copy of job.ours; a reference to the local job would dangle once the maker
          // returns. A negative count becomes a huge number in the cast and so cannot match keys.
          const uint64_t n = ours();
          if (n != keys)
            return Verdict::Wrong(std::to_string(n) + " key-frame entries of the " + std::to_string(keys) + " written");
          return Verdict::Ok(n);
        };
        job.note = path + ", " + std::to_string(job.bytes >> 20) + " MB, " + std::to_string(keys) + " key frames";
        return job;
      }};
}

}  // namespace bench
