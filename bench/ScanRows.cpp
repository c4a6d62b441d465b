// Sync-mark search over framed streams: every mark found, resuming right
// after each, as the demuxers search.
#include <array>
#include <memory>

#include "bench/PeerLoops.h"
#include "bench/Rows.h"
#include "bench/Streams.h"
#include "demux/SyncScan.h"

namespace bench {
namespace {

// Order matters as well as value: each step multiplies what came before, so finding positions 0
// then 90 gives 90, while 90 then 0 gives 90000270.
uint64_t Digest(uint64_t d, size_t position) { return d * 1000003u + position; }

}  // namespace

Comparison SyncScanRow() {
  return {"sync scan, JXMF stream", "memchr + memcmp", 2.5, [](const Options& opt) {
            // Static, so the peer lambda can use it without a capture after this maker has
            // returned; the stream itself lives on through the captured shared_ptr.
            static const uint8_t mark[4] = {'J', 'X', 'M', 'F'};
            // A zero audioLast leaves audio frames with the same mark as video, so one 32-bit
            // value finds them all.
            auto s =
                std::make_shared<FramedStream>(MakeFramedStream(opt.quick ? (2u << 20) : (4u << 20), mark, 0, 40, 3));
            Job job;
            job.bytes = s->bytes.size();
            job.ours = [s] {
              uint64_t d = 0;
              uint32_t acc = 0xFFFFFFFFu;
              const uint8_t* p = s->bytes.data();
              for (size_t at = 0, n = s->bytes.size(); at < n;) {
                // k counts the bytes up to and including the mark, and 0 means no more marks. A
                // mark at offset 0 gives k = 4, so at - 4 is its start.
                const size_t k = fsx::FindMagic32(p + at, n - at, 0x4A584D46u, &acc);
                if (!k) break;
                at += k;
                d = Digest(d, at - 4);
              }
              return d;
            };
            job.peer = [s] {
              uint64_t d = 0;
              const uint8_t* p = s->bytes.data();
              for (size_t at = 0, n = s->bytes.size(); at < n;) {
                const size_t k = MemchrFind(p + at, n - at, mark);
                // Here k is the offset of the mark's first byte, and the full remaining length
                // means none was found; hence at + k is digested and the step is k + 4.
                if (k == n - at) break;
                d = Digest(d, at + k);
                at += k + 4;
              }
              return d;
            };
            return job;
          }};
}

Comparison StartCodeScanRow() {
  return {"sync scan, start-code stream", "memchr + compare", 2.5, [](const Options& opt) {
            static const uint8_t mark[4] = {0, 0, 1, 0xF0};
            auto s = std::make_shared<FramedStream>(
                MakeFramedStream(opt.quick ? (2u << 20) : (4u << 20), mark, 0xF1, 16, 4));
            const fsx::ByteSet codes = fsx::ByteSet{}.Add(0xF0).Add(0xF1);
            // Filled from codes, so both sides accept the same last bytes.
            auto table = std::make_shared<std::array<bool, 256>>();
            for (int b = 0; b < 256; ++b) (*table)[b] = codes.Has(static_cast<uint8_t>(b));
            Job job;
            job.bytes = s->bytes.size();
            job.ours = [s, codes] {
              uint64_t d = 0;
              // All ones holds no zero byte, so the state cannot begin as part of a 00 00 01
              // prefix.
              uint32_t acc = 0xFFFFFFFFu;
              const uint8_t* p = s->bytes.data();
              for (size_t at = 0, n = s->bytes.size(); at < n;) {
                const size_t k = fsx::FindStartCode(p + at, n - at, codes, &acc);
                if (!k) break;
                at += k;
                d = Digest(d, at - 4);
              }
              return d;
            };
            job.peer = [s, table] {
              uint64_t d = 0;
              const uint8_t* p = s->bytes.data();
              for (size_t at = 0, n = s->bytes.size(); at < n;) {
                const size_t k = MemchrFindStartCode(p + at, n - at, table->data());
                if (k == n - at) break;
                d = Digest(d, at + k);
                at += k + 4;
              }
              return d;
            };
            return job;
          }};
}

}  // namespace bench
