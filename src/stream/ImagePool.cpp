#include "stream/ImagePool.h"

#include <new>

#include "base/AutoLock.h"
#include "base/Platform.h"

namespace fsx {

namespace {

constexpr size_t kSmallAlign = 4096;
constexpr size_t kLargeFrom = size_t{4} << 20;
constexpr size_t kGrain = size_t{64} << 10;
constexpr int kSlots = 16;  // two a thread (a search piece and a copy) for eight threads

size_t AlignmentOf(size_t capacity) { return capacity >= kLargeFrom ? os::kLargePage : kSmallAlign; }

void Free(uint8_t* block, size_t capacity) { ::operator delete[](block, std::align_val_t{AlignmentOf(capacity)}); }

struct Kept {
  uint8_t* block = nullptr;
  size_t capacity = 0;
  uint64_t age = 0;  // when it was given back
};

struct Pool {
  Lock lock;
  Kept kept[kSlots];
  size_t bytes = 0;
  uint64_t clock = 0;
};

// Never destroyed: handles may be destroyed while the process ends.
Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

}  // namespace

uint8_t* ImagePool::Take(size_t n, size_t* capacity) {
  Pool& p = ThePool();
  {
    AutoLock hold(p.lock);
    Kept* best = nullptr;
    for (Kept& k : p.kept)
      if (k.block && k.capacity >= n && (!best || k.capacity < best->capacity)) best = &k;
    if (best) {
      uint8_t* block = best->block;
      *capacity = best->capacity;
      p.bytes -= best->capacity;
      *best = Kept{};
      return block;
    }
  }
  if (n > SIZE_MAX - os::kLargePage) return nullptr;
  const size_t grain = n >= kLargeFrom - kGrain ? os::kLargePage : kGrain;
  const size_t c = (n + grain - 1) / grain * grain;
  auto* block = static_cast<uint8_t*>(::operator new[](c, std::align_val_t{AlignmentOf(c)}, std::nothrow));
  if (!block) return nullptr;
  if (c >= kLargeFrom) os::AdviseLargePages(block, c);
  *capacity = c;
  return block;
}

void ImagePool::Give(uint8_t* block, size_t capacity) {
  if (!block) return;
  if (capacity > kKeep) {
    Free(block, capacity);
    return;
  }
  // The oldest kept blocks make room, freed once the lock is left.
  Kept out[kSlots];
  int outs = 0;
  Pool& p = ThePool();
  {
    AutoLock hold(p.lock);
    for (;;) {
      Kept* empty = nullptr;
      Kept* oldest = nullptr;
      for (Kept& k : p.kept) {
        if (!k.block)
          empty = &k;
        else if (!oldest || k.age < oldest->age)
          oldest = &k;
      }
      if (empty && p.bytes + capacity <= kKeep) {
        *empty = Kept{block, capacity, ++p.clock};
        p.bytes += capacity;
        break;
      }
      out[outs++] = *oldest;  // there is one: the slots are full or hold bytes
      p.bytes -= oldest->capacity;
      *oldest = Kept{};
    }
  }
  for (int i = 0; i < outs; ++i) Free(out[i].block, out[i].capacity);
}

void ImagePool::Clear() {
  Kept out[kSlots];
  Pool& p = ThePool();
  {
    AutoLock hold(p.lock);
    for (int i = 0; i < kSlots; ++i) {
      out[i] = p.kept[i];
      p.kept[i] = Kept{};
    }
    p.bytes = 0;
  }
  for (const Kept& k : out)
    if (k.block) Free(k.block, k.capacity);
}

}  // namespace fsx
