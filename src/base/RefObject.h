// Reference-counted base of the objects behind a handle. A new object starts
// at count 0; its creator takes the first reference with AddRef. The Release
// that brings the count to 0 destroys the object.
#pragma once

#include <cstdint>

#include "base/Lock.h"

namespace fsx {

class RefObject {
 public:
  RefObject() = default;
  virtual ~RefObject() = default;
  RefObject(const RefObject&) = delete;
  RefObject& operator=(const RefObject&) = delete;

  int32_t AddRef();
  int32_t Release();  // the new count; 0 when the object was destroyed
  int32_t Count() const;

 private:
  int32_t m_count = 0;
  mutable Lock m_countLock;
};

}  // namespace fsx
