#include "formats/IvsParser.h"

namespace fsx {

int IvsParser::Parse(const FSX_FrameInfo* frame, void*, int32_t, int32_t kind) {
  if (!frame || frame->MediaType != 3 || frame->SubType != 7) return -1;
  (void)kind;
  return 0;
}

}  // namespace fsx
