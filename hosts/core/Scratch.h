// A file for the library to parse by name, filled by the host; gone with
// this object. In memory where the system has such files, else in the
// temporary directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hosts {

class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // Empty when the file could not be made.
  const std::string& Name() const { return m_name; }

  // The file's bytes from now on.
  bool Fill(const uint8_t* bytes, size_t n);

 private:
  int m_fd = -1;
  bool m_remove = false;
  std::string m_name;
};

}  // namespace hosts
