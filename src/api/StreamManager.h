// The one process-wide object behind the exports: a fixed table of 1000
// handle slots, each pairing a StreamObject (whose address is the handle)
// with its StreamContext. Operations turn a handle into counted references,
// so a handle destroyed on one thread never frees memory from under an
// operation running on another.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/Lock.h"
#include "framesift.h"

namespace fsx {

class StreamObject;
class StreamContext;

// The references one operation holds on a handle's objects; given back when
// it goes out of scope.
class HandleRef {
 public:
  HandleRef() = default;
  ~HandleRef() { Reset(); }
  HandleRef(const HandleRef&) = delete;
  HandleRef& operator=(const HandleRef&) = delete;
  void Reset();
  explicit operator bool() const { return so != nullptr; }
  StreamObject* so = nullptr;
  StreamContext* ctx = nullptr;
  bool IsFile() const;
};

class StreamManager {
 public:
  static constexpr int kSlots = 1000;

  // The manager, created on first use; null only when it cannot be built.
  static StreamManager* Instance();

  int CreateStream(uint32_t bufferSize, FSX_HANDLE* out);
  int CreateFile(const char* fileName, FSX_HANDLE* out);
  int Destroy(FSX_HANDLE handle);
  // 1 (stream handle), 0 (file handle) or -17; on success ref holds one
  // reference on each object.
  int Lookup(FSX_HANDLE handle, HandleRef* ref);
  // For operations on the StreamObject alone: 0 or -17; on success ref holds
  // one reference on the StreamObject and none on its context.
  int LookupObject(FSX_HANDLE handle, HandleRef* ref);
  void SetLastError(FSX_HANDLE handle, int32_t value);
  int GetLastError(FSX_HANDLE handle);

 private:
  StreamManager() = default;
  // Each slot on cache lines of its own (128 bytes: processors fetch lines
  // in pairs), so that calls on handles of different threads, which take
  // their slots' locks, never write to the same line.
  struct alignas(128) Slot {
    Lock lock;
    std::atomic<StreamObject*> object{nullptr};
    StreamContext* context = nullptr;
  };
  // Where to look first for a handle: the slot a handle was registered in,
  // by a hash of its value (0: none). Written only when a handle is
  // registered; a hint that no longer fits (another handle of the same hash,
  // a destroyed handle) only costs the scan of the table.
  static constexpr size_t kHints = 4096;
  static size_t HintOf(const void* handle);
  Slot* Find(FSX_HANDLE handle);
  // The references of one operation, taken under the slot's lock while the
  // slot still holds the handle.
  int Take(FSX_HANDLE handle, HandleRef* ref, bool withContext);
  int Register(StreamObject* so, StreamContext* ctx);
  Slot m_slots[kSlots];
  std::atomic<uint16_t> m_hints[kHints] = {};
};

}  // namespace fsx
