/*
 * Expands the paths of a command into one list of files and tests whether the library recognises a
 * file's first bytes. Paths keep the order given, and each folder is replaced by its files,
 * sorted. Trouble with a path or folder is stored as an entry with an error text, not thrown, so
 * the other files still get their turn. The format test runs separately, per file, when a caller
 * asks for it.
 */
#include "hosts/report/FileList.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "framesift.h"
#include "hosts/core/Failure.h"
#include "hosts/core/InputFile.h"

namespace hosts {

namespace fs = std::filesystem;

bool FileList::IsArchive(const std::vector<std::string>& paths) {
  if (paths.size() > 1) return true;
  std::error_code ec;
  // A single path counts only when it is a folder; "-" never does, even if a folder has that name.
  return paths.size() == 1 && paths[0] != "-" && fs::is_directory(paths[0], ec);
}

FileList::FileList(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    std::error_code ec;
    // status follows links, so a link to a folder given by name is walked, unlike links met inside
    // a folder.
    fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st))
      m_files.push_back({path, "cannot open: " + (ec ? ec.message() : std::string(std::strerror(ENOENT)))});
    else if (fs::is_directory(st))
      AddFolder(path);
    else
      m_files.push_back({path, {}});
  }
}

void FileList::AddFolder(const std::string& folder) {
  std::vector<ListedFile> found;
  // An explicit stack instead of recursion, so deep trees do not use up the call stack.
  std::vector<fs::path> pending{fs::path(folder)};
  while (!pending.empty()) {
    fs::path dir = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) {
      found.push_back({dir.string(), "cannot read folder: " + ec.message()});
      continue;
    }
    for (; it != end; it.increment(ec)) {
      if (ec) break;
      std::error_code kind;
      // Links to folders are not followed, so a link to a parent cannot make the walk endless.
      // Links to regular files are listed; FIFOs and devices are passed over.
      if (it->is_directory(kind) && !it->is_symlink(kind))
        pending.push_back(it->path());
      else if (it->is_regular_file(kind))
        found.push_back({it->path().string(), {}});
    }
    // Reached when increment failed partway: the files found before it stay listed beside the
    // error.
    if (ec) found.push_back({dir.string(), "cannot read folder: " + ec.message()});
  }
  // An unreadable folder has left an entry, so it does not count as empty; a tree of nothing but
  // empty folders does.
  if (found.empty()) m_emptyFolders.push_back(folder);
  // Directory order is unspecified, so sorting makes runs repeatable. Only this folder's files are
  // sorted, which keeps the order of the arguments.
  std::sort(found.begin(), found.end(), [](const ListedFile& a, const ListedFile& b) { return a.path < b.path; });
  m_files.insert(m_files.end(), found.begin(), found.end());
}

std::string FileList::HeadProblem(const std::string& path) { return FormatProblem(path, kHeadBytes); }

std::string FileList::FormatProblem(const std::string& path, uint64_t limit) {
  // Refused at once when it is no regular file (a FIFO is never waited on).
  if (std::string why = ReadProblem(path); !why.empty()) return why;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return std::string("cannot open: ") + std::strerror(errno);
  // A small stream buffer: only the detection matters here.
  FSX_HANDLE probe = nullptr;
  // The handle is not owned by a smart pointer as the file is: a return added before FSX_Destroy
  // must destroy it first.
  if (FSX_CreateStream(65536, &probe) != 0) return "cannot create a stream handle";
  std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(limit, kPieceBytes)));
  uint64_t read = 0;
  int r = FSX_EUNKNOWN;
  // Feeds pieces until the library gives any answer but FSX_EUNKNOWN, the limit is reached or the
  // file ends.
  while (read < limit && r == FSX_EUNKNOWN) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(piece.size(), limit - read));
    const size_t n = std::fread(piece.data(), 1, want, file.get());
    if (n == 0) break;
    read += n;
    r = FSX_InputData(probe, piece.data(), static_cast<int32_t>(n));
  }
  FSX_Destroy(probe);
  if (read == 0 && std::ferror(file.get())) return std::string("cannot read: ") + std::strerror(errno);
  if (read == 0) return "empty input";
  // An empty string means no problem was found.
  return r == FSX_EUNKNOWN ? "format not recognised" : std::string();
}

}  // namespace hosts
