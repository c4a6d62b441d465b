#include "base/RefObject.h"

#include "base/AutoLock.h"

namespace fsx {

int32_t RefObject::AddRef() {
  AutoLock hold(m_countLock);
  return ++m_count;
}

int32_t RefObject::Count() const {
  AutoLock hold(m_countLock);
  return m_count;
}

int32_t RefObject::Release() {
  int32_t now;
  {
    AutoLock hold(m_countLock);
    now = --m_count;
  }
  // Decided on the value read under the lock, so exactly one Release destroys.
  if (now > 0) return now;
  delete this;
  return 0;
}

}  // namespace fsx
