/*
 * Folds the frames of one recording into counters, capped value sets, a time span and a run of
 * problems, and renders them as JSON or text. Add takes the frames in arrival order and keeps a
 * stretch of skipped bytes open in m_damage until a frame comes that does not continue it. Finish
 * has to follow the last Add: it closes that stretch and reports the unrecognised bytes, the
 * unfinished tail and the codec note. InfoJson and PrintInfo only read what was gathered, so
 * before Finish their damage figures are incomplete.
 */
#include "Summary.h"

#include <fmt/format.h>

#include "OutputText.h"

namespace cli {

namespace {

constexpr uint32_t kChecksumBits = FSX_ERR_HEADER_SUM | FSX_ERR_PAYLOAD_SUM | FSX_ERR_PICTURE_SUM | FSX_ERR_RECORD_SUM;

std::string Join(const std::set<std::string>& s) {
  std::string out;
  for (const std::string& v : s) out += (out.empty() ? "" : ", ") + v;
  return out.empty() ? "-" : out;
}

// The unit goes behind each value, so 8 and 16 with " bits" give "8 bits, 16 bits". An empty set
// gives "-".
std::string Join(const std::set<unsigned>& s, const char* unit = "") {
  std::string out;
  for (unsigned v : s) out += (out.empty() ? "" : ", ") + fmt::format("{}{}", v, unit);
  return out.empty() ? "-" : out;
}

// Once the set holds 'most' values, new ones are dropped, so a stream with ever-changing header
// values cannot grow it without bound. The values kept are the first ones met, not the smallest.
template <class T>
void Insert(std::set<T>& s, const T& v, size_t most) {
  if (s.size() < most) s.insert(v);
}

}  // namespace

// Counts the problem whether or not a sink is set, so the totals hold without one.
void Summary::Emit(const Problem& p) {
  if (p.note) ++m_notes;
  else ++m_problemCount;
  if (m_sink) m_sink->Add(p);
}

void Summary::Note(uint64_t offset, uint64_t length, std::string kind, std::string detail, uint32_t flags) {
  Emit({offset, length, std::move(kind), std::move(detail), flags});
}

// Ends the open stretch of damage at 'next', the offset of the frame that follows, and reports it.
// Does nothing when no stretch is open.
void Summary::CloseDamage(uint64_t next) {
  if (!m_damageOpen) return;
  m_damageOpen = false;
  Problem& d = m_damage;
  // A damaged-data record counts the next frame's sync mark too: the range
  // shown ends where that frame begins.
  if (next >= d.offset && next < d.offset + d.length) {
    // A stretch at 1000 of length 50 with the next frame at 1046 is cut by 4 to 46 bytes. The
    // total was raised by the full length in Add, so it gives the same 4 back.
    const uint64_t cut = d.offset + d.length - next;
    d.length -= cut;
    m_damagedBytes -= cut;
  }
  // Written only now because the length could still grow in Add and shrink just above. A truncated
  // record keeps the text it was opened with.
  if (d.kind == "damaged-bytes") d.detail = fmt::format("{} bytes skipped", d.length);
  Emit(d);
}

// Counts the frame first and reports on it afterwards. The early returns further down therefore
// leave no record out of the totals, not even one merged into an open stretch.
void Summary::Add(const Frame& frame) {
  const FSX_FrameInfo& f = frame.info;
  Container c = m_recording.Kind();
  ++m_frames;
  ++m_kinds[KindName(f)];
  switch (f.MediaType) {
    case FSX_MEDIA_VIDEO:
      ++m_video;
      m_videoBytes += f.PayloadLength;
      // The test is for equality: a record with this flag alone has a refused header, so its
      // fields are kept out of the value sets.
      if (f.ErrorFlags != FSX_ERR_NO_PAYLOAD) {
        Insert(m_videoCodecs, CodecName(f, c), kValues);
        if (f.Width && f.Height) Insert(m_sizes, fmt::format("{}x{}", f.Width, f.Height), kValues);
        if (f.FrameRate) Insert(m_rates, unsigned{f.FrameRate}, kValues);
      }
      break;
    case FSX_MEDIA_AUDIO:
      ++m_audio;
      m_audioBytes += f.PayloadLength;
      if (f.ErrorFlags != FSX_ERR_NO_PAYLOAD) {
        Insert(m_audioCodecs, CodecName(f, c), kValues);
        if (f.SampleRate) Insert(m_sampleRates, unsigned{f.SampleRate}, kValues);
        if (f.BitsPerSample) Insert(m_bits, unsigned{f.BitsPerSample}, kValues);
        if (f.Channels) Insert(m_channels, unsigned{f.Channels}, kValues);
      }
      break;
    case FSX_MEDIA_AUX: ++m_aux; break;
    default: ++m_damaged; break;
  }
  // Formats without a wall clock count from 1970: no date to show.
  if (f.Year >= 1980 && f.MediaType != FSX_MEDIA_DAMAGED) {
    // Widened to 64 bits before multiplying, as present-day seconds times 1000 do not fit in 32
    // bits.
    int64_t t = int64_t{f.Timestamp} * 1000 + f.Millisecond;
    // Earliest and latest are tracked by comparison, since arrival order need not be time order.
    // The shown text is stored with its number so that both describe the same frame.
    if (!m_haveTime || t < m_first) {
      m_first = t;
      m_firstTime = FrameTime(f);
    }
    if (!m_haveTime || t > m_last) {
      m_last = t;
      m_lastTime = FrameTime(f);
    }
    m_haveTime = true;
  }

  uint32_t flags = f.ErrorFlags;
  if (flags & ~FSX_ERR_CODEC) ++m_flagged;  // an unrecognised codec alone is no damage
  const bool damage = f.MediaType == FSX_MEDIA_DAMAGED && flags != FSX_ERR_NO_PAYLOAD;
  const bool truncated = damage && (flags & FSX_ERR_LENGTH);
  // A run of skipped bytes that the library reported in several records
  // (cut at a fixed length) is one problem.
  if (damage && !truncated && m_damageOpen && m_damage.kind == "damaged-bytes" &&
      frame.offset == m_damage.offset + m_damage.length) {
    // A record at 4000 of length 1024 followed by one at 5024 extends the stretch. Returning
    // before CloseDamage keeps it open for a third.
    m_damage.length += f.FrameLength;
    m_damagedBytes += f.FrameLength;
    return;
  }
  // Must come before the frame's own notes: the stretch lies ahead of this frame, and this frame's
  // offset is what trims it.
  CloseDamage(frame.offset);
  if (flags == FSX_ERR_NO_PAYLOAD) {
    Note(frame.offset, f.FrameLength, "bad-header", "frame header refused (checksum or impossible value)", flags);
    return;
  }
  if (damage) {
    m_damagedBytes += f.FrameLength;
    m_damage = truncated ? Problem{frame.offset, f.FrameLength, "truncated", "frame cut off at the end of the input", flags}
                         : Problem{frame.offset, f.FrameLength, "damaged-bytes", "", flags};
    m_damageOpen = true;
    return;
  }
  if (f.MediaType == FSX_MEDIA_VIDEO) {
    if ((flags & FSX_ERR_SEQUENCE) && m_haveNumber) {
      // Number 7 after 3 gives 7 - 3 - 1 = 3 lost. A number that repeats or goes back would wrap
      // around in unsigned arithmetic, so it counts as 0 and the text names no loss.
      uint32_t lost = f.FrameNumber > m_lastNumber ? f.FrameNumber - m_lastNumber - 1 : 0;
      Note(frame.offset, f.FrameLength, "sequence-gap",
           lost ? fmt::format("frame {} follows {}: {} frames lost", f.FrameNumber, m_lastNumber, lost)
                : fmt::format("frame {} follows {}", f.FrameNumber, m_lastNumber),
           flags);
    } else if (flags & FSX_ERR_SEQUENCE) {
      Note(frame.offset, f.FrameLength, "sequence-gap", fmt::format("frame {}", f.FrameNumber), flags);
    }
    // Set for flagged video frames too, so that one gap is not measured again from the old number.
    // Refused headers and damaged records returned earlier and do not disturb it.
    m_haveNumber = true;
    m_lastNumber = f.FrameNumber;
  }
  // The tests from here on are independent, so one frame can yield several problems.
  if (flags & kChecksumBits)
    Note(frame.offset, f.FrameLength, "checksum",
         fmt::format("{} frame {}: {}", KindName(f), f.FrameNumber, FlagWords(flags & kChecksumBits)), flags);
  if (flags & FSX_ERR_LENGTH)
    Note(frame.offset, f.FrameLength, "truncated",
         f.FrameLength ? fmt::format("{} frame {}: length not trustworthy", KindName(f), f.FrameNumber)
                       : fmt::format("{} frame {}: declared length too large", KindName(f), f.FrameNumber),
         flags);
  if (flags & FSX_ERR_MALFORMED)
    Note(frame.offset, f.FrameLength, "malformed", fmt::format("{} frame {}: impossible header value", KindName(f), f.FrameNumber), flags);
  if (flags & FSX_ERR_CODEC) {
    // One note for all of them: the frames of a stream in a codec the
    // library does not cut are many.
    ++m_codecFrames;
    if (!m_codecNote) {
      m_codecNote = true;
      // The detail stays empty until Finish knows the count. The sink is told at the first such
      // frame and gets the note itself at the end.
      m_codecFirst = {frame.offset, f.FrameLength, "unknown-codec", "", FSX_ERR_CODEC, true};
      if (m_sink) m_sink->MarkNote();
    }
  }
}

void Summary::Finish() {
  // No stretch reaches beyond this offset, so nothing is trimmed from the last one.
  CloseDamage(UINT64_MAX);
  for (const ByteRange& r : m_recording.Unrecognised()) {
    m_damagedBytes += r.length;
    Note(r.offset, r.length, "unrecognised", fmt::format("{} bytes before the format was recognised", r.length), 0);
  }
  ByteRange tail = m_recording.Tail();
  if (tail.length) {
    m_damagedBytes += tail.length;
    Note(tail.offset, tail.length, "truncated", "frame cut off at the end of the input", 0);
  }
  if (m_codecNote) {
    m_codecFirst.detail = fmt::format("video codec not recognised in {} frame(s), the first here", m_codecFrames);
    // Counted by hand because this note goes out through AddNote and not through Emit.
    ++m_notes;
    if (m_sink) m_sink->AddNote(m_codecFirst);
  }
}

std::string Summary::Title() const {
  std::string title = FormatTitle(m_recording.StreamType(), m_recording.Kind());
  if (m_recording.Kind() == Container::Avi && !m_videoCodecs.empty()) title += " (" + Join(m_videoCodecs) + ")";
  return title;
}

nlohmann::ordered_json Summary::InfoJson() const {
  using J = nlohmann::ordered_json;
  const Recording& r = m_recording;
  J kinds = J::object();
  for (const auto& [k, n] : m_kinds) kinds[k] = n;
  J j;
  SetFile(j, r.FileField());
  j["size"] = r.Size();
  j["format"] = FormatName(r.StreamType(), r.Kind());
  j["format_title"] = Title();
  j["stream_type"] = r.StreamType();
  j["frames"] = {{"total", m_frames}, {"video", m_video}, {"audio", m_audio}, {"aux", m_aux},
                 {"damaged", m_damaged}, {"kinds", kinds}};
  j["video"] = {{"codecs", m_videoCodecs}, {"sizes", m_sizes}, {"frame_rates", m_rates}, {"bytes", m_videoBytes}};
  j["audio"] = {{"codecs", m_audioCodecs}, {"sample_rates", m_sampleRates}, {"bits_per_sample", m_bits},
                {"channels", m_channels}, {"bytes", m_audioBytes}};
  // Without a dated frame, time is null rather than an object of zeros. The span is held in
  // milliseconds: 2500 is written as 2.5 seconds.
  if (m_haveTime)
    j["time"] = {{"first", m_firstTime}, {"last", m_lastTime}, {"seconds", static_cast<double>(m_last - m_first) / 1000.0}};
  else
    j["time"] = nullptr;
  j["damage"] = {{"bytes", m_damagedBytes}, {"flagged_frames", m_flagged}, {"problems", m_problemCount},
                 {"notes", m_notes}};
  return j;
}

void Summary::PrintInfo() const {
  const Recording& r = m_recording;
  fmt::print("file:        {} ({} bytes)\n", r.Name(), r.Size());
  fmt::print("format:      {} (stream type {})\n", Title(), r.StreamType());
  std::string kinds;
  for (const auto& [k, n] : m_kinds) kinds += fmt::format("{}{} {}", kinds.empty() ? "" : ", ", n, k);
  fmt::print("frames:      {} ({})\n", m_frames, kinds.empty() ? "none" : kinds);
  if (m_video)
    fmt::print("video:       {}; {}; {} fps; {} payload bytes\n", Join(m_videoCodecs), Join(m_sizes), Join(m_rates),
               m_videoBytes);
  if (m_audio)
    fmt::print("audio:       {}; {}; {}; {} channel(s); {} payload bytes\n", Join(m_audioCodecs),
               Join(m_sampleRates, " Hz"), Join(m_bits, " bits"), Join(m_channels), m_audioBytes);
  if (m_haveTime)
    fmt::print("time:        {} .. {} ({:.3f} s)\n", m_firstTime, m_lastTime, static_cast<double>(m_last - m_first) / 1000.0);
  else
    fmt::print("time:        -\n");
  fmt::print("damage:      {} bytes, {} flagged frame(s), {} problem(s){}{}\n", m_damagedBytes, m_flagged,
             m_problemCount, m_notes ? fmt::format(", {} note(s)", m_notes) : "",
             m_problemCount + m_notes == 0 ? "" : " (see framesift check)");
}

}  // namespace cli
