/* The C loop the Python package's frame loop is measured against: parse a
 * file (FSX_CreateFile, FSX_ParseFile) and take every frame with
 * FSX_GetMediaFrame, reading one byte of each payload. Prints the best of
 * ROUNDS rounds in nanoseconds per frame, the frame count, the sum of the
 * payloads' first bytes, the sum of the frame lengths, the key frames and
 * those of them with a width and a date (which the Python loops must give
 * too).
 * Usage: frame_loop FILE [ROUNDS] */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "framesift.h"

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: frame_loop FILE [ROUNDS]\n");
    return 2;
  }
  int rounds = argc > 2 ? atoi(argv[2]) : 5;
  double best = 1e30;
  unsigned long frames = 0, sum = 0, lengths = 0, keys = 0, sized = 0;
  for (int r = 0; r < rounds; ++r) {
    FSX_HANDLE h = NULL;
    if (FSX_CreateFile(argv[1], &h) != 0) return 3;
    double start = Now();
    if (FSX_ParseFile(h) != 0) return 3;
    FSX_FrameInfo f;
    frames = 0;
    lengths = keys = sized = 0;
    while (FSX_GetMediaFrame(h, &f) == 0) {
      ++frames;
      lengths += f.FrameLength;
      if (f.MediaType == FSX_MEDIA_VIDEO && f.SubType == 0) {
        ++keys;
        if (f.Width && f.Year) ++sized;
      }
      if (f.Payload && f.PayloadLength && f.ErrorFlags != FSX_ERR_NO_PAYLOAD) sum += f.Payload[0];
    }
    double t = Now() - start;
    if (t < best) best = t;
    FSX_Destroy(h);
  }
  printf("%.1f %lu %lu %lu %lu %lu\n", best * 1e9 / (double)(frames ? frames : 1), frames, sum / (unsigned long)rounds,
         lengths, keys, sized);
  return 0;
}
