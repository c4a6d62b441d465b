// framesift view where framesift-media is built without its web server.
#include "Cli.h"
#include "ViewOptions.h"

namespace view {

int RunView(const ViewOptions&) {
  throw cli::Failure(cli::kExitUsage,
                     "view: this build of framesift-media leaves it out (it needs Debian's libcpp-httplib-dev and "
                     "libswresample-dev)");
}

}  // namespace view
