// Whole demuxers on recorder streams pushed through the public interface in
// 64 KiB pieces, every frame taken, against a pass over the same bytes that
// does far less (a CRC, a memchr scan): how close the demuxer comes to the
// cost of touching the bytes once.
#include <libdeflate.h>

#include <array>
#include <memory>
#include <string>

#include "bench/Checks.h"
#include "bench/Inputs.h"
#include "bench/PeerLoops.h"
#include "bench/Rows.h"
#include "bench/Taken.h"

namespace bench {
namespace {

constexpr size_t kPiece = 64u << 10;

// One handle for every call, as a host keeps one per stream: each call
// resets it and pushes the stream from its start.
class Handle {
 public:
  Handle() { FSX_CreateStream(0, &m_h); }
  ~Handle() { FSX_Destroy(m_h); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  uint64_t Demux(const RecorderStream& s) {
    FSX_Reset(m_h, 1);
    return PushAndTake(m_h, s.bytes.data(), s.bytes.size(), kPiece).Digest();
  }

 private:
  FSX_HANDLE m_h = nullptr;
};

Job DemuxJob(std::shared_ptr<const RecorderStream> s) {
  Job job;
  job.bytes = s->bytes.size();
  job.sameResult = false;
  auto h = std::make_shared<Handle>();
  job.ours = [s, h] { return h->Demux(*s); };
  job.check = [s] { return CheckRecorderStream(*s, kPiece); };
  job.oursFrames = s->frames.size();
  job.note = std::to_string(s->bytes.size() >> 20) + " MB, " + std::to_string(s->frames.size()) + " frames written";
  return job;
}

size_t StreamSize(const Options& opt) { return opt.quick ? (16u << 20) : (64u << 20); }

}  // namespace

Comparison JxmfDemuxRow() {
  return {"JXMF demux + CRC checks, 64 KiB pieces", "libdeflate crc32", 0.9, [](const Options& opt) {
            auto s = std::make_shared<const RecorderStream>(JxmfStream(StreamSize(opt), 5, FrameSizes::Mixed));
            Job job = DemuxJob(s);
            job.peer = [s] { return uint64_t{libdeflate_crc32(0, s->bytes.data(), s->bytes.size())}; };
            return job;
          }};
}

Comparison StartCodeDemuxRow() {
  return {"start-code demux, 64 KiB pieces", "memchr start-code scan", 0.7, [](const Options& opt) {
            auto s = std::make_shared<const RecorderStream>(StartCodeStream(StreamSize(opt), 6, FrameSizes::Mixed));
            Job job = DemuxJob(s);
            auto table = std::make_shared<std::array<bool, 256>>();
            for (int b = 0xF0; b <= 0xFE; ++b) (*table)[b] = true;
            job.peer = [s, table] {
              uint64_t d = 0;
              const uint8_t* p = s->bytes.data();
              for (size_t at = 0, n = s->bytes.size(); at < n;) {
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
