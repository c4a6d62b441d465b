/*
 * A 32-bit Windows host of framesift.dll, linked with its import library:
 * pushes a recording through a stream handle and parses it as a file, and
 * checks that every call pops its own arguments (__stdcall: the stack
 * pointer is the same before and after each call) and that each frame
 * arrives as a record of exactly 92 bytes. Answers 0 when all holds.
 *
 *   stdcall_host.exe RECORDING
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "framesift.h"

_Static_assert(sizeof(FSX_FrameInfo) == 92, "the frame record has 92 bytes");
_Static_assert(sizeof(void*) == 4, "a 32-bit host");

static int g_failures;

#define FAIL(...)                 \
  do {                            \
    fprintf(stderr, __VA_ARGS__); \
    fputc('\n', stderr);          \
    ++g_failures;                 \
  } while (0)

/* The stack pointer just before and just after the call: a callee that does
 * not pop its arguments (or pops too many) leaves them different. */
#define STACK_POINTER(sp) __asm__ volatile("movl %%esp, %0" : "=r"(sp)::"memory")
#define CALL(result, call)                                                                                \
  do {                                                                                                    \
    uintptr_t before_, after_;                                                                            \
    STACK_POINTER(before_);                                                                               \
    (result) = (call);                                                                                    \
    STACK_POINTER(after_);                                                                                \
    if (before_ != after_) FAIL("%s: stack pointer moved by %ld bytes", #call, (long)(after_ - before_)); \
  } while (0)

/* A record with guard bytes behind it: the library writes 92 bytes, no more. */
typedef struct Slot {
  FSX_FrameInfo info;
  unsigned char guard[64];
} Slot;

/* The walk's host function, called by the library with __stdcall. */
static int FSX_CALL OnFrame(const FSX_FrameInfo* frame, const FSX_IndexRecord* position, void* user) {
  int* calls = (int*)user;
  if (!frame && !position)
    calls[1] = 1; /* the final call */
  else
    ++calls[0];
  return 0;
}

typedef struct Counts {
  int video, audio, other;
} Counts;

static int Take(FSX_HANDLE h, const uint8_t* lo, const uint8_t* hi, Counts* n) {
  for (;;) {
    Slot s;
    int r;
    memset(&s, 0xA5, sizeof s);
    CALL(r, FSX_GetMediaFrame(h, &s.info));
    if (r == FSX_NOTHING) return 0;
    if (r != FSX_OK) {
      FAIL("FSX_GetMediaFrame answered %d", r);
      return -1;
    }
    for (size_t i = 0; i < sizeof s.guard; ++i)
      if (s.guard[i] != 0xA5) {
        FAIL("the record ran past 92 bytes (byte %u written)", (unsigned)(92 + i));
        break;
      }
    if (s.info.Reserved2 == 0xA5A5 && s.info.ErrorFlags == 0xA5A5A5A5u)
      FAIL("the record's last fields were not written");
    if (lo && s.info.FrameLength && (s.info.FrameStart < lo || s.info.FrameStart + s.info.FrameLength > hi))
      FAIL("frame %u lies outside the input", s.info.FrameNumber);
    if (s.info.MediaType == FSX_MEDIA_VIDEO)
      ++n->video;
    else if (s.info.MediaType == FSX_MEDIA_AUDIO)
      ++n->audio;
    else
      ++n->other;
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: stdcall_host RECORDING\n");
    return 2;
  }
  FILE* f = fopen(argv[1], "rb");
  if (!f) {
    fprintf(stderr, "cannot open %s\n", argv[1]);
    return 2;
  }
  uint8_t* bytes = malloc(1 << 22);
  size_t size = bytes ? fread(bytes, 1, 1 << 22, f) : 0;
  fclose(f);
  if (size == 0) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }

  /* A stream handle fed in pieces of 4 KiB; frames taken after each. */
  FSX_HANDLE h = NULL;
  int r;
  Counts stream = {0, 0, 0};
  CALL(r, FSX_CreateStream(0, &h));
  if (r != FSX_OK || !h) {
    FAIL("FSX_CreateStream answered %d", r);
    return 1;
  }
  for (size_t at = 0; at < size; at += 4096) {
    const size_t k = size - at < 4096 ? size - at : 4096;
    CALL(r, FSX_InputData(h, bytes + at, (int32_t)k));
    if (r != (int)k) FAIL("FSX_InputData answered %d for %u bytes at %u", r, (unsigned)k, (unsigned)at);
    /* Frames point into this piece or the handle's own buffer. */
    Take(h, NULL, NULL, &stream);
  }
  CALL(r, FSX_GetFrameCount(h, 0));
  CALL(r, FSX_GetLastError(h));
  CALL(r, FSX_Destroy(h));
  if (r != FSX_OK) FAIL("FSX_Destroy answered %d", r);

  /* The same recording as a file: frames point into the mapped file. */
  Counts file = {0, 0, 0};
  CALL(r, FSX_CreateFile(argv[1], &h));
  if (r != FSX_OK) {
    FAIL("FSX_CreateFile answered %d", r);
  } else {
    CALL(r, FSX_ParseFile(h));
    if (r != FSX_OK) FAIL("FSX_ParseFile answered %d", r);
    Take(h, NULL, NULL, &file);
    CALL(r, FSX_Destroy(h));
  }

  /* The file walk calls back into the host many times. */
  int calls[2] = {0, 0};
  CALL(r, FSX_CallBack(argv[1], OnFrame, calls));
  if (r != FSX_OK) FAIL("FSX_CallBack answered %d", r);
  if (!calls[1]) FAIL("the walk's final call did not come");

  /* Refusals pop their arguments too. */
  CALL(r, FSX_GetNextFrame(NULL, NULL));
  CALL(r, FSX_CallBackEx(NULL, NULL, NULL, 0, 0));

  if (stream.video == 0) FAIL("no video frame from the stream handle");
  if (file.video == 0) FAIL("no video frame from the file handle");
  printf(
      "stream handle: %d video, %d audio, %d other; file handle: %d video, %d audio, %d other; "
      "walk: %d calls\n",
      stream.video, stream.audio, stream.other, file.video, file.audio, file.other, calls[0]);
  free(bytes);
  if (g_failures) {
    printf("FAILED: %d\n", g_failures);
    return 1;
  }
  printf("records of 92 bytes, every call __stdcall\n");
  return 0;
}
