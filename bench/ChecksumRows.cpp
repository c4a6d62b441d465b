// CRC-32 and word sum of frame payloads.
#include <libdeflate.h>

#include <memory>

#include "base/CpuFeatures.h"
#include "bench/PeerLoops.h"
#include "bench/Rows.h"
#include "bench/Streams.h"
#include "formats/Checksums.h"

namespace bench {
namespace {

const uint8_t kMark[4] = {'J', 'X', 'M', 'F'};

uint64_t PayloadBytes(const FramedStream& s) {
  uint64_t n = 0;
  for (const Span& p : s.payloads) n += p.length;
  return n;
}

}  // namespace

Comparison Crc32Row() {
  // The 256-bit fold needs VPCLMULQDQ; without it both sides fold 128 bits
  // at a time.
  const double target = fsx::Cpu().vpclmul ? 1.3 : 1.0;
  return {"CRC-32 of 2-200 KB payloads", "libdeflate crc32", target, [](const Options& opt) {
            auto s = std::make_shared<FramedStream>(
                MakeFramedStream(opt.quick ? (2u << 20) : (4u << 20), kMark, 'f', 40, 1));
            Job job;
            job.bytes = PayloadBytes(*s);
            job.ours = [s] {
              uint64_t d = 0;
              for (const Span& p : s->payloads) d = d * 31 + fsx::Crc32(0, &s->bytes[p.offset], p.length);
              return d;
            };
            job.peer = [s] {
              uint64_t d = 0;
              for (const Span& p : s->payloads) d = d * 31 + libdeflate_crc32(0, &s->bytes[p.offset], p.length);
              return d;
            };
            return job;
          }};
}

Comparison WordSumRow() {
  // Payloads are summed right after the scan has read them: the set is sized
  // to stay in the core's cache.
  return {"word sum of 2-200 KB payloads (in cache)", "auto-vectorised loop", 1.6, [](const Options&) {
            auto s = std::make_shared<FramedStream>(MakeFramedStream(128u << 10, kMark, 'f', 40, 2));
            Job job;
            job.bytes = PayloadBytes(*s);
            job.ours = [s] {
              uint64_t d = 0;
              for (const Span& p : s->payloads) d = d * 31 + fsx::WordSum(&s->bytes[p.offset], p.length);
              return d;
            };
            job.peer = [s] {
              uint64_t d = 0;
              for (const Span& p : s->payloads) d = d * 31 + PlainWordSum(&s->bytes[p.offset], p.length);
              return d;
            };
            return job;
          }};
}

}  // namespace bench
