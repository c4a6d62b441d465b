/* What a host sees of the library, for tools/capture-behaviour.sh: for each
 * file named, the frames of every way of feeding it (stream handles of two
 * buffer sizes, the three error modes, six piece sizes, two hand-outs; the
 * whole-file parse), the file index in both modes, the file walk and the
 * IVS decoding of every IVS frame, through the public C interface only.
 *
 * One line per file and way: the count of frames, a hash of their records
 * (every field but the pointers, which are replaced by the hashes of the
 * frame's and the payload's bytes and where the payload lies in the frame)
 * and a hash of every call's answer. With --full, the records themselves,
 * to compare two captures line by line where their hashes differ.
 * Usage: capture-api [--full] FILE... */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "framesift.h"

static int g_full = 0;

typedef struct {
  unsigned long long h;
  unsigned long n;
} Hash;

static void HashBytes(Hash* s, const void* p, size_t n) {
  const unsigned char* b = (const unsigned char*)p;
  for (size_t i = 0; i < n; ++i) s->h = (s->h ^ b[i]) * 1099511628211ull;
}

static unsigned long long BytesHash(const uint8_t* p, size_t n) {
  Hash s = {1469598103934665603ull, 0};
  if (p) HashBytes(&s, p, n);
  return s.h;
}

static void HashLine(Hash* s, const char* line) {
  HashBytes(s, line, strlen(line));
  HashBytes(s, "\n", 1);
  ++s->n;
  if (g_full) printf("  %s\n", line);
}

static void HashInt(Hash* s, long long v) { HashBytes(s, &v, sizeof v); }

/* The IVS decoding of an IVS frame, in all three kinds. */
static void DescribeIvs(const FSX_FrameInfo* f, char* out, size_t room) {
  static FSX_IvsObjectInfo objects[64];
  static FSX_IvsObjectInfoEx objectsEx[64];
  FSX_IvsTableRef table;
  memset(objects, 0, sizeof objects);
  memset(objectsEx, 0x5A, sizeof objectsEx);
  memset(&table, 0, sizeof table);
  int k0 = FSX_ParseIvsFrame(f, objects, (int32_t)sizeof objects, 0);
  int k0small = FSX_ParseIvsFrame(f, objects, (int32_t)sizeof objects[0], 0);
  int k1 = FSX_ParseIvsFrame(f, &table, (int32_t)sizeof table, 1);
  int k1small = FSX_ParseIvsFrame(f, &table, 4, 1);
  int k2 = FSX_ParseIvsFrame(f, objectsEx, (int32_t)sizeof objectsEx, 2);
  unsigned long long th = table.entries ? BytesHash(table.entries, table.length) : 0;
  snprintf(out, room, " ivs %d %d %d %d %d %llx %llx %u %llx", k0, k0small, k1, k1small, k2,
           BytesHash((const uint8_t*)objects, sizeof objects), BytesHash((const uint8_t*)objectsEx, sizeof objectsEx),
           table.length, th);
}

static void HashFrame(Hash* s, const FSX_FrameInfo* f) {
  char line[1024];
  long long rel = -1;
  if (f->Payload && f->FrameStart && f->Payload >= f->FrameStart && f->Payload <= f->FrameStart + f->FrameLength)
    rel = (long long)(f->Payload - f->FrameStart);
  int n = snprintf(line, sizeof line,
                   "%u %u %u %u len %u %u num %u scan %u rate %u var %u %ux%u audio %u %u %u date %u-%u-%u %u:%u:%u "
                   "r1 %u ts %d ms %u r2 %u ext %u %u %u intra %u err %x start %s %llx payload %lld %s %llx",
                   f->MediaType, f->SubType, f->StreamType, f->Codec, f->FrameLength, f->PayloadLength, f->FrameNumber,
                   f->ScanMode, f->FrameRate, f->CodecVariant, f->Width, f->Height, f->SampleRate, f->BitsPerSample,
                   f->Channels, f->Year, f->Month, f->Day, f->Hour, f->Minute, f->Second, f->Reserved1, f->Timestamp,
                   f->Millisecond, f->Reserved2, f->ExtValue1, f->ExtValue2, f->ExtValue3, f->IntraFlag, f->ErrorFlags,
                   f->FrameStart ? "p" : "null", f->FrameStart ? BytesHash(f->FrameStart, f->FrameLength) : 0ull, rel,
                   f->Payload ? "p" : "null",
                   f->Payload && f->ErrorFlags != FSX_ERR_NO_PAYLOAD ? BytesHash(f->Payload, f->PayloadLength) : 0ull);
  if (f->MediaType == FSX_MEDIA_AUX && f->SubType == 7 && n > 0 && (size_t)n < sizeof line)
    DescribeIvs(f, line + n, sizeof line - (size_t)n);
  HashLine(s, line);
}

/* Takes every waiting frame: in arrival order (media), or the video queue
 * then the audio queue (queues). */
static void TakeFrames(FSX_HANDLE h, int queues, Hash* frames, Hash* calls) {
  FSX_FrameInfo f;
  HashInt(calls, FSX_GetFrameCount(h, 1));
  HashInt(calls, FSX_GetFrameCount(h, 2));
  if (!queues) {
    int r;
    while ((r = FSX_GetMediaFrame(h, &f)) == 0) HashFrame(frames, &f);
    HashInt(calls, r);
    return;
  }
  int r;
  while ((r = FSX_GetNextFrame(h, &f)) == 0) HashFrame(frames, &f);
  HashInt(calls, r);
  while ((r = FSX_GetNextAudio(h, &f)) == 0) HashFrame(frames, &f);
  HashInt(calls, r);
}

static void Report(const char* file, const char* way, const Hash* frames, const Hash* calls) {
  printf("%s\t%s\tframes %lu %016llx calls %016llx\n", file, way, frames->n, frames->h, calls->h);
}

/* Piece sizes: fixed, or 0 for a plan of varied sizes. */
static size_t PieceAt(size_t piece, unsigned* seed) {
  if (piece) return piece;
  *seed = *seed * 1103515245u + 12345u;
  return 1 + (*seed >> 8) % 70000;
}

static void Stream(const char* file, const uint8_t* data, size_t size, uint32_t buffer, int mode, size_t piece,
                   int queues) {
  char way[128];
  snprintf(way, sizeof way, "stream buffer %u mode %d piece %zu %s", buffer, mode, piece, queues ? "queues" : "media");
  if (g_full) printf("%s\t%s\n", file, way);
  Hash frames = {1469598103934665603ull, 0}, calls = {1469598103934665603ull, 0};
  FSX_HANDLE h = NULL;
  int r = FSX_CreateStream(buffer, &h);
  HashInt(&calls, r);
  if (r == 0) {
    HashInt(&calls, FSX_EnableError(h, mode));
    unsigned seed = (unsigned)size;
    /* The first piece is large enough for the format to be found in it. */
    size_t at = 0, first = size < 1024 ? size : 1024;
    while (at < size) {
      size_t n = at == 0 ? first : PieceAt(piece, &seed);
      if (n > size - at) n = size - at;
      HashInt(&calls, FSX_InputData(h, data + at, (int32_t)n));
      uint8_t carried[32];
      uint32_t length = sizeof carried;
      memset(carried, 0, sizeof carried);
      const int remain = FSX_GetRemainData(h, carried, &length);
      HashInt(&calls, remain);
      if (remain >= 0) {
        HashInt(&calls, length);
        HashBytes(&calls, carried, length);
      }
      TakeFrames(h, queues, &frames, &calls);
      at += n;
    }
    HashInt(&calls, FSX_GetLastError(h));
    HashInt(&calls, FSX_Destroy(h));
  }
  Report(file, way, &frames, &calls);
}

static void ParseFile(const char* file, int mode, int queues) {
  char way[64];
  snprintf(way, sizeof way, "file mode %d %s", mode, queues ? "queues" : "media");
  if (g_full) printf("%s\t%s\n", file, way);
  Hash frames = {1469598103934665603ull, 0}, calls = {1469598103934665603ull, 0};
  FSX_HANDLE h = NULL;
  int r = FSX_CreateFile(file, &h);
  HashInt(&calls, r);
  if (r == 0) {
    HashInt(&calls, FSX_EnableError(h, mode));
    HashInt(&calls, FSX_ParseFile(h));
    TakeFrames(h, queues, &frames, &calls);
    /* A second parse of the same file gives the same frames again. */
    HashInt(&calls, FSX_ParseFile(h));
    TakeFrames(h, queues, &frames, &calls);
    HashInt(&calls, FSX_GetLastError(h));
    HashInt(&calls, FSX_Destroy(h));
  }
  Report(file, way, &frames, &calls);
}

static void Index(const char* file, int mode) {
  char way[32];
  snprintf(way, sizeof way, "index mode %d", mode);
  if (g_full) printf("%s\t%s\n", file, way);
  Hash entries = {1469598103934665603ull, 0}, calls = {1469598103934665603ull, 0};
  FSX_HANDLE h = NULL;
  int r = FSX_CreateFile(file, &h);
  HashInt(&calls, r);
  if (r == 0) {
    int count = FSX_CreateFileIndexEx(h, NULL, mode);
    HashInt(&calls, count);
    HashInt(&calls, FSX_WaitForCreateIndexComplete(h));
    for (int i = 0; i <= count; ++i) {
      FSX_IndexRecord e = {0, 0, 0, 0, 0};
      r = FSX_GetIndexByOffset(h, (uint32_t)i, &e);
      char line[160];
      snprintf(line, sizeof line, "%d: %d offset %u number %u length %u rate %d date %x", i, r, e.offset, e.frameNumber,
               e.length, e.IFrameRate, e.dateTime);
      HashLine(&entries, line);
    }
    HashInt(&calls, FSX_GetLastError(h));
    HashInt(&calls, FSX_Destroy(h));
  }
  Report(file, way, &entries, &calls);
}

static int FSX_CALL OnWalk(const FSX_FrameInfo* f, const FSX_IndexRecord* p, void* user) {
  Hash* s = (Hash*)user;
  char line[64];
  if (p)
    snprintf(line, sizeof line, "at %u number %u length %u rate %d date %x", p->offset, p->frameNumber, p->length,
             p->IFrameRate, p->dateTime);
  else
    snprintf(line, sizeof line, "at none");
  HashLine(s, line);
  if (f)
    HashFrame(s, f);
  else
    HashLine(s, "no frame");
  return 0;
}

static void Walk(const char* file, uint32_t from) {
  char way[32];
  snprintf(way, sizeof way, "walk from %u", from);
  if (g_full) printf("%s\t%s\n", file, way);
  Hash calls = {1469598103934665603ull, 0}, steps = {1469598103934665603ull, 0};
  HashInt(&calls, FSX_CallBackEx(file, OnWalk, &steps, from, 0));
  Report(file, way, &steps, &calls);
}

int main(int argc, char** argv) {
  static const uint32_t kBuffers[] = {0, 65536};
  static const size_t kPieces[] = {1, 7, 1000, 65536, 1u << 21, 0};
  int i = 1;
  if (i < argc && strcmp(argv[i], "--full") == 0) {
    g_full = 1;
    ++i;
  }
  for (; i < argc; ++i) {
    const char* file = argv[i];
    FILE* in = fopen(file, "rb");
    if (!in) {
      printf("%s\tcannot be read\n", file);
      continue;
    }
    size_t cap = 1 << 20, size = 0;
    uint8_t* data = (uint8_t*)malloc(cap);
    size_t got;
    while (data && (got = fread(data + size, 1, cap - size, in)) > 0) {
      size += got;
      if (size == cap) data = (uint8_t*)realloc(data, cap *= 2);
    }
    fclose(in);
    if (!data) return 2;
    for (size_t b = 0; b < sizeof kBuffers / sizeof kBuffers[0]; ++b)
      for (int mode = 0; mode <= 2; ++mode)
        for (size_t p = 0; p < sizeof kPieces / sizeof kPieces[0]; ++p)
          Stream(file, data, size, kBuffers[b], mode, kPieces[p], 0);
    Stream(file, data, size, 0, 2, 7, 1);
    Stream(file, data, size, 0, 2, 65536, 1);
    Stream(file, data, size, 65536, 1, 1000, 1);
    for (int mode = 0; mode <= 2; ++mode) ParseFile(file, mode, 0);
    ParseFile(file, 2, 1);
    Index(file, 0);
    Index(file, 1);
    Walk(file, 0);
    Walk(file, 100);
    free(data);
  }
  return 0;
}
