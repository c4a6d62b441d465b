#include "api/StreamContext.h"

#include "index/FileIndex.h"

namespace fsx {

// The FileIndex is deleted directly; its destructor stops and joins its
// worker before anything it uses is freed.
StreamContext::~StreamContext() { delete index; }

}  // namespace fsx
