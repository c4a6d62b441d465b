// A command over a whole archive: one job per listed file, several files at
// a time, one summary line (or JSON object) per file in the order of the
// list, a total line, and the worst exit status of the files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "hosts/core/Failure.h"
#include "hosts/report/FileList.h"

namespace hosts {

// What one file gave.
struct FileOutcome {
  int status = kExitClean;
  std::string line;             // the summary, shown after "PATH: "
  nlohmann::ordered_json json;  // one object; "file" and "status" are added
  // Writes the object's last member (a list held in a spool, as a file's
  // problems may be many), or none.
  std::function<void(std::FILE*)> more;
  uint64_t amount = 0;  // what the total adds up
};

class ArchiveRun {
 public:
  using Job = std::function<FileOutcome(const std::string& path)>;

  struct Options {
    unsigned jobs = 0;             // files at a time; 0: one per core
    bool json = false;             // JSON Lines instead of text
    bool quiet = false;            // nothing on standard output
    const char* verb = "reading";  // the progress line: "checking"
    const char* good = "read";     // files of status 0 in the total: "clean"
    const char* amount = "bytes";  // the unit of the total's sum: "damaged bytes"
  };

  ArchiveRun(const FileList& files, Options options) : m_files(files), m_options(options) {}

  // Runs job on every file whose first bytes the library recognises; the
  // others are shown as they are (status 3). Answers the worst status.
  int Run(const Job& job);

 private:
  FileOutcome One(const ListedFile& file, const Job& job) const;
  void Show(const ListedFile& file, const FileOutcome& outcome) const;

  const FileList& m_files;
  Options m_options;
};

// The number of files at a time that -j 0 (the default) means.
unsigned DefaultJobs();

}  // namespace hosts
