/*
 * Stops a command from overwriting a regular file unless forced; a failed check counts as no file,
 * without throwing.
 */
#include "hosts/core/OutputFile.h"

#include <filesystem>
#include <system_error>

#include "hosts/core/Failure.h"

namespace hosts {

void RefuseToReplace(const std::string& path, bool force) {
  std::error_code ec;
  if (!force && std::filesystem::is_regular_file(path, ec))
    throw Failure(kExitUsage, path + ": exists; give --force to replace it");
}

}  // namespace hosts
