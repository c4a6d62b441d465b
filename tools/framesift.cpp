// framesift: look inside recorder recordings.
#include <cstdio>
#include <cstring>

#include "framesift.h"

// argc is tested first, so argv[1] is read only when present; a missing command ends with status
// 2.
int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help")) {
    std::printf("usage: framesift <command> [options] FILE\n");
    return argc < 2 ? 2 : 0;
  }
  std::fprintf(stderr, "framesift: unknown command '%s'\n", argv[1]);
  return 2;
}
