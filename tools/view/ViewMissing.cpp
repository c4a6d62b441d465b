// framesift view where framesift-media is built without its web server.
#include "hosts/core/Failure.h"
#include "tools/media/Commands.h"

int media::RunView(const hosts::ViewOptions&) {
  throw hosts::Failure(hosts::kExitUsage,
                       "view: this build of framesift-media leaves it out (it needs Debian's libcpp-httplib-dev and "
                       "libswresample-dev)");
}
