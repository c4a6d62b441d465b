// framesift view in framesift-media: the web server, until Ctrl-C.
#pragma once

#include "hosts/commands/ViewOptions.h"

namespace view {

// Serves the files of o until Ctrl-C; throws hosts::Failure where it cannot.
int RunView(const hosts::ViewOptions& o);

}  // namespace view
