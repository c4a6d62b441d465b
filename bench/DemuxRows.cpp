// Whole demuxers on recorder streams pushed through the public interface in
// 64 KiB pieces, every frame taken, against a pass over the same bytes that
// does far less (a CRC, a memchr scan): how close the demuxer comes to the
// cost of touching the bytes once.
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "Inputs.h"
#include "PeerLoops.h"
#include "Rows.h"
#include "framesift.h"

namespace bench {
namespace {

constexpr size_t kPiece = 64u << 10;

struct Taken {
  uint64_t frames = 0, flagged = 0, digest = 0;
};

Taken Demux(const std::vector<uint8_t>& bytes) {
  Taken t;
  FSX_HANDLE h = nullptr;
  if (FSX_CreateStream(0, &h) != 0) return t;
  FSX_FrameInfo f;
  for (size_t at = 0; at < bytes.size(); at += kPiece) {
    const size_t n = std::min(kPiece, bytes.size() - at);
    FSX_InputData(h, bytes.data() + at, static_cast<int32_t>(n));
    while (FSX_GetMediaFrame(h, &f) == 0) {
      ++t.frames;
      t.flagged += f.ErrorFlags != 0;
      t.digest = t.digest * 31 + f.FrameLength;
    }
  }
  FSX_Destroy(h);
  return t;
}

Job DemuxJob(std::shared_ptr<std::vector<uint8_t>> s, uint64_t written) {
  Job job;
  job.bytes = s->size();
  job.sameResult = false;
  job.ours = [s] { return Demux(*s).digest; };
  const Taken t = Demux(*s);
  job.oursFrames = t.frames;
  // Frames still in the handle at the end of the bytes (the last one waits
  // for what follows it) are not taken: at most one.
  job.note = std::to_string(s->size() >> 20) + " MB, " + std::to_string(written) + " frames written, " +
             std::to_string(t.frames) + " taken, " + std::to_string(t.flagged) + " flagged";
  return job;
}

}  // namespace

Comparison JxmfDemuxRow() {
  return {"JXMF demux + CRC checks, 64 KiB pieces", "libdeflate crc32", 0.65, [](const Options& opt) {
            uint64_t written = 0;
            auto s = std::make_shared<std::vector<uint8_t>>(JxmfStream(opt.quick ? (16u << 20) : (64u << 20), 5, &written));
            Job job = DemuxJob(s, written);
            job.peer = [s] { return uint64_t{libdeflate_crc32(0, s->data(), s->size())}; };
            job.peerFrames = 0;
            return job;
          }};
}

Comparison StartCodeDemuxRow() {
  return {"start-code demux, 64 KiB pieces", "memchr start-code scan", 0.5, [](const Options& opt) {
            uint64_t written = 0;
            auto s = std::make_shared<std::vector<uint8_t>>(
                StartCodeStream(opt.quick ? (16u << 20) : (64u << 20), 6, &written));
            Job job = DemuxJob(s, written);
            auto table = std::make_shared<std::array<bool, 256>>();
            for (int b = 0xF0; b <= 0xFE; ++b) (*table)[b] = true;
            job.peer = [s, table] {
              uint64_t d = 0;
              const uint8_t* p = s->data();
              for (size_t at = 0, n = s->size(); at < n;) {
                const size_t k = MemchrFindStartCode(p + at, n - at, table->data());
                if (k == n - at) break;
                d = d * 1000003u + at + k;
                at += k + 4;
              }
              return d;
            };
            return job;
          }};
}

}  // namespace bench
