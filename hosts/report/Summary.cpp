/*
 * Builds the totals and problems of one recording from its frames, then gives them as JSON or
 * text. Add updates counts, value sets and the time span first, then looks for problems. A damaged
 * range is held open across calls, because the next frame decides whether it grows or is trimmed;
 * CloseDamage sends it on. Problems go through Emit, which counts them and hands them to the sink.
 * Finish must run once after the last frame and before the results are read: it closes held
 * damage, words the codec note and lets the container's audio figures replace the records'.
 */
#include "hosts/report/Summary.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "hosts/report/JsonText.h"

namespace hosts {

namespace {

constexpr uint32_t kChecksumBits = FSX_ERR_HEADER_SUM | FSX_ERR_PAYLOAD_SUM | FSX_ERR_PICTURE_SUM | FSX_ERR_RECORD_SUM;

std::string Join(const std::set<std::string>& s) {
  std::string out;
  for (const std::string& v : s) out += (out.empty() ? "" : ", ") + v;
  return out.empty() ? "-" : out;
}

std::string Join(const std::set<unsigned>& s, const char* unit = "") {
  std::string out;
  for (unsigned v : s) out += (out.empty() ? "" : ", ") + fmt::format("{}{}", v, unit);
  return out.empty() ? "-" : out;
}

// A whole rate shows as its number alone; one with another denominator also shows its exact
// fraction, so close rates stay apart.
std::string Join(const std::set<Rate>& s) {
  std::string out;
  for (const Rate& r : s)
    out += (out.empty() ? "" : ", ") +
           (r.Den() == 1 ? r.Text() + " fps" : fmt::format("{} fps ({})", r.Text(), r.Fraction()));
  return out.empty() ? "-" : out;
}

// Once the set is full a new value is dropped, so which values are kept depends on the order they
// came.
template <class T>
void Insert(std::set<T>& s, const T& v, size_t most) {
  if (s.size() < most) s.insert(v);
}

}  // namespace

std::set<Rate> Summary::Rates() const {
  const Rate container = m_recording.Reading().VideoRate();
  if (container.Known()) return {container};
  // A program stream whose stamps give no rate: the library's probed
  // numbers are no rate of the stream.
  if (m_recording.Reading().Program()) return {};
  std::set<Rate> rates;
  for (unsigned r : m_recordRates) rates.insert(Rate(r, 1));
  return rates;
}

double Summary::Seconds() const {
  return m_wallClock ? static_cast<double>(m_last - m_first) / 1000.0 : m_end - m_start;
}

void Summary::KeepNote(const Problem& p) {
  if (m_noteList.size() < kValues) m_noteList.push_back(p);
}

void Summary::Emit(const Problem& p) {
  if (p.note)
    ++m_notes;
  else
    ++m_problemCount;
  if (m_sink) m_sink->Add(p);
}

// Despite its name this makes a problem, not a note: the note member keeps its default of false,
// so Emit raises m_problemCount.
void Summary::Note(uint64_t offset, uint64_t length, std::string kind, std::string detail, uint32_t flags) {
  Emit({offset, length, std::move(kind), std::move(detail), flags});
}

void Summary::CloseDamage(uint64_t next) {
  if (!m_damageOpen) return;
  m_damageOpen = false;
  Problem& d = m_damage;
  // A damaged-data record counts the next frame's sync mark too: the range
  // shown ends where that frame begins.
  if (next >= d.offset && next < d.offset + d.length) {
    // A range at 100 of 50 bytes with the next frame at 146 loses 4 and ends as 46. The total was
    // raised by the full length earlier, so it drops by the same 4.
    const uint64_t cut = d.offset + d.length - next;
    d.length -= cut;
    m_damagedBytes -= cut;
  }
  // Worded now because joining and trimming have settled the length.
  if (d.kind == "damaged-bytes") d.detail = fmt::format("{} bytes skipped", d.length);
  Emit(d);
}

void Summary::Add(const Frame& frame) {
  const FSX_FrameInfo& f = frame.info;
  const ContainerReading& reading = m_recording.Reading();
  const RowTime rowTime = m_clock.Next(frame);
  ++m_frames;
  ++m_kinds[KindName(f)];
  switch (f.MediaType) {
    case FSX_MEDIA_VIDEO:
      ++m_video;
      m_videoBytes += f.PayloadLength;
      // A refused header still counts as a frame, but its codec, size and rate do not enter the
      // sets.
      if (f.ErrorFlags != FSX_ERR_NO_PAYLOAD) {
        Insert(m_videoCodecs, reading.CodecName(f), kValues);
        if (f.Width && f.Height) Insert(m_sizes, fmt::format("{}x{}", f.Width, f.Height), kValues);
        if (f.FrameRate) Insert(m_recordRates, unsigned{f.FrameRate}, kValues);
      }
      break;
    case FSX_MEDIA_AUDIO:
      ++m_audio;
      m_audioBytes += f.PayloadLength;
      if (f.ErrorFlags != FSX_ERR_NO_PAYLOAD) {
        Insert(m_audioCodecs, CodecName(f, m_recording.Kind()), kValues);
        if (f.SampleRate) Insert(m_sampleRates, unsigned{f.SampleRate}, kValues);
        if (f.BitsPerSample) Insert(m_bits, unsigned{f.BitsPerSample}, kValues);
        if (f.Channels) Insert(m_channels, unsigned{f.Channels}, kValues);
      }
      break;
    case FSX_MEDIA_AUX: ++m_aux; break;
    default: ++m_damaged; break;
  }
  // Formats without a wall clock: the seconds of their video rows.
  m_wallClock = rowTime.wallClock;
  if (!m_wallClock && f.MediaType == FSX_MEDIA_VIDEO && rowTime.elapsed) {
    // m_start and m_end mean nothing until the first timed row; taking the minimum with their
    // initial 0 would pin the start there.
    m_start = m_haveTime ? std::min(m_start, *rowTime.elapsed) : *rowTime.elapsed;
    m_end = m_haveTime ? std::max(m_end, *rowTime.elapsed) : *rowTime.elapsed;
    m_haveTime = true;
  }
  if (m_wallClock && f.Year >= 1980 && f.MediaType != FSX_MEDIA_DAMAGED) {
    // Widened before the multiplication: 1700000000 s and 250 ms give 1700000000250, beyond 32
    // bits.
    int64_t t = int64_t{f.Timestamp} * 1000 + f.Millisecond;
    if (!m_haveTime || t < m_first) {
      m_first = t;
      m_firstTime = FrameTime(f);
    }
    // Tested apart from the minimum, and before m_haveTime is set, so the first dated row becomes
    // both ends.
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
    // A range at 0 of 4096 bytes joined by 1000 bytes at 4096 becomes one of 5096. Nothing is
    // emitted yet, since more may follow.
    m_damage.length += f.FrameLength;
    m_damagedBytes += f.FrameLength;
    return;
  }
  // This frame does not extend a held range, so such a range goes out first, which keeps it ahead
  // of this frame's own problems.
  CloseDamage(frame.offset);
  // Returns before the frame number is stored, so the next gap is measured from the last accepted
  // video frame.
  if (flags == FSX_ERR_NO_PAYLOAD) {
    Note(frame.offset, f.FrameLength, "bad-header", "frame header refused (checksum or impossible value)", flags);
    return;
  }
  if (damage) {
    // Counted at full length now; CloseDamage takes back what the next frame turns out to own.
    m_damagedBytes += f.FrameLength;
    m_damage = truncated
                   ? Problem{frame.offset, f.FrameLength, "truncated", "frame cut off at the end of the input", flags}
                   : Problem{frame.offset, f.FrameLength, "damaged-bytes", "", flags};
    m_damageOpen = true;
    return;
  }
  if (f.MediaType == FSX_MEDIA_VIDEO) {
    if ((flags & FSX_ERR_SEQUENCE) && m_haveNumber) {
      // Frame 15 after 10 gives 15 - 10 - 1 = 4 lost. A number that repeats or goes back gives 0,
      // as the unsigned subtraction would wrap, and the text then leaves the count out.
      uint32_t lost = f.FrameNumber > m_lastNumber ? f.FrameNumber - m_lastNumber - 1 : 0;
      Note(frame.offset, f.FrameLength, "sequence-gap",
           lost ? fmt::format("frame {} follows {}: {} frames lost", f.FrameNumber, m_lastNumber, lost)
                : fmt::format("frame {} follows {}", f.FrameNumber, m_lastNumber),
           flags);
    } else if (flags & FSX_ERR_SEQUENCE) {
      Note(frame.offset, f.FrameLength, "sequence-gap", fmt::format("frame {}", f.FrameNumber), flags);
    }
    // Stored for flagged frames too, so the next gap is measured from here.
    m_haveNumber = true;
    m_lastNumber = f.FrameNumber;
  }
  // These checks are independent: one frame can give a sequence, a checksum and a length problem,
  // in that order.
  if (flags & kChecksumBits)
    Note(frame.offset, f.FrameLength, "checksum",
         fmt::format("{} frame {}: {}", KindName(f), f.FrameNumber, FlagWords(flags & kChecksumBits)), flags);
  if (flags & FSX_ERR_LENGTH)
    Note(frame.offset, f.FrameLength, "truncated",
         f.FrameLength ? fmt::format("{} frame {}: length not trustworthy", KindName(f), f.FrameNumber)
                       : fmt::format("{} frame {}: declared length too large", KindName(f), f.FrameNumber),
         flags);
  if (flags & FSX_ERR_MALFORMED)
    Note(frame.offset, f.FrameLength, "malformed",
         fmt::format("{} frame {}: impossible header value", KindName(f), f.FrameNumber), flags);
  if (flags & FSX_ERR_CODEC) {
    // One note for all of them: the frames of a stream in a codec the
    // library does not cut are many.
    ++m_codecFrames;
    // The first such frame gives the note its offset and marks its place; later ones add to the
    // count.
    if (!m_codecNote) {
      m_codecNote = true;
      m_codecFirst = {frame.offset, f.FrameLength, "unknown-codec", "", FSX_ERR_CODEC, true};
      if (m_sink) m_sink->MarkNote();
    }
  }
}

void Summary::Finish() {
  // No range reaches this offset, so the last held damage goes out untrimmed.
  CloseDamage(UINT64_MAX);
  // The audio as the container tells it, where it does, over the records'.
  if (const std::optional<AudioReading> container = m_recording.Reading().ContainerAudio(); container && m_audio) {
    const AudioReading& a = *container;
    // Replaced rather than merged, so record values do not stand beside the container's. A zero
    // figure leaves its set empty, and bit rates come from here alone.
    m_audioCodecs = {a.codec};
    m_sampleRates.clear(), m_bits.clear(), m_channels.clear(), m_bitRates.clear();
    if (a.sampleRate) m_sampleRates.insert(a.sampleRate);
    if (a.bitsPerSample) m_bits.insert(a.bitsPerSample);
    if (a.channels) m_channels.insert(a.channels);
    if (a.bitRate) m_bitRates.insert(a.bitRate);
  }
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
    // The count is final here. This note bypasses Emit because the sink must get it through
    // AddNote, so m_notes is raised by hand.
    m_codecFirst.detail = fmt::format("video codec not recognised in {} frame(s), the first here", m_codecFrames);
    ++m_notes;
    KeepNote(m_codecFirst);
    if (m_sink) m_sink->AddNote(m_codecFirst);
  }
  // A program stream's other audio and video streams: left out, which a
  // user must know.
  if (m_recording.StreamType() == 7) {
    for (const PsStreams::Stream& s : m_recording.ProgramStreams().NotCut()) {
      const char* kind = s.id < 0xE0 ? "audio" : "video";
      Problem p{s.offset,
                0,
                "stream-not-cut",
                fmt::format("{} stream 0x{:02X} left out: only the first {} stream, 0x{:02X}, is cut", kind, s.id, kind,
                            s.cut),
                0,
                true};
      KeepNote(p);
      Emit(p);
    }
  }
}

// For AVI the codecs come from the frames seen, so the title lacks them until frames have been
// added.
std::string Summary::Title() const {
  std::string title = FormatTitle(m_recording.StreamType(), m_recording.Kind());
  if (m_recording.StreamType() == 7 && m_recording.Reading().Mpeg1System()) title = "MPEG-1 system stream";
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
  j["frames"] = {{"total", m_frames}, {"video", m_video},     {"audio", m_audio},
                 {"aux", m_aux},      {"damaged", m_damaged}, {"kinds", kinds}};
  // The two arrays run in step: an entry of exact is the fraction behind the rounded rate at the
  // same index.
  J rates = J::array(), exact = J::array();
  for (const Rate& rate : Rates()) {
    rates.push_back(rate.Rounded());
    exact.push_back(rate.Fraction());
  }
  j["video"] = {{"codecs", m_videoCodecs},
                {"sizes", m_sizes},
                {"frame_rates", rates},
                {"frame_rates_exact", exact},
                {"bytes", m_videoBytes}};
  j["audio"] = {{"codecs", m_audioCodecs}, {"sample_rates", m_sampleRates}, {"bits_per_sample", m_bits},
                {"channels", m_channels},  {"bit_rates", m_bitRates},       {"bytes", m_audioBytes}};
  if (m_haveTime) {
    // Rounded to milliseconds: 12.34567 becomes 12345.67, then 12346, then 12.346.
    const double seconds = std::round(Seconds() * 1000) / 1000;
    const auto date = [&](const std::string& t) { return m_wallClock ? J(t) : J(); };
    // With a wall clock the span is also given as 0 to its length, and first and last hold dates;
    // without one those two are null.
    j["time"] = {{"wall_clock", m_wallClock},
                 {"first", date(m_firstTime)},
                 {"last", date(m_lastTime)},
                 {"start", m_wallClock ? 0.0 : std::round(m_start * 1000) / 1000},
                 {"end", m_wallClock ? seconds : std::round(m_end * 1000) / 1000},
                 {"seconds", seconds}};
  } else {
    j["time"] = nullptr;
  }
  j["damage"] = {
      {"bytes", m_damagedBytes}, {"flagged_frames", m_flagged}, {"problems", m_problemCount}, {"notes", m_notes}};
  J notes = J::array();
  for (const Problem& p : m_noteList) notes.push_back({{"offset", p.offset}, {"kind", p.kind}, {"detail", p.detail}});
  j["notes"] = notes;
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
    fmt::print("video:       {}; {}; {}; {} payload bytes\n", Join(m_videoCodecs), Join(m_sizes), Join(Rates()),
               m_videoBytes);
  if (m_audio) {
    std::set<unsigned> kbits;
    // Whole kbit/s: 128000 becomes 128, and rates that fall on the same number merge into one.
    for (unsigned b : m_bitRates) kbits.insert(b / 1000);
    fmt::print("audio:       {}; {}; {}{} channel(s); {}{} payload bytes\n", Join(m_audioCodecs),
               Join(m_sampleRates, " Hz"), m_bits.empty() ? "" : Join(m_bits, " bits") + "; ", Join(m_channels),
               kbits.empty() ? "" : Join(kbits, " kbit/s") + "; ", m_audioBytes);
  }
  if (!m_haveTime)
    fmt::print("time:        -\n");
  else if (m_wallClock)
    fmt::print("time:        {} .. {} ({:.3f} s)\n", m_firstTime, m_lastTime, Seconds());
  else
    fmt::print("time:        {:.3f} .. {:.3f} s ({:.3f} s)\n", m_start, m_end, Seconds());
  fmt::print("damage:      {} bytes, {} flagged frame(s), {} problem(s){}{}\n", m_damagedBytes, m_flagged,
             m_problemCount, m_notes ? fmt::format(", {} note(s)", m_notes) : "",
             m_problemCount + m_notes == 0 ? "" : " (see framesift check)");
  for (const Problem& p : m_noteList) fmt::print("note:        {}\n", p.detail);
}

}  // namespace hosts
