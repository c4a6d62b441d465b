/* The whole-file loop of a host, for bench/archive-scaling.sh: for each file
 * named, FSX_CreateFile, FSX_ParseFile, every frame taken with
 * FSX_GetMediaFrame (reading the first and last byte of each payload) and
 * FSX_Destroy. Prints one line per file as `framesift info` counts its
 * frames: "PATH: N frames (V video, A audio, X aux, D damaged)", or
 * "PATH: error R".
 * Usage: parse_files FILE... */
#include <stdio.h>

#include "framesift.h"

int main(int argc, char** argv) {
  unsigned long sum = 0;
  for (int i = 1; i < argc; ++i) {
    FSX_HANDLE h = NULL;
    int r = FSX_CreateFile(argv[i], &h);
    if (r == 0) r = FSX_ParseFile(h);
    if (r != 0) {
      printf("%s: error %d\n", argv[i], r);
      if (h) FSX_Destroy(h);
      continue;
    }
    unsigned long counts[4] = {0, 0, 0, 0}; /* by MediaType: damaged, video, audio, aux */
    FSX_FrameInfo f;
    while (FSX_GetMediaFrame(h, &f) == 0) {
      ++counts[f.MediaType < 4 ? f.MediaType : 0];
      if (f.Payload && f.PayloadLength && f.ErrorFlags != FSX_ERR_NO_PAYLOAD)
        sum += f.Payload[0] + f.Payload[f.PayloadLength - 1];
    }
    FSX_Destroy(h);
    printf("%s: %lu frames (%lu video, %lu audio, %lu aux, %lu damaged)\n", argv[i],
           counts[0] + counts[1] + counts[2] + counts[3], counts[1], counts[2], counts[3], counts[0]);
  }
  return sum == 1; /* the payload bytes are used */
}
