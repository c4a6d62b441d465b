// The commands framesift-media runs: remux, snapshot, sheet, check --decode
// and view. Each answers its exit status and throws Failure for errors that
// end it early.
#pragma once

#include <functional>
#include <string>

#include "hosts/commands/CheckCommand.h"
#include "hosts/commands/MediaOptions.h"
#include "hosts/commands/ViewOptions.h"

namespace media {

int RunRemux(const hosts::RemuxOptions& o);
// The remux itself: each note goes to note as it comes; answers the summary
// line (what went in and what was left out).
std::string Remux(const hosts::RemuxOptions& o, const std::function<void(const std::string&)>& note);
int RunSnapshot(const hosts::SnapshotOptions& o);
int RunSheet(const hosts::SheetOptions& o);
// check --decode (the options of check).
int RunCheckDecode(const hosts::CheckOptions& o);
// view: the web server of tools/view/, until Ctrl-C (where this build leaves
// it out, it says so).
int RunView(const hosts::ViewOptions& o);

}  // namespace media
