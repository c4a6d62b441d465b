// The commands framesift-media runs: remux, snapshot, sheet and check
// --decode. Each answers its exit status and throws Failure for errors that
// end it early.
#pragma once

#include <functional>
#include <string>

#include "hosts/commands/CheckCommand.h"
#include "hosts/commands/MediaOptions.h"

namespace media {

int RunRemux(const hosts::RemuxOptions& o);
// The remux itself: each note goes to note as it comes; answers the summary
// line (what went in and what was left out).
std::string Remux(const hosts::RemuxOptions& o, const std::function<void(const std::string&)>& note);
int RunSnapshot(const hosts::SnapshotOptions& o);
int RunSheet(const hosts::SheetOptions& o);
// check --decode (the options of check).
int RunCheckDecode(const hosts::CheckOptions& o);

}  // namespace media
