#include "api/StreamManager.h"

#include <cstdio>
#include <new>

#include "api/StreamContext.h"
#include "base/AutoLock.h"
#include "index/FileIndex.h"
#include "stream/StreamObject.h"

namespace fsx {

namespace {
std::atomic<StreamManager*> g_manager{nullptr};
Lock& CreationLock() {
  static Lock lock;
  return lock;
}
// Created when the library is loaded, so the manager normally exists before
// the first call.
struct LoadTime {
  LoadTime() { StreamManager::Instance(); }
} g_loadTime;
}  // namespace

void HandleRef::Reset() {
  if (ctx) ctx->Release();
  if (so) so->Release();
  ctx = nullptr;
  so = nullptr;
}

bool HandleRef::IsFile() const { return ctx && ctx->mode == 1; }

StreamManager* StreamManager::Instance() {
  StreamManager* m = g_manager.load(std::memory_order_acquire);
  if (m) return m;
  AutoLock hold(CreationLock());
  m = g_manager.load(std::memory_order_relaxed);
  if (!m) {
    m = new (std::nothrow) StreamManager;
    g_manager.store(m, std::memory_order_release);
  }
  return m;
}

int StreamManager::Register(StreamObject* so, StreamContext* ctx) {
  for (Slot& slot : m_slots) {
    if (slot.object.load(std::memory_order_acquire)) continue;
    AutoLock hold(slot.lock);
    if (slot.object.load(std::memory_order_relaxed)) continue;
    slot.context = ctx;
    slot.object.store(so, std::memory_order_release);
    return 0;
  }
  return -1;
}

int StreamManager::CreateStream(uint32_t bufferSize, FSX_HANDLE* out) {
  if (!out) return -13;
  *out = nullptr;
  StreamObject* so = StreamObject::Create(bufferSize);
  if (!so) {
    if (bufferSize <= StreamObject::kMaxCapacity) std::fputs("create stream failed\n", stderr);
    return -18;
  }
  auto* ctx = new (std::nothrow) StreamContext;
  if (ctx) ctx->index = new (std::nothrow) FileIndex;
  if (!ctx || !ctx->index) {
    delete ctx;
    delete so;
    return -18;
  }
  so->AddRef();
  ctx->AddRef();
  if (Register(so, ctx) != 0) {  // every slot taken: nothing may leak
    ctx->Release();
    so->Release();
    return -18;
  }
  *out = so;
  return 0;
}

int StreamManager::CreateFile(const char* fileName, FSX_HANDLE* out) {
  if (!out || !fileName) return -13;
  *out = nullptr;
  if (!os::FileExists(fileName)) return -13;
  StreamObject* so = StreamObject::Create(0);
  if (!so) return -18;
  auto* ctx = new (std::nothrow) StreamContext;
  bool named = false;
  if (ctx) {
    ctx->mode = 1;
    try {
      ctx->fileName = fileName;
      named = true;
    } catch (...) {  // out of memory
    }
    ctx->file.Open(fileName);
    ctx->index = new (std::nothrow) FileIndex;
  }
  if (!ctx || !named || !ctx->index) {
    delete ctx;
    delete so;
    return -18;
  }
  so->AddRef();
  ctx->AddRef();
  if (Register(so, ctx) != 0) {
    ctx->Release();
    so->Release();
    return -18;
  }
  *out = so;
  return 0;
}

int StreamManager::Lookup(FSX_HANDLE handle, HandleRef* ref) {
  ref->Reset();  // never under a slot lock: giving references back may destroy
  if (!handle) return -17;
  for (Slot& slot : m_slots) {
    if (slot.object.load(std::memory_order_acquire) != handle) continue;
    AutoLock hold(slot.lock);
    StreamObject* so = slot.object.load(std::memory_order_relaxed);
    if (so != handle) continue;
    slot.context->AddRef();
    so->AddRef();
    ref->ctx = slot.context;
    ref->so = so;
    return slot.context->mode == 0 ? 1 : 0;
  }
  return -17;
}

int StreamManager::Destroy(FSX_HANDLE handle) {
  if (!handle) return -17;
  for (Slot& slot : m_slots) {
    if (slot.object.load(std::memory_order_acquire) != handle) continue;
    StreamObject* so;
    StreamContext* ctx;
    {
      AutoLock hold(slot.lock);
      so = slot.object.load(std::memory_order_relaxed);
      if (so != handle) return -17;  // another thread removed it first
      ctx = slot.context;
      slot.context = nullptr;
      slot.object.store(nullptr, std::memory_order_release);
    }
    // The table's references go back outside the slot lock: the objects may
    // die here (joining an index build), or later when an operation in
    // flight on another thread gives its references back.
    ctx->Release();
    so->Release();
    return 0;
  }
  return -17;
}

void StreamManager::SetLastError(FSX_HANDLE handle, int32_t value) {
  HandleRef ref;
  if (Lookup(handle, &ref) >= 0) ref.ctx->lastError = value;
}

int StreamManager::GetLastError(FSX_HANDLE handle) {
  HandleRef ref;
  if (Lookup(handle, &ref) < 0) return -17;
  return ref.ctx->lastError;
}

}  // namespace fsx
