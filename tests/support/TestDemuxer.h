// A demuxer of the test frame format (TestFrames.h), driven directly by the
// framework tests: it reaches every path of the base input loop without the
// real formats. It owns its stream buffer of capacity + 4 bytes; outside
// AddressSanitizer builds a guard zone behind it is checked instead.
#pragma once

#include <cstring>
#include <memory>

#include "demux/Demuxer.h"
#include "support/TestFrames.h"

#if defined(__SANITIZE_ADDRESS__)
#define FSXTEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FSXTEST_ASAN 1
#endif
#endif

namespace fsxtest {

struct TestFormatOptions {
  bool checkSum = true;       // a bad header sum refuses the header ...
  bool rejectBadSum = false;  // ... as a frame without payload, or (true) as no frame start
  bool cutAtMagic = false;    // the payload check cuts a frame at an embedded magic
  uint32_t lookAhead = 0;     // bytes after a frame to see before it completes
};

class TestBuffer {
 public:
#ifdef FSXTEST_ASAN
  static constexpr size_t kGuard = 0;
#else
  static constexpr size_t kGuard = 64;
#endif
  explicit TestBuffer(uint32_t capacity) : m_size(size_t{capacity} + 4), m_mem(new uint8_t[m_size + kGuard]) {
    std::memset(m_mem.get(), 0, m_size);
    std::memset(m_mem.get() + m_size, 0xCD, kGuard);
  }
  bool GuardIntact() const {
    for (size_t i = 0; i < kGuard; ++i)
      if (m_mem[m_size + i] != 0xCD) return false;
    return true;
  }

 protected:
  size_t m_size;
  std::unique_ptr<uint8_t[]> m_mem;
};

class TestDemuxer : public TestBuffer, public fsx::Demuxer {
 public:
  explicit TestDemuxer(uint32_t capacity, TestFormatOptions o = {})
      : TestBuffer(capacity), Demuxer(m_mem.get(), capacity), m_o(o) {}

  const uint8_t* Buffer() const { return m_buffer; }

  bool IsSync(uint32_t acc) const override { return acc == kTestSync; }
  uint32_t LookAhead() const override { return m_o.lookAhead; }

  fsx::Parse ParseHeader(const fsx::HeaderBytes& in, fsx::HeaderAnswer* out) override {
    if (in.available < 8) return fsx::Parse::NeedMore;
    const uint8_t* p = in.at;
    uint32_t len = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    uint8_t kind = p[4], extra = p[5], number = p[6];
    if (m_o.checkSum && p[7] != TestHeaderSum(p)) {
      if (m_o.rejectBadSum) return fsx::Parse::Reject;
      FSX_FrameInfo* f = AcquireFrame(false);
      if (!f) return fsx::Parse::NeedMore;
      f->MediaType = FSX_MEDIA_VIDEO;
      f->FrameNumber = number;
      f->FrameStart = p - 4;
      f->FrameLength = kTestHeader;
      out->header = 8;
      return fsx::Parse::Frame;
    }
    if (in.available < 8u + extra) return fsx::Parse::NeedMore;
    FSX_FrameInfo* f = AcquireFrame(kind == 4);
    if (!f) return fsx::Parse::NeedMore;
    switch (kind) {
      case 1:
      case 2:
      case 3:
        f->MediaType = FSX_MEDIA_VIDEO;
        f->SubType = kind - 1u;
        break;
      case 4: f->MediaType = FSX_MEDIA_AUDIO; break;
      default:
        f->MediaType = FSX_MEDIA_AUX;
        f->SubType = kind;
        break;
    }
    f->StreamType = 0x54;
    f->Codec = 5;
    f->FrameNumber = number;
    f->FrameRate = 25;
    f->ExtValue2 = extra;
    uint64_t length = uint64_t{kTestHeader} + extra + len;
    f->FrameStart = p - 4;
    f->FrameLength = length > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(length);
    f->Payload = p + 8 + extra;
    f->PayloadLength = len;
    out->header = 8u + extra;
    out->needed = len;
    return fsx::Parse::Frame;
  }

  bool AcceptPayload(const uint8_t* payload, uint32_t length, uint32_t* out, int) override {
    if (!m_o.cutAtMagic) return true;
    for (uint32_t i = 0; i + 4 <= length; ++i)
      if (std::memcmp(payload + i, kTestMagic, 4) == 0) {
        *out = i;
        return false;
      }
    return true;
  }

  // ExtValue1: what the look-ahead showed after the frame (1 the magic, 2
  // other bytes, 3 fewer than 4 bytes); ExtValue3: the payload's byte sum.
  int Verify(FSX_FrameInfo* f) override {
    if (m_o.lookAhead) {
      if (m_available < 4)
        f->ExtValue1 = 3;
      else
        f->ExtValue1 = std::memcmp(m_readPos, kTestMagic, 4) == 0 ? 1 : 2;
    }
    uint32_t s = 0;
    for (uint32_t i = 0; f->Payload && i < f->PayloadLength; ++i) s += f->Payload[i];
    f->ExtValue3 = s;
    return 0;
  }

  // Queues a record as a demuxer would, for the hand-out tests.
  void Add(const FSX_FrameInfo& info) {
    if (!AcquireFrame(info.MediaType == FSX_MEDIA_AUDIO)) return;
    *m_current = info;
    Queue();
  }

  uint32_t Allocated() { return VideoQueue().Allocated() + AudioQueue().Allocated(); }

 private:
  TestFormatOptions m_o;
};

}  // namespace fsxtest
