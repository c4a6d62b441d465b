// What one pass over a recording finds: counts, codecs, sizes, time span and
// every problem, for info and check.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ElapsedClock.h"
#include "Rate.h"
#include "Recording.h"

namespace cli {

struct Problem {
  uint64_t offset, length;
  std::string kind;    // "checksum", "sequence-gap", "damaged-bytes", "truncated", ...
  std::string detail;
  uint32_t flags;
  bool note = false;  // worth saying, but no damage (an unrecognised codec)
};

class Summary {
 public:
  explicit Summary(const Recording& r) : m_recording(r), m_clock(r) {}
  void Add(const Frame& f);
  // After the read: notes the input's unrecognised bytes and unfinished tail,
  // and counts the frames of an unrecognised codec into their note.
  void Finish();

  nlohmann::ordered_json InfoJson() const;
  void PrintInfo() const;
  // The format in words, with the video codecs of an AVI file.
  std::string Title() const;
  // Adds problems found beside the frames (pictures that do not decode),
  // once finished; all stay in the order of their offsets.
  void Add(std::vector<Problem> more);
  // Every problem and note, in the order found.
  const std::vector<Problem>& Problems() const { return m_problems; }
  // No problem but notes.
  bool Clean() const { return m_problems.size() == m_notes; }
  size_t Notes() const { return m_notes; }
  uint64_t DamagedBytes() const { return m_damagedBytes; }

 private:
  void Note(uint64_t offset, uint64_t length, std::string kind, std::string detail, uint32_t flags);

  // The picture rates: the container's, else the records'.
  std::set<Rate> Rates() const;
  // Seconds from the start of the first and the last frame.
  double Seconds() const;

  const Recording& m_recording;
  ElapsedClock m_clock;
  std::map<std::string, uint64_t> m_kinds;
  uint64_t m_frames = 0, m_video = 0, m_audio = 0, m_aux = 0, m_damaged = 0, m_flagged = 0;
  std::set<std::string> m_videoCodecs, m_audioCodecs, m_sizes;
  // The audio's figures: the records', or the container's once finished.
  std::set<unsigned> m_recordRates, m_sampleRates, m_bits, m_channels, m_bitRates;
  // The time span: dated rows in ms (wall clock), else the video rows'
  // seconds from the start.
  int64_t m_first = 0, m_last = 0;
  std::string m_firstTime, m_lastTime;
  bool m_haveTime = false, m_wallClock = true;
  double m_start = 0, m_end = 0;
  uint64_t m_videoBytes = 0, m_audioBytes = 0, m_damagedBytes = 0;
  bool m_haveNumber = false;
  uint32_t m_lastNumber = 0;
  std::vector<Problem> m_problems;
  int64_t m_openDamage = -1;  // the last damaged-bytes problem, until the next frame
  size_t m_notes = 0;
  int64_t m_codecNote = -1;    // the note on frames of an unrecognised codec
  uint64_t m_codecFrames = 0;
};

// Adds every frame of the recording the summary was made on, then finishes it.
inline void Summarize(Recording& recording, Summary& summary) {
  recording.Read([&](const Frame& f) { summary.Add(f); });
  summary.Finish();
}

}  // namespace cli
