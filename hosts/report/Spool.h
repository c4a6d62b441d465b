// Text held back until it can be written out in its place: in memory up to
// a limit, then in a temporary file, so that a long list of problems costs
// no more memory than a short one.
#pragma once

#include <cstdio>
#include <string>

namespace hosts {

class Spool {
 public:
  Spool() = default;
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  void Append(const std::string& text);
  bool Empty() const { return m_memory.empty() && !m_inFile; }
  // Writes everything appended so far to out.
  void WriteTo(std::FILE* out);

 private:
  static constexpr size_t kMemory = 256 * 1024;
  std::string m_memory;
  std::FILE* m_file = nullptr;
  bool m_inFile = false;
  bool m_noFile = false;  // no temporary file could be had or written: memory from now on
};

}  // namespace hosts
