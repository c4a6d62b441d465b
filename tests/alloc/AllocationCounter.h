// The allocation counter of the allocation-failure tests: this binary
// replaces operator new (every form: plain and array, throwing and nothrow,
// aligned) so that, while armed, every allocation is counted and the one of
// a chosen number fails as when memory runs out (the throwing forms throw
// std::bad_alloc, the nothrow forms answer null). The library is linked in
// statically, so its allocations come here too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fsxalloc {

// Counts from now on; the allocation of number failAt (from 1) fails, and
// only that one; 0: none fails.
void Arm(uint64_t failAt);
// Stops counting; answers how many allocations were made while armed.
uint64_t Disarm();
// Whether the allocation chosen to fail was asked for since Arm.
bool Refused();
// The largest allocation made while armed.
size_t Largest();

// Stops counting for a while and goes on counting where it stopped.
void Pause();
void Resume();

// Pauses for a scope (the test's own allocations inside a call of the
// library, as in a callback).
class Paused {
 public:
  Paused() { Pause(); }
  ~Paused() { Resume(); }
  Paused(const Paused&) = delete;
  Paused& operator=(const Paused&) = delete;
};

// Arms for the scope of a call.
class Armed {
 public:
  explicit Armed(uint64_t failAt) { Arm(failAt); }
  ~Armed() { Disarm(); }
  Armed(const Armed&) = delete;
  Armed& operator=(const Armed&) = delete;
};

}  // namespace fsxalloc
