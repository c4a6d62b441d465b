// framesift view where framesift-media is built without its web server.
#include "tools/view/ViewCommand.h"

#include "hosts/core/Failure.h"

namespace view {

int RunView(const hosts::ViewOptions&) {
  throw hosts::Failure(hosts::kExitUsage,
                       "view: this build of framesift-media leaves it out (it needs Debian's libcpp-httplib-dev and "
                       "libswresample-dev)");
}

}  // namespace view
