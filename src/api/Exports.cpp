// The 21 exported functions. Each fetches the StreamManager, finds the
// handle (taking references), runs the operation and records the result as
// the handle's last error where the interface says so. No exception leaves.
// Operations on the StreamObject alone take no reference on the handle's
// context: they would give it back at once.
#include "api/Export.h"

#include <climits>
#include <cstring>

#include "api/StreamContext.h"
#include "api/StreamManager.h"
#include "base/Result.h"
#include "base/Thread.h"
#include "formats/IvsParser.h"
#include "index/FileIndex.h"
#include "stream/FileWalk.h"
#include "stream/StreamObject.h"

using fsx::HandleRef;
using fsx::Result;
using fsx::StreamManager;

namespace {

// Runs body(manager), answering 'failure' when the manager is missing or
// anything throws.
template <typename Body>
int Guard(int failure, Body body) noexcept {
  // The manager is fetched inside the try, so a throw while it is being obtained also becomes the
  // failure code. Because Guard is noexcept, an exception that got past the handler would end the
  // process.
  try {
    StreamManager* m = StreamManager::Instance();
    if (!m) return failure;
    // The body's answer goes to the host unchanged. A lambda with several returns must deduce one
    // type, so the Result constants and the called methods' answers both have to be int.
    return body(*m);
  } catch (...) {
    return failure;
  }
}

// A null f means that no frame was waiting: the answer is 1 and *out keeps its old contents. The
// copy is shallow, so FrameStart and Payload in *out still point to bytes the caller does not own.
int CopyFrame(const FSX_FrameInfo* f, FSX_FrameInfo* out) {
  if (!f) return Result::Nothing;
  std::memcpy(out, f, sizeof *out);
  return Result::Ok;
}

}  // namespace

extern "C" {

FSX_API int FSX_CALL FSX_CreateStream(uint32_t bufferSize, FSX_HANDLE* outHandle) {
  // Failure is -18 here rather than the -17 of most exports, because there is no handle yet that
  // could be unknown.
  return Guard(Result::Create, [&](StreamManager& m) { return m.CreateStream(bufferSize, outHandle); });
}

FSX_API int FSX_CALL FSX_CreateFile(const char* fileName, FSX_HANDLE* outHandle) {
  return Guard(Result::Create, [&](StreamManager& m) { return m.CreateFile(fileName, outHandle); });
}

FSX_API int FSX_CALL FSX_Destroy(FSX_HANDLE handle) {
  return Guard(Result::Handle, [&](StreamManager& m) { return m.Destroy(handle); });
}

FSX_API int FSX_CALL FSX_InputData(FSX_HANDLE handle, const uint8_t* data, int32_t length) {
  // This comes before the lookup, so a push of 0 bytes answers 0 even for a handle that is not in
  // the table.
  if (length <= 0) return Result::Ok;
  return Guard(Result::Handle, [&](StreamManager& m) {
    // The reference is local to the body, so it is held until Input has returned, even if another
    // thread destroys the handle meanwhile.
    HandleRef ref;
    if (m.LookupObject(handle, &ref) < 0) return Result::Handle;
    return ref.so->Input(data, length);
  });
}

static int NextFrame(FSX_HANDLE handle, FSX_FrameInfo* out, int kind) {
  return Guard(Result::Handle, [&](StreamManager& m) {
    HandleRef ref;
    if (m.LookupObject(handle, &ref) < 0) return Result::Handle;
    // The handle is tested first, so an unknown handle with a null out answers -17, not -13.
    if (!out) {
      // LookupObject leaves no context reference to write through, so the error is recorded by
      // handle through the manager. Code that needs ref.ctx must call Lookup instead.
      m.SetLastError(handle, Result::Arg);
      return Result::Arg;
    }
    return CopyFrame(kind == 2 ? ref.so->NextAudio() : ref.so->NextVideo(), out);
  });
}

FSX_API int FSX_CALL FSX_GetNextFrame(FSX_HANDLE handle, FSX_FrameInfo* out) { return NextFrame(handle, out, 1); }
FSX_API int FSX_CALL FSX_GetNextAudio(FSX_HANDLE handle, FSX_FrameInfo* out) { return NextFrame(handle, out, 2); }

FSX_API int FSX_CALL FSX_GetMediaFrame(FSX_HANDLE handle, FSX_FrameInfo* out) {
  // Unlike NextFrame, this records no last error.
  if (!out) return Result::Refused;
  return Guard(Result::Handle, [&](StreamManager& m) {
    HandleRef ref;
    if (m.LookupObject(handle, &ref) < 0) return Result::Handle;
    return CopyFrame(ref.so->NextAny(), out);
  });
}

FSX_API int FSX_CALL FSX_ClearBuffer(FSX_HANDLE handle) {
  return Guard(Result::Handle, [&](StreamManager& m) {
    HandleRef ref;
    if (m.LookupObject(handle, &ref) < 0) return Result::Handle;
    return ref.so->ClearBuffer();
  });
}

FSX_API int FSX_CALL FSX_GetRemainData(FSX_HANDLE handle, uint8_t* buffer, uint32_t* inOutLength) {
  return Guard(Result::Handle, [&](StreamManager& m) {
    HandleRef ref;
    if (m.LookupObject(handle, &ref) < 0) return Result::Handle;
    return ref.so->RemainData(buffer, inOutLength);
  });
}

FSX_API int FSX_CALL FSX_GetLastError(FSX_HANDLE handle) {
  return Guard(Result::Handle, [&](StreamManager& m) { return m.GetLastError(handle); });
}

FSX_API int FSX_CALL FSX_CreateFileIndexEx(FSX_HANDLE handle, const FSX_Timeout* timeout, int32_t indexMode) {
  return Guard(Result::Handle, [&](StreamManager& m) {
    HandleRef ref;
    if (m.Lookup(handle, &ref) < 0) return Result::Handle;
    int r;
    if (!ref.IsFile()) {
      r = Result::NotFile;
    } else if (!ref.ctx->index->Open(ref.ctx->fileName.c_str(), indexMode)) {
      r = Result::Map;
    } else {
      // A null timeout must reach TimeoutMs as a null pointer, which means waiting without limit.
      // The zeros only fill the array in that case; passing them on would ask for a time-out of
      // zero instead.
      const int32_t pair[2] = {timeout ? timeout->seconds : 0, timeout ? timeout->microseconds : 0};
      r = ref.ctx->index->WaitTimed(fsx::Thread::TimeoutMs(timeout ? pair : nullptr));
      // Only a finished build is turned into a count; a time-out keeps its negative code.
      if (r == Result::Ok) r = static_cast<int>(ref.ctx->index->EntryCount());
    }
    // A count is a success, so it is not stored as an error: for 250 entries the host receives 250
    // and the last error becomes 0.
    ref.ctx->lastError = r >= 0 ? Result::Ok : r;
    return r;
  });
}

FSX_API int FSX_CALL FSX_WaitForCreateIndexComplete(FSX_HANDLE handle) {
  return Guard(Result::Handle, [&](StreamManager& m) {
    HandleRef ref;
    if (m.Lookup(handle, &ref) < 0) return Result::Handle;
    int r;
    if (!ref.IsFile()) {
      r = Result::NotFile;
    } else {
      r = ref.ctx->index->Wait();
      if (r == Result::Ok) r = static_cast<int>(ref.ctx->index->EntryCount());
    }
    ref.ctx->lastError = r >= 0 ? Result::Ok : r;
    return r;
  });
}

FSX_API int FSX_CALL FSX_ParseFile(FSX_HANDLE handle) {
  return Guard(Result::Handle, [&](StreamManager& m) {
    HandleRef ref;
    if (m.Lookup(handle, &ref) < 0) return Result::Handle;
    // A stream handle is turned away before its fileName is used. The result is stored as it is,
    // since a parse answers 0 or a negative code and never a count.
    int r = ref.IsFile() ? ref.so->ParseFile(ref.ctx->fileName.c_str()) : Result::NotFile;
    ref.ctx->lastError = r;
    return r;
  });
}

FSX_API int FSX_CALL FSX_GetIndexByOffset(FSX_HANDLE handle, uint32_t position, FSX_IndexRecord* out) {
  return Guard(Result::Handle, [&](StreamManager& m) {
    HandleRef ref;
    if (m.Lookup(handle, &ref) < 0) return Result::Handle;
    int r;
    // The order of these tests decides the answer when several apply: a null out on a stream
    // handle gives -13, not -14.
    if (!out) {
      r = Result::Arg;
    } else if (!ref.IsFile()) {
      r = Result::NotFile;
    } else if (!ref.ctx->index->IsReady()) {
      r = Result::NotReady;
    } else {
      fsx::IndexEntry e{};
      r = ref.ctx->index->GetEntry(position, &e);
      // Clearing the entry again makes *out all zeros when the position is out of range, whatever
      // GetEntry left in it. With -14 or -16 this branch is not reached and *out stays untouched.
      if (r != Result::Ok) e = fsx::IndexEntry{};
      out->offset = e.offset;
      out->frameNumber = e.frameNumber;
      out->length = e.length;
      out->IFrameRate = e.IFrameRate;
      out->dateTime = e.dateTime;
    }
    ref.ctx->lastError = r;
    return r;
  });
}

FSX_API int FSX_CALL FSX_ParseIvsFrame(const FSX_FrameInfo* frame, void* out, int32_t outSize, int32_t kind) {
  try {
    // No handle or manager is involved; the parser works from the frame record alone, so its
    // pointers must still be valid.
    return fsx::IvsParser::Parse(frame, out, outSize, kind);
  } catch (...) {
    return Result::Refused;
  }
}

FSX_API int FSX_CALL FSX_EnableError(FSX_HANDLE handle, int32_t mode) {
  return Guard(Result::Handle, [&](StreamManager& m) {
    HandleRef ref;
    if (m.Lookup(handle, &ref) < 0) return Result::Handle;
    ref.so->SetErrorMode(mode);
    ref.ctx->lastError = Result::Ok;
    return Result::Ok;
  });
}

FSX_API int FSX_CALL FSX_GetFrameCount(FSX_HANDLE handle, int32_t kind) {
  return Guard(Result::Handle, [&](StreamManager& m) {
    HandleRef ref;
    if (m.LookupObject(handle, &ref) < 0) return Result::Handle;
    return ref.so->FrameCount(kind);
  });
}

FSX_API int FSX_CALL FSX_Reset(FSX_HANDLE handle, int32_t mode) {
  return Guard(Result::Handle, [&](StreamManager& m) {
    HandleRef ref;
    if (m.Lookup(handle, &ref) < 0) return Result::Handle;
    ref.so->Reset(mode);
    ref.ctx->lastError = Result::Ok;
    return Result::Ok;
  });
}

FSX_API int FSX_CALL FSX_CallBackAndAES(const char* fileName, FSX_FrameCallback callback, void* userData,
                                        uint32_t offsetLow, int32_t offsetHigh, const void* key) {
  // The walk needs no handle, but like every export it answers its failure
  // code when the manager cannot exist.
  return Guard(Result::Refused, [&](StreamManager&) {
    // The high half is made unsigned before it is widened, so the two halves join without stray
    // sign bits. High 1 and low 16 give 4294967312; high -1 and low 0xFFFFFFFF give -1, which the
    // walk refuses as a negative offset.
    const uint64_t high = uint64_t{static_cast<uint32_t>(offsetHigh)} << 32;
    return fsx::FileWalk::Walk(fileName, callback, userData, static_cast<int64_t>(high | offsetLow), key);
  });
}

FSX_API int FSX_CALL FSX_CallBackEx(const char* fileName, FSX_FrameCallback callback, void* userData,
                                    uint32_t offsetLow, int32_t offsetHigh) {
  return FSX_CallBackAndAES(fileName, callback, userData, offsetLow, offsetHigh, nullptr);
}

FSX_API int FSX_CALL FSX_CallBack(const char* fileName, FSX_FrameCallback callback, void* userData) {
  // Both halves are 0, so the walk starts at the beginning of the file.
  return FSX_CallBackAndAES(fileName, callback, userData, 0, 0, nullptr);
}

}  // extern "C"
