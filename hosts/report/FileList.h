// The files a command over a whole archive reads: every regular file under
// the folders it was given, and the files it was given, in a fixed order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hosts {

struct ListedFile {
  std::string path;
  // Why the path cannot be read (a missing path, a folder that cannot be
  // listed); empty for a file to read.
  std::string error;
};

class FileList {
 public:
  // Several paths, or any folder among them: the command runs over an
  // archive rather than on one recording.
  static bool IsArchive(const std::vector<std::string>& paths);

  // Each path in the order given; a folder becomes every regular file below
  // it (symbolic links to files are followed, links to folders are not),
  // sorted by path.
  explicit FileList(const std::vector<std::string>& paths);

  const std::vector<ListedFile>& Files() const { return m_files; }
  // The folders given that hold no file at all (a mistyped name, often).
  const std::vector<std::string>& EmptyFolders() const { return m_emptyFolders; }

  // Bytes of a file's beginning in which the library must recognise a
  // format; detection looks at no more than 64 KiB of one piece.
  static constexpr size_t kHeadBytes = 128 * 1024;

  // Empty when the library recognises a format in the file's first bytes;
  // otherwise why not ("format not recognised", "empty input", "cannot
  // open: ...", "cannot read: is a FIFO, ...").
  static std::string HeadProblem(const std::string& path);
  // The same over the file's first 'limit' bytes, pushed in the pieces the
  // commands read (so a whole file is judged as info judges it).
  static std::string FormatProblem(const std::string& path, uint64_t limit);
  static constexpr size_t kPieceBytes = 4u << 20;

 private:
  void AddFolder(const std::string& folder);

  std::vector<ListedFile> m_files;
  std::vector<std::string> m_emptyFolders;
};

}  // namespace hosts
