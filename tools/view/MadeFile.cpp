/*
 * Keeps finished files on disk for as long as an object refers to them. A maker either writes to a
 * path from NewPath and hands it to Take, or gives its bytes to Of, which does both. Take opens
 * the file and removes its name, so the descriptor alone keeps the data until the destructor
 * closes it.
 */
#include "tools/view/MadeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>

namespace view {

namespace {

// The view's temporary folder, removed at exit.
const std::string& Folder() {
  // Made once, at the first call, and removed when the program exits. A failure is not retried:
  // the path stays empty and later calls throw as well.
  static const struct Made {
    std::string path;
    Made() {
      std::error_code ec;
      const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
      std::string pattern = (ec ? std::string("/tmp") : base.string()) + "/framesift-view-XXXXXX";
      if (mkdtemp(pattern.data())) path = pattern;
    }
    ~Made() {
      std::error_code ec;
      if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
  } folder;
  if (folder.path.empty()) throw std::runtime_error("no temporary folder for the view's files");
  return folder.path;
}

}  // namespace

MadeFile::MadeFile(int fd, std::string type, std::string name)
    : m_fd(fd), m_type(std::move(type)), m_name(std::move(name)) {
  struct stat st {};
  // The size is taken once, so the file has to be complete by now; if fstat fails it stays 0.
  if (fstat(m_fd, &st) == 0) m_size = static_cast<uint64_t>(st.st_size);
}

MadeFile::~MadeFile() {
  if (m_fd >= 0) close(m_fd);
}

size_t MadeFile::Read(uint64_t offset, char* to, size_t n) const {
  size_t done = 0;
  while (done < n) {
    // pread leaves the file position alone, so reads of several ranges do not disturb each other.
    const ssize_t r = pread(m_fd, to + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

std::string MadeFile::NewPath(const std::string& extension) {
  // Atomic, so that threads asking at the same time get different names.
  static std::atomic<uint64_t> serial{0};
  return Folder() + "/made-" + std::to_string(++serial) + extension;
}

std::shared_ptr<MadeFile> MadeFile::Take(const std::string& path, std::string type, std::string name) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(std::string("cannot read back a file made: ") + std::strerror(errno));
  // Only after the open: the data outlives its name while a descriptor is open.
  unlink(path.c_str());
  return std::make_shared<MadeFile>(fd, std::move(type), std::move(name));
}

std::shared_ptr<MadeFile> MadeFile::Of(const std::string& bytes, std::string type, std::string name) {
  const std::string path = NewPath(".out");
  // O_EXCL makes the open fail rather than write into a file that exists.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error(std::string("cannot make a file: ") + std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  close(fd);
  // A partly written file, as on a full disk, is removed and not served.
  if (done < bytes.size()) {
    unlink(path.c_str());
    throw std::runtime_error("cannot write a file made");
  }
  return Take(path, std::move(type), std::move(name));
}

}  // namespace view
