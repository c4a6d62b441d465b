// Reference-counted base of the objects behind a handle. A new object starts
// at count 0; its creator takes the first reference with AddRef. The Release
// that brings the count to 0 destroys the object.
//
// The count is one atomic word: every export on a handle takes and gives
// back a reference, so a lock per count would be two more lock operations
// per call. Objects begin on a cache line of their own, so that the counts of
// handles used on different threads never share a line.
#pragma once

#include <atomic>
#include <cstdint>

namespace fsx {

class alignas(64) RefObject {
 public:
  RefObject() = default;
  virtual ~RefObject() = default;
  RefObject(const RefObject&) = delete;
  RefObject& operator=(const RefObject&) = delete;

  int32_t AddRef();
  int32_t Release();  // the new count; 0 when the object was destroyed
  int32_t Count() const;

 private:
  std::atomic<int32_t> m_count{0};
};

}  // namespace fsx
