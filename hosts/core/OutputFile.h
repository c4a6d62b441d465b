// The files the tool writes (remux, snapshot, sheet, extract, plot): an
// existing file is never replaced unless the user says so (--force).
#pragma once

#include <string>

namespace hosts {

// Throws a usage Failure when a regular file exists at path and force is
// not given (a FIFO or a device is written to, not replaced).
void RefuseToReplace(const std::string& path, bool force);

}  // namespace hosts
