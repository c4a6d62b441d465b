/*
 * Replaces the global operator new and delete with forms built on malloc and free, so that a test
 * can count allocations and have a chosen one refused. Every form of new reaches Fails, which
 * numbers the request while armed; a refusal becomes std::bad_alloc in the throwing forms and null
 * in the nothrow ones. Arm resets the counters, which all threads share, and Disarm stops the
 * count and answers it.
 */
#include "alloc/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace fsxalloc {

namespace {

std::atomic<bool> g_armed{false};
std::atomic<uint64_t> g_count{0};
std::atomic<uint64_t> g_failAt{0};
std::atomic<bool> g_refused{false};
std::atomic<size_t> g_largest{0};

// Whether this allocation is the one to fail.
thread_local int t_paused = 0;  // a pause holds on its own thread only

bool Fails(size_t n) {
  if (!g_armed.load(std::memory_order_acquire) || t_paused) return false;
  // Numbers start at 1, so a failAt of 0 matches no request; the refused request is counted too.
  const uint64_t number = g_count.fetch_add(1) + 1;
  size_t seen = g_largest.load();
  // A failed exchange reloads seen, so the loop ends once another thread has stored a size at
  // least as large.
  while (n > seen && !g_largest.compare_exchange_weak(seen, n)) {
  }
  if (number != g_failAt.load()) return false;
  g_refused = true;
  return true;
}

// malloc(0) may answer null, which the callers would take for exhausted memory.
void* Take(size_t n) { return std::malloc(n ? n : 1); }
void* TakeAligned(size_t n, std::align_val_t a) {
  const size_t align = static_cast<size_t>(a);
  // Rounds the size up to a multiple of the alignment: 100 bytes at 64 become 128.
  return std::aligned_alloc(align, (n + align - 1) / align * align);
}

}  // namespace

void Arm(uint64_t failAt) {
  g_count = 0;
  g_largest = 0;
  g_refused = false;
  g_failAt = failAt;
  // Stored last: the release pairs with the acquire in Fails, so a thread that sees g_armed true
  // also sees the reset counters.
  g_armed.store(true, std::memory_order_release);
}

uint64_t Disarm() {
  g_armed.store(false, std::memory_order_release);
  return g_count.load();
}

void Pause() { ++t_paused; }
void Resume() { --t_paused; }

bool Refused() { return g_refused.load(); }
size_t Largest() { return g_largest.load(); }

}  // namespace fsxalloc

using fsxalloc::Fails;

void* operator new(size_t n) {
  void* p = Fails(n) ? nullptr : fsxalloc::Take(n);
  if (!p) throw std::bad_alloc();
  return p;
}
// Forwards without calling Fails itself, or one request would be counted twice.
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Fails(n) ? nullptr : fsxalloc::Take(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return operator new(n, std::nothrow); }
void* operator new(size_t n, std::align_val_t a) {
  void* p = Fails(n) ? nullptr : fsxalloc::TakeAligned(n, a);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Fails(n) ? nullptr : fsxalloc::TakeAligned(n, a);
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return operator new(n, a, std::nothrow);
}
// free takes back memory from both malloc and aligned_alloc, so the delete forms need not know
// which one gave it.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
