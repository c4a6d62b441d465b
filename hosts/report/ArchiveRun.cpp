#include "hosts/report/ArchiveRun.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "hosts/core/FileNames.h"
#include "hosts/core/Progress.h"
#include "hosts/report/JsonText.h"

namespace hosts {

namespace {

// A Failure's message names the file first; the summary line names it once.
std::string WithoutPath(const std::string& message, const std::string& path) {
  std::string prefix = path + ": ";
  return message.compare(0, prefix.size(), prefix) == 0 ? message.substr(prefix.size()) : message;
}

FileOutcome Unread(std::string why) {
  FileOutcome o;
  o.status = kExitInput;
  o.line = std::move(why);
  return o;
}

}  // namespace

unsigned DefaultJobs() { return std::max(1u, std::thread::hardware_concurrency()); }

FileOutcome ArchiveRun::One(const ListedFile& file, const Job& job) const {
  if (!file.error.empty()) return Unread(file.error);
  try {
    std::string problem = FileList::HeadProblem(file.path);
    if (!problem.empty()) return Unread(problem);
    return job(file.path);
  } catch (const Failure& e) {
    FileOutcome o = Unread(WithoutPath(e.what(), ShownName(file.path)));
    o.status = e.Status();
    return o;
  } catch (const std::exception& e) {
    return Unread(WithoutPath(e.what(), ShownName(file.path)));
  } catch (...) {
    return Unread("failed");
  }
}

void ArchiveRun::Show(const ListedFile& file, const FileOutcome& outcome) const {
  if (m_options.quiet) return;
  if (!m_options.json) {
    fmt::print("{}: {}\n", ShownName(file.path), outcome.line);
    return;
  }
  nlohmann::ordered_json j;
  SetFile(j, file.path);
  j["status"] = outcome.status;
  if (outcome.status == kExitInput) {
    j["error"] = outcome.line;
  } else {
    for (auto it = outcome.json.begin(); it != outcome.json.end(); ++it)
      if (it.key() != "file" && it.key() != "file_bytes") j[it.key()] = it.value();
  }
  std::string text = JsonText(j);
  if (outcome.status != kExitInput && outcome.more) {
    text.pop_back();  // the closing brace: the last member comes first
    std::fputs((text + ",").c_str(), stdout);
    outcome.more(stdout);
    text = "}";
  }
  std::fputs((text + "\n").c_str(), stdout);
}

int ArchiveRun::Run(const Job& job) {
  const std::vector<ListedFile>& files = m_files.Files();
  const size_t n = files.size();
  // A folder with nothing in it is worth a word (even with -q): nothing
  // was read there, which a clean status would hide.
  for (const std::string& folder : m_files.EmptyFolders())
    std::fprintf(stderr, "framesift: warning: %s: no files in this folder\n", folder.c_str());
  unsigned workers = m_options.jobs ? m_options.jobs : DefaultJobs();
  workers = static_cast<unsigned>(std::clamp<size_t>(workers, 1, std::max<size_t>(n, 1)));

  // Workers take the next file; the outcomes are shown in list order as
  // soon as every earlier file is done.
  std::vector<std::optional<FileOutcome>> outcomes(n);
  std::mutex lock;
  std::condition_variable ready;
  std::atomic<size_t> next{0};
  size_t done = 0;
  std::vector<std::thread> pool;
  pool.reserve(workers);
  // The workers are joined whatever happens below: a failure to show a file
  // ends the run with its message, never the process with running threads.
  struct Joiner {
    std::vector<std::thread>& pool;
    std::atomic<size_t>& next;
    size_t n;
    ~Joiner() {
      next = n;
      for (std::thread& t : pool)
        if (t.joinable()) t.join();
    }
  } joiner{pool, next, n};
  for (unsigned w = 0; w < workers; ++w)
    pool.emplace_back([&] {
      Progress::HideOnThisThread();
      for (size_t i = next++; i < n; i = next++) {
        FileOutcome o = One(files[i], job);
        std::lock_guard<std::mutex> hold(lock);
        outcomes[i] = std::move(o);
        ++done;
        ready.notify_one();
      }
    });

  Progress progress(fmt::format("{} {} files", m_options.verb, n), n);
  int worst = kExitClean;
  size_t counts[4] = {0, 0, 0, 0};  // by status: 0, 1, 3 (2 is never a file's)
  uint64_t amount = 0;
  for (size_t i = 0; i < n; ++i) {
    FileOutcome o;
    {
      std::unique_lock<std::mutex> hold(lock);
      while (!outcomes[i]) {
        ready.wait_for(hold, std::chrono::milliseconds(200));
        progress.Update(done);
      }
      o = std::move(*outcomes[i]);
      outcomes[i].reset();
    }
    progress.Finish();
    Show(files[i], o);
    std::fflush(stdout);
    // 3 (unreadable) is worse than 1 (damaged), which is worse than 0.
    int status = o.status == kExitClean || o.status == kExitDamage ? o.status : kExitInput;
    ++counts[status];
    if (status == kExitInput || (status == kExitDamage && worst == kExitClean)) worst = status;
    amount += o.amount;
  }
  for (std::thread& t : pool) t.join();
  progress.Finish();

  if (!m_options.json && !m_options.quiet) {
    std::string line = fmt::format("total: {} file{}, {} {}", n, n == 1 ? "" : "s", counts[kExitClean], m_options.good);
    if (counts[kExitDamage]) line += fmt::format(", {} damaged", counts[kExitDamage]);
    if (counts[kExitInput]) line += fmt::format(", {} unreadable or not recognised", counts[kExitInput]);
    fmt::print("{}; {} {}\n", line, amount, m_options.amount);
  }
  // No file at all: nothing could be read.
  return n == 0 ? kExitInput : worst;
}

}  // namespace hosts
