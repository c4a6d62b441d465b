#include "base/RefObject.h"

namespace fsx {

int32_t RefObject::AddRef() { return m_count.fetch_add(1, std::memory_order_relaxed) + 1; }

int32_t RefObject::Count() const { return m_count.load(std::memory_order_acquire); }

int32_t RefObject::Release() {
  // The new count is this call's own: exactly one Release reaches 0, and it
  // sees every write the other holders made before they let go.
  const int32_t now = m_count.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (now > 0) return now;
  delete this;
  return 0;
}

}  // namespace fsx
