#include "api/StreamManager.h"

#include <cstdio>
#include <new>

#include "api/StreamContext.h"
#include "base/AutoLock.h"
#include "base/Result.h"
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

size_t StreamManager::HintOf(const void* handle) {
  // Objects are 64-byte aligned: the low bits carry nothing.
  const uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle)) >> 6;
  return static_cast<size_t>((v * 0x9E3779B97F4A7C15ull) >> 52) % kHints;
}

int StreamManager::Register(StreamObject* so, StreamContext* ctx) {
  for (Slot& slot : m_slots) {
    if (slot.object.load(std::memory_order_acquire)) continue;
    AutoLock hold(slot.lock);
    if (slot.object.load(std::memory_order_relaxed)) continue;
    slot.context = ctx;
    slot.object.store(so, std::memory_order_release);
    m_hints[HintOf(so)].store(static_cast<uint16_t>(&slot - m_slots + 1), std::memory_order_relaxed);
    return 0;
  }
  return -1;
}

StreamManager::Slot* StreamManager::Find(FSX_HANDLE handle) {
  // A handle is in one slot at most: the hinted slot, when it holds the
  // handle, is the one the scan would find. The read is optimistic, as the
  // scan's are; the caller confirms it under the slot's lock.
  const uint16_t hint = m_hints[HintOf(handle)].load(std::memory_order_relaxed);
  if (hint && m_slots[hint - 1].object.load(std::memory_order_acquire) == handle) return &m_slots[hint - 1];
  for (Slot& slot : m_slots)
    if (slot.object.load(std::memory_order_acquire) == handle) return &slot;
  return nullptr;
}

int StreamManager::CreateStream(uint32_t bufferSize, FSX_HANDLE* out) {
  if (!out) return Result::Arg;
  *out = nullptr;
  StreamObject* so = StreamObject::Create(bufferSize);
  if (!so) {
    if (bufferSize <= StreamObject::kMaxCapacity) std::fputs("create stream failed\n", stderr);
    return Result::Create;
  }
  auto* ctx = new (std::nothrow) StreamContext;
  if (ctx) ctx->index = new (std::nothrow) FileIndex;
  if (!ctx || !ctx->index) {
    delete ctx;
    delete so;
    return Result::Create;
  }
  so->AddRef();
  ctx->AddRef();
  if (Register(so, ctx) != 0) {  // every slot taken: nothing may leak
    ctx->Release();
    so->Release();
    return Result::Create;
  }
  *out = so;
  return Result::Ok;
}

int StreamManager::CreateFile(const char* fileName, FSX_HANDLE* out) {
  if (!out || !fileName) return Result::Arg;
  *out = nullptr;
  if (!os::FileExists(fileName)) return Result::Arg;
  StreamObject* so = StreamObject::Create(0);
  if (!so) return Result::Create;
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
    return Result::Create;
  }
  so->AddRef();
  ctx->AddRef();
  if (Register(so, ctx) != 0) {
    ctx->Release();
    so->Release();
    return Result::Create;
  }
  *out = so;
  return Result::Ok;
}

int StreamManager::Take(FSX_HANDLE handle, HandleRef* ref, bool withContext) {
  ref->Reset();  // never under a slot lock: giving references back may destroy
  if (!handle) return Result::Handle;
  for (;;) {
    Slot* slot = Find(handle);
    if (!slot) return Result::Handle;
    AutoLock hold(slot->lock);
    StreamObject* so = slot->object.load(std::memory_order_relaxed);
    if (so != handle) continue;  // the slot changed meanwhile: look again
    if (withContext) {
      slot->context->AddRef();
      ref->ctx = slot->context;
    }
    so->AddRef();
    ref->so = so;
    return slot->context->mode == 0 ? 1 : 0;
  }
}

int StreamManager::Lookup(FSX_HANDLE handle, HandleRef* ref) { return Take(handle, ref, true); }

int StreamManager::LookupObject(FSX_HANDLE handle, HandleRef* ref) {
  return Take(handle, ref, false) < 0 ? Result::Handle : Result::Ok;
}

int StreamManager::Destroy(FSX_HANDLE handle) {
  if (!handle) return Result::Handle;
  Slot* slot = Find(handle);
  if (!slot) return Result::Handle;
  StreamObject* so;
  StreamContext* ctx;
  {
    AutoLock hold(slot->lock);
    so = slot->object.load(std::memory_order_relaxed);
    if (so != handle) return Result::Handle;  // another thread removed it first
    ctx = slot->context;
    slot->context = nullptr;
    slot->object.store(nullptr, std::memory_order_release);
  }
  // The table's references go back outside the slot lock: the objects may
  // die here (joining an index build), or later when an operation in
  // flight on another thread gives its references back.
  ctx->Release();
  so->Release();
  return Result::Ok;
}

void StreamManager::SetLastError(FSX_HANDLE handle, int32_t value) {
  HandleRef ref;
  if (Lookup(handle, &ref) >= 0) ref.ctx->lastError = value;
}

int StreamManager::GetLastError(FSX_HANDLE handle) {
  HandleRef ref;
  if (Lookup(handle, &ref) < 0) return Result::Handle;
  return ref.ctx->lastError;
}

}  // namespace fsx
