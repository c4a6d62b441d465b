/*
 * One worker thread takes file ids from a queue in the order asked and reads each file through
 * SHA-256. Ask queues an id and wakes the worker; State copies out what the job map holds at that
 * moment. m_lock guards the map, the queue and the stop flag, and the worker lets go of it while
 * it reads, so callers wait only for short updates.
 */
#include "tools/view/Sha256Jobs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

#include "tools/view/Archive.h"

namespace view {

// The thread uses the lock, queue and map as soon as it starts, so m_worker must stay the last
// member declared.
Sha256Jobs::Sha256Jobs(const Archive& archive) : m_archive(archive), m_worker([this] { Work(); }) {}

Sha256Jobs::~Sha256Jobs() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // Set under the lock, or the worker could miss the wake between its test and its wait. Ids
    // still queued are dropped.
    m_stop = true;
  }
  m_wake.notify_all();
  m_worker.join();
}

void Sha256Jobs::Ask(size_t id) {
  std::lock_guard<std::mutex> hold(m_lock);
  auto it = m_jobs.find(id);
  if (it != m_jobs.end() && it->second.state != "failed") return;
  m_jobs[id] = Job{};
  m_queue.push_back(id);
  m_wake.notify_all();
}

nlohmann::ordered_json Sha256Jobs::State(size_t id) const {
  std::lock_guard<std::mutex> hold(m_lock);
  nlohmann::ordered_json j;
  auto it = m_jobs.find(id);
  if (it == m_jobs.end()) {
    j["state"] = "none";
    return j;
  }
  const Job& job = it->second;
  j["state"] = job.state;
  j["done"] = job.done;
  j["total"] = job.total;
  if (!job.hex.empty()) j["sha256"] = job.hex;
  if (!job.error.empty()) j["error"] = job.error;
  return j;
}

void Sha256Jobs::Work() {
  for (;;) {
    size_t id;
    {
      std::unique_lock<std::mutex> hold(m_lock);
      m_wake.wait(hold, [&] { return m_stop || !m_queue.empty(); });
      if (m_stop) return;
      id = m_queue.front();
      m_queue.pop_front();
      m_jobs[id].state = "running";
    }
    Sum(id);
  }
}

void Sha256Jobs::Sum(size_t id) {
  std::string why;
  const int fd = m_archive.Open(id, &why);
  std::string hex, error = why;
  if (fd >= 0) {
    struct stat st {};
    fstat(fd, &st);
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_jobs[id].total = static_cast<uint64_t>(st.st_size);
    }
    std::unique_ptr<AVSHA, void (*)(void*)> sha(av_sha_alloc(), av_free);
    std::vector<uint8_t> buffer(4u << 20);
    uint64_t done = 0;
    if (!sha || av_sha_init(sha.get(), 256) < 0) error = "no SHA-256 here";
    // The end of the file leaves the loop with error still empty, which is what allows the digest
    // below. The stop flag is looked at after each block, so a long file holds up the destructor
    // for about one read of up to 4 MiB.
    while (error.empty()) {
      const ssize_t n = read(fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = std::string("read failed: ") + std::strerror(errno);
      if (n <= 0) break;
      av_sha_update(sha.get(), buffer.data(), static_cast<size_t>(n));
      done += static_cast<uint64_t>(n);
      std::lock_guard<std::mutex> hold(m_lock);
      m_jobs[id].done = done;
      if (m_stop) error = "stopped";
    }
    close(fd);
    if (error.empty()) {
      uint8_t digest[32];
      av_sha_final(sha.get(), digest);
      static const char* digits = "0123456789abcdef";
      // High half first: 0xA7 gives "a7".
      for (uint8_t b : digest) hex += {digits[b >> 4], digits[b & 15]};
    }
  }
  std::lock_guard<std::mutex> hold(m_lock);
  Job& job = m_jobs[id];
  job.state = error.empty() ? "done" : "failed";
  job.hex = hex;
  job.error = error;
}

}  // namespace view
