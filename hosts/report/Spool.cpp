/*
 * Collects text in memory, moves it to a temporary file at 256 KiB, and copies it out in the order
 * appended.
 */
#include "hosts/report/Spool.h"

#include <vector>

namespace hosts {

Spool::~Spool() {
  if (m_file) std::fclose(m_file);
}

void Spool::Append(const std::string& text) {
  m_memory += text;
  if (m_memory.size() < kMemory || m_noFile) return;
  if (!m_file) m_file = std::tmpfile();
  if (!m_file) {
    m_noFile = true;
    return;
  }
  const size_t n = std::fwrite(m_memory.data(), 1, m_memory.size(), m_file);
  if (n) m_inFile = true;
  // A short write drops just the n bytes stored; the rest stays in memory.
  m_memory.erase(0, n);
  if (!m_memory.empty()) m_noFile = true;  // the file is full: the rest stays here
}

void Spool::WriteTo(std::FILE* out) {
  if (m_file) {
    std::fflush(m_file);
    std::rewind(m_file);
    std::vector<char> piece(64 * 1024);
    size_t n;
    while ((n = std::fread(piece.data(), 1, piece.size(), m_file)) > 0) std::fwrite(piece.data(), 1, n, out);
    // Back to the end, so a later Append does not overwrite.
    std::fseek(m_file, 0, SEEK_END);
  }
  std::fwrite(m_memory.data(), 1, m_memory.size(), out);
}

}  // namespace hosts
