/*
 * Turns the paths of the command line into a list of files, each with an empty problem text or the
 * reason it cannot be used, so that one bad path does not stop the rest. The constructor tells
 * files from folders and hands the folders to AddFolder. HeadProblem works apart from the list: it
 * judges one file by feeding its first bytes to a short-lived stream handle.
 */
#include "FileList.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "framesift.h"

namespace cli {

namespace fs = std::filesystem;

bool FileList::IsArchive(const std::vector<std::string>& paths) {
  if (paths.size() > 1) return true;
  std::error_code ec;
  // An error from is_directory counts as "not a folder", so a lone missing path is treated as a
  // single file.
  return paths.size() == 1 && paths[0] != "-" && fs::is_directory(paths[0], ec);
}

FileList::FileList(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    // A missing path may come back with ec clear; ENOENT then supplies the message.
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
      // Links to folders are not followed, so a link to a parent cannot make the walk endless;
      // links to regular files are listed.
      if (it->is_directory(kind) && !it->is_symlink(kind))
        pending.push_back(it->path());
      else if (it->is_regular_file(kind))
        found.push_back({it->path().string(), {}});
    }
    if (ec) found.push_back({dir.string(), "cannot read folder: " + ec.message()});
  }
  // A folder that could not be read has left an entry in found, so it does not count as empty.
  if (found.empty()) m_emptyFolders.push_back(folder);
  // Directory order is unspecified. Only this folder's files are sorted, so the order of the
  // arguments stands.
  std::sort(found.begin(), found.end(), [](const ListedFile& a, const ListedFile& b) { return a.path < b.path; });
  m_files.insert(m_files.end(), found.begin(), found.end());
}

std::string FileList::HeadProblem(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return std::string("cannot open: ") + std::strerror(errno);
  std::vector<uint8_t> head(kHeadBytes);
  size_t n = std::fread(head.data(), 1, head.size(), file.get());
  if (n == 0 && std::ferror(file.get())) return std::string("cannot read: ") + std::strerror(errno);
  if (n == 0) return "empty input";
  // A small stream buffer: only the detection matters here.
  FSX_HANDLE probe = nullptr;
  if (FSX_CreateStream(65536, &probe) != 0) return "cannot create a stream handle";
  int r = FSX_InputData(probe, head.data(), static_cast<int32_t>(n));
  FSX_Destroy(probe);
  return r == FSX_EUNKNOWN ? "format not recognised" : std::string();
}

}  // namespace cli
