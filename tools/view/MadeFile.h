// A file the view made for a request (a span to play or to download, a
// report), finished before it is served: on disk without a name, so that
// it can be sent with its length and in ranges, and gone with this object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace view {

class MadeFile {
 public:
  // fd: the file, read from its start; owned from now on.
  MadeFile(int fd, std::string type, std::string name);
  ~MadeFile();
  MadeFile(const MadeFile&) = delete;
  MadeFile& operator=(const MadeFile&) = delete;

  uint64_t Size() const { return m_size; }
  const std::string& Type() const { return m_type; }  // its media type
  const std::string& Name() const { return m_name; }  // the name a download is saved as
  // Reads up to n bytes at offset; the count read.
  size_t Read(uint64_t offset, char* to, size_t n) const;

  // A file path to write to (in the view's own temporary folder), and the
  // file written there, which loses its name.
  static std::string NewPath(const std::string& extension);
  static std::shared_ptr<MadeFile> Take(const std::string& path, std::string type, std::string name);
  // The same for bytes in memory.
  static std::shared_ptr<MadeFile> Of(const std::string& bytes, std::string type, std::string name);

 private:
  int m_fd;
  uint64_t m_size = 0;
  std::string m_type, m_name;
};

}  // namespace view
