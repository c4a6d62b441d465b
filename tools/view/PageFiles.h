// The page's files (view/: HTML, CSS, JavaScript modules), built into
// framesift-media, so that nothing else on disk is ever served but the
// charting library where Debian puts it.
#pragma once

#include <cstddef>
#include <vector>

namespace view {

struct PageFile {
  const char* path;  // "/index.html", "/js/app.js", ...
  const char* type;  // its media type
  const unsigned char* bytes;
  size_t size;
};

const std::vector<PageFile>& PageFiles();

// Debian's node-d3, served as /d3.min.js.
inline constexpr const char* kD3Path = "/usr/share/nodejs/d3/dist/d3.min.js";

}  // namespace view
