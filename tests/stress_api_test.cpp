// Many threads on many handles at once, for a bounded number of rounds:
// stream handles fed in random pieces and drained, cleared and reset; file
// handles parsed and indexed with short time-outs and destroyed during the
// build; file walks; and a thread that destroys handles other threads are
// using. Every stream and file is clean, so whatever the interleaving each
// completed run must give exactly the frames of a quiet single-threaded run;
// a run cut short by a foreign destroy must only see the handle go (-17).
// Meant for the tsan build above all; the rounds keep it short everywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "framesift.h"
#include "support/Chunking.h"
#include "support/JxmfWriter.h"
#include "support/StartCodeWriter.h"

namespace {

using fsxtest::Bytes;

Bytes StartCodeRecording() {
  fsxtest::StartCodeWriter w;
  for (int g = 0; g < 6; ++g) {
    fsxtest::KeyHeader h;
    h.date = fsxtest::PackDate(2021, 6, 1, 12, 0, 2 * g);
    w.Key(0xFD, h, fsxtest::PayloadBytes(900, 1 + g));
    for (int p = 0; p < 4; ++p) {
      w.Predicted(0xFC, fsxtest::PayloadBytes(300 + 17 * p, 10 + p));
      if (p % 2) w.Audio(14, 2, fsxtest::PayloadBytes(160, 3));
    }
  }
  return w.bytes();
}

struct Recording {
  Bytes bytes;
  std::string file;
  size_t frames;   // frames of a whole-stream feed that are not damaged data
  int keyEntries;  // entries of the key-frame index
  int allEntries;  // entries of the every-frame index
  int walkCalls;   // callback calls of a walk, the closing call included
};

int FSX_CALL CountingCallback(const FSX_FrameInfo*, const FSX_IndexRecord*, void* user) {
  ++*static_cast<int*>(user);
  return 0;
}

int Entries(const std::string& file, int mode) {
  FSX_HANDLE h = nullptr;
  if (FSX_CreateFile(file.c_str(), &h) != 0) return -100;
  const int n = FSX_CreateFileIndexEx(h, nullptr, mode);
  FSX_Destroy(h);
  return n;
}

Recording Make(Bytes bytes) {
  Recording r{std::move(bytes), {}, 0, 0, 0, 0};
  r.file = fsxtest::TempFile(r.bytes);
  r.frames = fsxtest::Good(fsxtest::Feed(r.bytes, fsxtest::Whole())).size();
  r.keyEntries = Entries(r.file, 0);
  r.allEntries = Entries(r.file, 1);
  FSX_CallBack(r.file.c_str(), CountingCallback, &r.walkCalls);
  return r;
}

// Counts failures and keeps the first few of them for the report.
class Failures {
 public:
  void Add(const char* what, int line, long value) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_first.size() < 8)
      m_first.push_back(std::string(what) + " (line " + std::to_string(line) + ", got " + std::to_string(value) + ")");
    ++m_count;
  }
  int Count() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_count;
  }
  std::string First() {
    std::lock_guard<std::mutex> hold(m_lock);
    std::string out;
    for (const std::string& f : m_first) out += f + "\n";
    return out;
  }

 private:
  std::mutex m_lock;
  int m_count = 0;
  std::vector<std::string> m_first;
};
#define FAIL_IF(cond, value) ((cond) ? failures.Add(#cond, __LINE__, static_cast<long>(value)) : (void)0)

// Handles handed to the destroyer thread, which destroys them while the
// other threads go on (and, for file handles, while a build may still run).
// An owner never touches a handle it handed over, so a new handle at the same
// address is never mistaken for it.
class Handoff {
 public:
  void Give(FSX_HANDLE h) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_handles.push_back(h);
  }
  // Destroys every handle given so far; answers how many were not destroyed.
  int DestroyAll() {
    std::vector<FSX_HANDLE> taken;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      taken.swap(m_handles);
    }
    int failed = 0;
    // Only once: a new handle may take the address as soon as it is free.
    for (FSX_HANDLE h : taken) failed += FSX_Destroy(h) == 0 ? 0 : 1;
    return failed;
  }

 private:
  std::mutex m_lock;
  std::vector<FSX_HANDLE> m_handles;
};

// Destroys the handle here or hands it to the destroyer.
void Finish(FSX_HANDLE h, std::mt19937& rng, Handoff& handoff, Failures& failures) {
  if (rng() % 2) {
    handoff.Give(h);
  } else {
    const int d = FSX_Destroy(h);
    FAIL_IF(d != 0, d);
  }
}

// One stream run in random pieces: the frames must be the quiet ones; the
// handle ends with frames and carried bytes waiting, cleared or reset.
void StreamRun(const Recording& rec, std::mt19937& rng, Handoff& handoff, Failures& failures) {
  FSX_HANDLE h = nullptr;
  const int c = FSX_CreateStream(rng() % 2 ? 0 : 65536, &h);
  FAIL_IF(c != 0, c);
  if (c != 0) return;
  size_t good = 0, at = 0;
  FSX_FrameInfo f;
  const size_t stopAt = rng() % 4 == 0 ? rec.bytes.size() / 2 : rec.bytes.size();
  while (at < stopAt) {
    // The first piece is long enough to recognise the format from.
    const size_t n = std::min<size_t>(at == 0 ? 1024 : 1 + rng() % 3000, stopAt - at);
    const int r = FSX_InputData(h, rec.bytes.data() + at, static_cast<int32_t>(n));
    FAIL_IF(r != static_cast<int>(n), r);
    at += n;
    while (FSX_GetMediaFrame(h, &f) == 0)
      if (!(f.MediaType == 0 && f.SubType == 0xFFFFFFFFu)) ++good;
    // Frames taken in arrival order stay counted in their media queues.
    const int v = FSX_GetFrameCount(h, 1), a = FSX_GetFrameCount(h, 2);
    FAIL_IF(v < 0 || a < 0, v < 0 ? v : a);
  }
  FAIL_IF(stopAt == rec.bytes.size() && good != rec.frames, good);
  int r = 0;
  switch (rng() % 3) {
    case 0: r = FSX_ClearBuffer(h); break;
    case 1: r = FSX_Reset(h, static_cast<int32_t>(rng() % 3)); break;
    default: break;
  }
  FAIL_IF(r != 0, r);
  Finish(h, rng, handoff, failures);
}

// One file run: an index build with a short time-out, waited for or
// abandoned, and sometimes a parse; the counts must be the quiet ones.
void FileRun(const Recording& rec, std::mt19937& rng, Handoff& handoff, Failures& failures) {
  FSX_HANDLE h = nullptr;
  const int c = FSX_CreateFile(rec.file.c_str(), &h);
  FAIL_IF(c != 0, c);
  if (c != 0) return;
  const int mode = static_cast<int>(rng() % 2);
  const int expected = mode ? rec.allEntries : rec.keyEntries;
  const FSX_Timeout t = {rng() % 4 == 0 ? -1 : 0, static_cast<int32_t>(rng() % 2000)};
  int r = FSX_CreateFileIndexEx(h, &t, mode);
  const int choice = static_cast<int>(rng() % 3);
  if (r == -15 && choice == 0) r = FSX_WaitForCreateIndexComplete(h);
  FAIL_IF((r >= 0 && r != expected) || (r < 0 && r != -15), r);
  if (choice == 1) {
    const int p = FSX_ParseFile(h);
    FAIL_IF(p != 0, p);
    size_t good = 0;
    FSX_FrameInfo f;
    while (FSX_GetMediaFrame(h, &f) == 0)
      if (!(f.MediaType == 0 && f.SubType == 0xFFFFFFFFu)) ++good;
    FAIL_IF(good != rec.frames, good);
  }
  Finish(h, rng, handoff, failures);  // during the build, when it still runs
}

TEST(Stress, ThreadsOnManyHandlesGiveTheQuietResults) {
  // Frame times go through the C library's local-time conversion. With TZ
  // unset, glibc reloads the zone on every conversion under a lock of its
  // own that the thread sanitizer cannot see; a fixed zone keeps that quiet.
  setenv("TZ", "UTC", 1);
  tzset();
  const std::vector<Recording> recs = {Make(fsxtest::jxmf::Recording(8, 5, 700)), Make(StartCodeRecording())};
  for (const Recording& r : recs) {
    SCOPED_TRACE(testing::Message() << r.frames << " frames, entries " << r.keyEntries << "/" << r.allEntries
                                    << ", walk " << r.walkCalls);
    ASSERT_GT(r.frames, 0u);
    ASSERT_GT(r.keyEntries, 0);
    ASSERT_GT(r.allEntries, r.keyEntries);
    ASSERT_GT(r.walkCalls, 1);
  }
  constexpr int kStreamThreads = 6, kFileThreads = 3, kWalkThreads = 2, kRounds = 64;
  Failures failures;
  std::atomic<bool> running{true};
  Handoff handoff;
  std::vector<std::thread> threads;
  for (int i = 0; i < kStreamThreads; ++i)
    threads.emplace_back([&, i] {
      std::mt19937 rng(100 + i);
      for (int round = 0; round < kRounds; ++round) StreamRun(recs[(i + round) % recs.size()], rng, handoff, failures);
    });
  for (int i = 0; i < kFileThreads; ++i)
    threads.emplace_back([&, i] {
      std::mt19937 rng(200 + i);
      for (int round = 0; round < kRounds / 2; ++round)
        FileRun(recs[(i + round) % recs.size()], rng, handoff, failures);
    });
  for (int i = 0; i < kWalkThreads; ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < kRounds / 4; ++round) {
        const Recording& rec = recs[(i + round) % recs.size()];
        int calls = 0;
        const int w = FSX_CallBack(rec.file.c_str(), CountingCallback, &calls);
        FAIL_IF(w != 0 || calls != rec.walkCalls, w * 1000 + calls);
      }
    });
  std::atomic<int> undestroyed{0};
  std::thread destroyer([&] {
    while (running.load()) {
      undestroyed += handoff.DestroyAll();
      std::this_thread::yield();
    }
    undestroyed += handoff.DestroyAll();
  });
  for (auto& t : threads) t.join();
  running.store(false);
  destroyer.join();
  EXPECT_EQ(failures.Count(), 0) << failures.First();
  EXPECT_EQ(undestroyed.load(), 0);
}

}  // namespace
