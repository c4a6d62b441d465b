// Runs a program of the exported calls that the input decides, on four
// handle slots, and checks every documented result. Input: a 16-bit
// little-endian program length, the program, then the stream bytes that
// the input calls push in pieces (and that file handles read from a
// temporary file). Each program byte is one call: the low four bits choose
// it, bits 4-5 the slot; calls that take an argument read the next byte.
//
// Every record handed out is checked to point inside valid memory: every
// byte of FrameStart/FrameLength and Payload/PayloadLength is read when the
// frame is taken, and again just before the call that ends its lifetime
// (the next input, parse, clear, reset or destroy on its handle). Pieces
// are exact-size heap copies freed as soon as the host may free them, so a
// record pointing into an old piece is caught.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framesift.h"
#include "fuzz/FuzzApi.h"

namespace {

using fuzzapi::Touch;
using fuzzapi::TouchFrame;

struct Slot {
  FSX_HANDLE handle = nullptr;
  bool file = false;
  int entries = -1;                  // index entries when built, -1 when not
  std::unique_ptr<uint8_t[]> piece;  // the last piece pushed (kept while its frames may live)
  std::vector<FSX_FrameInfo> taken;  // frames handed out and still valid
};

class Program {
 public:
  Program(const uint8_t* code, size_t codeSize, const uint8_t* data, size_t dataSize)
      : m_code(code), m_codeSize(codeSize), m_data(data), m_dataSize(dataSize) {}

  ~Program() {
    for (Slot& s : m_slots) Destroy(s);
    if (!m_fileName.empty()) unlink(m_fileName.c_str());
  }

  void Run() {
    while (m_pc < m_codeSize) {
      const uint8_t b = m_code[m_pc++];
      Step(b & 15, m_slots[(b >> 4) & 3]);
    }
  }

 private:
  uint8_t Arg() { return m_pc < m_codeSize ? m_code[m_pc++] : 0; }

  // Ends the lifetime of the slot's frames: they must still be readable up to now.
  static void Invalidate(Slot& s) {
    for (const FSX_FrameInfo& f : s.taken) TouchFrame(f);
    s.taken.clear();
  }

  void Forget(FSX_HANDLE h) {
    for (auto it = m_dead.begin(); it != m_dead.end();) it = *it == h ? m_dead.erase(it) : it + 1;
  }

  void Destroy(Slot& s) {
    if (!s.handle) return;
    Invalidate(s);
    Check(FSX_Destroy(s.handle) == 0);
    Check(FSX_Destroy(s.handle) == -17);
    m_dead.push_back(s.handle);
    s = Slot{};
  }

  void Keep(Slot& s, const FSX_FrameInfo& f) {
    if ((!f.FrameStart && f.FrameLength) || (!f.Payload && f.PayloadLength && f.ErrorFlags != FSX_ERR_NO_PAYLOAD))
      std::fprintf(stderr, "frame: type %u/%u stream %u start %p+%u payload %p+%u flags %#x\n", f.MediaType, f.SubType,
                   f.StreamType, static_cast<const void*>(f.FrameStart), f.FrameLength,
                   static_cast<const void*>(f.Payload), f.PayloadLength, f.ErrorFlags);
    TouchFrame(f);
    Check(f.MediaType <= 3);
    if (s.taken.size() < 64) s.taken.push_back(f);
  }

  const std::string& FileName() {
    if (m_fileName.empty()) {
      m_fileName = fuzzapi::WriteTempFile("api-sequence", m_data, m_dataSize);
      Check(!m_fileName.empty());
    }
    return m_fileName;
  }

  void Create(Slot& s, uint8_t a) {
    Destroy(s);
    static const uint32_t kSizes[] = {0, 1, 65535, 65536, 200000, 0x7FFFFFF0u, 0x7FFFFFF1u, 0xFFFFFFFFu};
    const uint32_t size = kSizes[a % 8];
    if (size == 0x7FFFFFF0u) return;  // valid, but two gigabytes
    FSX_HANDLE h = reinterpret_cast<FSX_HANDLE>(1);
    const int r = FSX_CreateStream(size, &h);
    if (size > 0x7FFFFFF0u) {
      Check(r == -18 && h == nullptr);
      return;
    }
    Check(r == 0 && h != nullptr);
    Forget(h);
    s.handle = h;
  }

  void Input(Slot& s, uint8_t a, uint8_t b) {
    if (!s.handle) return;
    if (a == 0xFF && b == 0xFF) {
      Check(FSX_InputData(s.handle, nullptr, 5) == -13);
      return;
    }
    if (a == 0xFF && b == 0xFE) {
      uint8_t byte = 0;
      Check(FSX_InputData(s.handle, &byte, -5) == 0);
      Check(FSX_InputData(s.handle, nullptr, 0) == 0);
      return;
    }
    size_t n = (size_t{a} << 8 | b) % 8192 + 1;
    if (a >= 0xF0) n = m_dataSize;  // the rest at once
    if (n > m_dataSize - m_at) n = m_dataSize - m_at;
    if (n == 0) return;  // nothing left to push
    Invalidate(s);
    s.piece.reset();
    s.piece.reset(new uint8_t[n]);
    std::memcpy(s.piece.get(), m_data + m_at, n);
    m_at += n;
    const int r = FSX_InputData(s.handle, s.piece.get(), static_cast<int32_t>(n));
    if (s.file) return;
    Check(r == static_cast<int>(n) || r == -20);
  }

  void Take(Slot& s, int kind, uint8_t a) {
    if (!s.handle) return;
    if (a == 0xFF) {
      const int r = kind == 0   ? FSX_GetMediaFrame(s.handle, nullptr)
                    : kind == 1 ? FSX_GetNextFrame(s.handle, nullptr)
                                : FSX_GetNextAudio(s.handle, nullptr);
      Check(r == (kind == 0 ? -1 : -13));
      if (kind != 0) Check(FSX_GetLastError(s.handle) == -13);
      return;
    }
    const int count = a % 8 == 7 ? 1 << 30 : a % 8;
    for (int i = 0; i < count; ++i) {
      FSX_FrameInfo f;
      const int r = kind == 0   ? FSX_GetMediaFrame(s.handle, &f)
                    : kind == 1 ? FSX_GetNextFrame(s.handle, &f)
                                : FSX_GetNextAudio(s.handle, &f);
      Check(r == 0 || r == 1);
      if (r == 1) break;
      if (kind == 1) Check(f.MediaType != 2);
      // The audio queue also holds the empty records of AVI audio chunks
      // too short to be frames (MediaType 3, FrameLength 0).
      if (kind == 2) Check(f.MediaType == 2 || (f.MediaType == 3 && f.FrameLength == 0));
      Keep(s, f);
      if (f.MediaType == 3 && f.SubType == 7) {
        uint8_t out[232 * 2];
        FSX_ParseIvsFrame(&f, out, a % 3 == 0 ? 92 : static_cast<int32_t>(sizeof out), a % 3);
      }
    }
  }

  // The counts name exactly the frames the takers then hand out.
  void Counts(Slot& s) {
    if (!s.handle) return;
    const int video = FSX_GetFrameCount(s.handle, 1);
    const int audio = FSX_GetFrameCount(s.handle, 2);
    Check(video >= 0 && audio >= 0);
    Check(FSX_GetFrameCount(s.handle, 0) == video);
    int v = 0, au = 0;
    FSX_FrameInfo f;
    while (FSX_GetNextFrame(s.handle, &f) == 0) {
      Keep(s, f);
      ++v;
    }
    while (FSX_GetNextAudio(s.handle, &f) == 0) {
      Keep(s, f);
      ++au;
    }
    Check(v == video && au == audio);
    Check(FSX_GetFrameCount(s.handle, 1) == 0 && FSX_GetFrameCount(s.handle, 2) == 0);
  }

  void Clear(Slot& s) {
    if (!s.handle) return;
    Invalidate(s);
    const int r = FSX_ClearBuffer(s.handle);
    s.piece.reset();
    Check(r == 0 || r == -16);
    if (r != 0 || s.file) return;
    Empty(s);
  }

  // Nothing waits and nothing is carried.
  void Empty(Slot& s) {
    FSX_FrameInfo f;
    Check(FSX_GetFrameCount(s.handle, 1) == 0 && FSX_GetFrameCount(s.handle, 2) == 0);
    Check(FSX_GetMediaFrame(s.handle, &f) == 1);
    uint8_t one;
    uint32_t n = 1;
    const int r = FSX_GetRemainData(s.handle, &one, &n);
    Check((r == 0 && n == 0) || r == -16);
  }

  void Reset(Slot& s, uint8_t a) {
    if (!s.handle) return;
    const int mode = a % 4;
    Invalidate(s);
    Check(FSX_Reset(s.handle, mode) == 0);
    if (mode == 1 || mode == 3) {
      s.piece.reset();
      Empty(s);
    }
  }

  void Remain(Slot& s, uint8_t a) {
    if (!s.handle) return;
    uint32_t n = 0;
    switch (a % 4) {
      case 0: {
        const int r = FSX_GetRemainData(s.handle, nullptr, nullptr);
        Check(r == -13 || r == -16);
        return;
      }
      case 1: {
        n = 77;
        const int r = FSX_GetRemainData(s.handle, nullptr, &n);
        Check((r == 0 && n == 0) || (r == -16 && n == 77));
        return;
      }
      default: {
        const uint32_t room = a % 4 == 2 ? a / 4 : 0x100000;
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[room ? room : 1]);
        n = room;
        const int r = FSX_GetRemainData(s.handle, buffer.get(), &n);
        if (r == -16) return;
        Check(r >= 0);
        Check(n <= room && n == (static_cast<uint32_t>(r) < room ? static_cast<uint32_t>(r) : room));
        Touch(buffer.get(), n);
      }
    }
  }

  void Dead(uint8_t a) {
    if (m_dead.empty()) return;
    FSX_HANDLE h = m_dead[a % m_dead.size()];
    FSX_FrameInfo f;
    FSX_IndexRecord rec;
    uint8_t byte = 0;
    uint32_t n = 1;
    Check(FSX_Destroy(h) == -17);
    Check(FSX_InputData(h, &byte, 1) == -17);
    Check(FSX_GetNextFrame(h, &f) == -17);
    Check(FSX_GetNextAudio(h, &f) == -17);
    Check(FSX_GetMediaFrame(h, &f) == -17);
    Check(FSX_ClearBuffer(h) == -17);
    Check(FSX_GetRemainData(h, &byte, &n) == -17);
    Check(FSX_GetLastError(h) == -17);
    Check(FSX_GetFrameCount(h, 1) == -17);
    Check(FSX_ParseFile(h) == -17);
    Check(FSX_CreateFileIndexEx(h, nullptr, 0) == -17);
    Check(FSX_WaitForCreateIndexComplete(h) == -17);
    Check(FSX_GetIndexByOffset(h, 0, &rec) == -17);
    const int e = FSX_EnableError(h, 1), r = FSX_Reset(h, 1);
    Check((e == 0 || e == -17) && (r == 0 || r == -17));
  }

  void Bogus(uint8_t a) {
    int local = 0;
    FSX_HANDLE h = a % 3 == 0   ? nullptr
                   : a % 3 == 1 ? reinterpret_cast<FSX_HANDLE>(uintptr_t{a} * 8 + 1)
                                : static_cast<FSX_HANDLE>(&local);
    FSX_FrameInfo f;
    Check(FSX_Destroy(h) == -17);
    Check(FSX_GetMediaFrame(h, &f) == -17);
    Check(FSX_GetFrameCount(h, 2) == -17);
    FSX_HANDLE out = reinterpret_cast<FSX_HANDLE>(1);
    Check(FSX_CreateStream(0, nullptr) == -13);
    Check(FSX_CreateFile(nullptr, &out) == -13);
    Check(FSX_CreateFile("/nonexistent/fsx-api-sequence", &out) == -13);
  }

  void OpenFile(Slot& s) {
    Destroy(s);
    FSX_HANDLE h = nullptr;
    Check(FSX_CreateFile(FileName().c_str(), &h) == 0 && h != nullptr);
    Forget(h);
    s.handle = h;
    s.file = true;
  }

  void Parse(Slot& s) {
    if (!s.handle) return;
    Invalidate(s);
    const int r = FSX_ParseFile(s.handle);
    if (!s.file) {
      Check(r == -14);
      return;
    }
    Check(r == 0 || r == -12 || r == -20);
    if (r == -12) Check(m_dataSize == 0);
  }

  void Index(Slot& s, uint8_t a) {
    if (!s.handle) return;
    static const FSX_Timeout kTimeouts[] = {{0, 0}, {-1, 0}, {0, 1}, {5, 0}};
    const FSX_Timeout* t = a % 5 == 4 ? nullptr : &kTimeouts[a % 5];
    const int mode = (a >> 3) & 1;
    FSX_IndexRecord rec;
    if (!s.file) {
      Check(FSX_CreateFileIndexEx(s.handle, t, mode) == -14);
      Check(FSX_WaitForCreateIndexComplete(s.handle) == -14);
      Check(FSX_GetIndexByOffset(s.handle, 0, &rec) == -14);
      return;
    }
    int r = FSX_CreateFileIndexEx(s.handle, t, mode);
    Check(r >= 0 || r == -12 || r == -15);
    if (r == -15 && (a & 0x80)) r = FSX_WaitForCreateIndexComplete(s.handle);
    if (r < 0) return;
    s.entries = r;
    for (int i = 0; i <= r && i < 4096; ++i) {
      std::memset(&rec, 0xAB, sizeof rec);
      const int g = FSX_GetIndexByOffset(s.handle, static_cast<uint32_t>(i), &rec);
      if (i < r) {
        Check(g == 0 && rec.offset < m_dataSize);
      } else if (r == 0 && g == -16) {
        // a build that found nothing leaves no index
      } else {
        Check(g == -13 && rec.offset == 0 && rec.length == 0);
      }
    }
    Check(FSX_GetIndexByOffset(s.handle, 0, nullptr) == -13);
  }

  void Step(int op, Slot& s) {
    switch (op) {
      case 0: return Create(s, Arg());
      case 1: {
        const uint8_t a = Arg();
        return Input(s, a, Arg());
      }
      case 2: return Take(s, 1, Arg());
      case 3: return Take(s, 2, Arg());
      case 4: return Take(s, 0, Arg());
      case 5: return Clear(s);
      case 6: return Reset(s, Arg());
      case 7:
        if (s.handle) Check(FSX_EnableError(s.handle, Arg() % 4) == 0);
        return;
      case 8: return Counts(s);
      case 9: return Remain(s, Arg());
      case 10:
        if (s.handle) FSX_GetLastError(s.handle);
        return;
      case 11: return Destroy(s);
      case 12: return Dead(Arg());
      case 13: return Bogus(Arg());
      case 14: return Arg() & 1 ? Parse(s) : OpenFile(s);
      case 15: return Index(s, Arg());
    }
  }

  const uint8_t* m_code;
  size_t m_codeSize, m_pc = 0;
  const uint8_t* m_data;
  size_t m_dataSize, m_at = 0;
  Slot m_slots[4];
  std::vector<FSX_HANDLE> m_dead;
  std::string m_fileName;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t codeSize = size_t{data[0]} | size_t{data[1]} << 8;
  data += 2;
  size -= 2;
  if (codeSize > size) codeSize = size;
  Program p(data, codeSize, data + codeSize, size - codeSize);
  p.Run();
  return 0;
}
