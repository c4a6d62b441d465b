// The SHA-256 of the view's files, computed when asked for (a report needs
// them), one file at a time on a thread of its own, with how far each got.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace view {

class Archive;

class Sha256Jobs {
 public:
  explicit Sha256Jobs(const Archive& archive);
  ~Sha256Jobs();
  Sha256Jobs(const Sha256Jobs&) = delete;
  Sha256Jobs& operator=(const Sha256Jobs&) = delete;

  // Asks for file id's sum (once; again after a failure).
  void Ask(size_t id);
  // {"state": "none" | "waiting" | "running" | "done" | "failed", "done", "total", "sha256", "error"}
  nlohmann::ordered_json State(size_t id) const;

 private:
  struct Job {
    std::string state = "waiting";
    uint64_t done = 0, total = 0;
    std::string hex, error;
  };
  void Work();
  void Sum(size_t id);

  const Archive& m_archive;
  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  std::map<size_t, Job> m_jobs;
  std::deque<size_t> m_queue;
  bool m_stop = false;
  std::thread m_worker;
};

}  // namespace view
