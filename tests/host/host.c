/* A host written in plain C against the installed library: it compiles
 * the header (with its record-size checks) and calls through the exports. */
#include <framesift.h>
#include <stdio.h>

/* Evaluates expr once and, on a mismatch, returns 1 from the calling function, so it fits only
   where an int is returned. The do-while makes it a single statement. */
#define CHECK(expr, want)                                             \
  do {                                                                \
    int got_ = (expr);                                                \
    if (got_ != (want)) {                                             \
      fprintf(stderr, "%s: %d, want %d\n", #expr, got_, (int)(want)); \
      return 1;                                                       \
    }                                                                 \
  } while (0)

int main(void) {
  static const uint8_t garbage[11] = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
  FSX_HANDLE h = NULL;
  FSX_FrameInfo frame;
  CHECK(FSX_CreateStream(0, &h), FSX_OK);
  /* Eleven equal bytes match no format, so no frame is queued for the next call. */
  CHECK(FSX_InputData(h, garbage, (int32_t)sizeof garbage), FSX_EUNKNOWN);
  CHECK(FSX_GetNextFrame(h, &frame), FSX_NOTHING);
  CHECK(FSX_GetMediaFrame(h, NULL), FSX_EREFUSED);
  /* The handle came from FSX_CreateStream, so parsing is refused and the code is kept for
     FSX_GetLastError. */
  CHECK(FSX_ParseFile(h), FSX_ENOTFILE);
  CHECK(FSX_GetLastError(h), FSX_ENOTFILE);
  CHECK(FSX_Destroy(h), FSX_OK);
  /* h still holds the old value; a destroyed handle must be reported. */
  CHECK(FSX_Destroy(h), FSX_EHANDLE);
  printf("host ok: FrameInfo %u bytes\n", (unsigned)sizeof(FSX_FrameInfo));
  return 0;
}
