// What one pass over a recording finds: counts, codecs, sizes, time span and
// every problem, for info and check.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hosts/core/ElapsedClock.h"
#include "hosts/core/Rate.h"
#include "hosts/core/Recording.h"

namespace hosts {

struct Problem {
  uint64_t offset, length;
  std::string kind;  // "checksum", "sequence-gap", "damaged-bytes", "truncated", ...
  std::string detail;
  uint32_t flags;
  bool note = false;  // worth saying, but no damage (an unrecognised codec)
};

// Where the problems of a read go, in the order found, each as soon as it
// is final, so that none has to be kept. The note on the frames of an
// unrecognised codec counts them, so it is worded only at the end of the
// read: its place is marked when the first such frame comes (the problems
// after it come before the note itself), and the note comes at the end.
class ProblemSink {
 public:
  virtual ~ProblemSink() = default;
  virtual void Add(const Problem& p) = 0;
  virtual void MarkNote() {}
  virtual void AddNote(const Problem& p) { Add(p); }
};

class Summary {
 public:
  // sink: where every problem goes; none: only their counts are kept.
  explicit Summary(const Recording& r, ProblemSink* sink = nullptr) : m_recording(r), m_clock(r), m_sink(sink) {}
  void Add(const Frame& f);
  // After the read: notes the input's unrecognised bytes and unfinished tail,
  // and counts the frames of an unrecognised codec into their note.
  void Finish();

  nlohmann::ordered_json InfoJson() const;
  void PrintInfo() const;
  // The format in words, with the video codecs of an AVI file.
  std::string Title() const;
  // A problem found beside the frames (a picture that does not decode),
  // counted and handed over as the others.
  void Add(const Problem& p) { Emit(p); }
  // Problems found (notes not counted), and notes.
  uint64_t ProblemCount() const { return m_problemCount; }
  uint64_t Notes() const { return m_notes; }
  // No problem but notes.
  bool Clean() const { return m_problemCount == 0; }
  uint64_t DamagedBytes() const { return m_damagedBytes; }

 private:
  void Note(uint64_t offset, uint64_t length, std::string kind, std::string detail, uint32_t flags);
  // Hands the problem over (or counts it).
  void Emit(const Problem& p);
  // The damaged-data record held open, trimmed where the frame at 'next'
  // begins inside it.
  void CloseDamage(uint64_t next);
  // A note, also kept for info's list of notes (they are few).
  void KeepNote(const Problem& p);

  // The picture rates: the container's, else the records'.
  std::set<Rate> Rates() const;
  // Seconds from the start of the first and the last frame.
  double Seconds() const;

  const Recording& m_recording;
  ElapsedClock m_clock;
  ProblemSink* m_sink;
  std::map<std::string, uint64_t> m_kinds;
  uint64_t m_frames = 0, m_video = 0, m_audio = 0, m_aux = 0, m_damaged = 0, m_flagged = 0;
  // Distinct values, at most kValues of each (damaged headers may give
  // many): codecs, picture sizes, rates.
  static constexpr size_t kValues = 64;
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
  uint64_t m_problemCount = 0, m_notes = 0;
  // The last damaged-data record, held until the next frame tells where it
  // ends (and joined with the records that continue it).
  bool m_damageOpen = false;
  Problem m_damage{};
  bool m_codecNote = false;  // a note on frames of an unrecognised codec is due
  Problem m_codecFirst{};
  uint64_t m_codecFrames = 0;
  std::vector<Problem> m_noteList;  // the notes, at most kValues
};

// Adds every frame of the recording the summary was made on, then finishes it.
inline void Summarize(Recording& recording, Summary& summary) {
  recording.Read([&](const Frame& f) { summary.Add(f); });
  summary.Finish();
}

}  // namespace hosts
