// Puts the file 'from' at the name 'to' while another handle may hold the
// file there open, as a recorder rotating its files does. On POSIX systems
// it is renamed over the name. Windows refuses to rename a file over one
// that is open (without POSIX rename semantics, as under Wine), but lets a
// file opened with share-delete be renamed itself: the old file is moved
// away first, then the new one takes its name.
#pragma once

#include <filesystem>
#include <string>

namespace fsxtest {

inline void ReplaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
  std::filesystem::rename(to, to + ".rotated");
#endif
  std::filesystem::rename(from, to);
}

}  // namespace fsxtest
