// framesift remux IN OUT: the video and audio of a recording into MP4 or
// Matroska, without re-encoding.
#include <fmt/format.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

#include "hosts/commands/MediaOptions.h"
#include "hosts/core/Failure.h"
#include "hosts/core/InputFile.h"
#include "tools/media/Commands.h"
#include "tools/media/ElementaryStream.h"
#include "tools/media/MediaReader.h"
#include "tools/media/Output.h"
#include "tools/media/TimeSpec.h"

namespace media {

using namespace hosts;

namespace {

// Audio kept before the first key picture when no --start is given: the
// lead of the audio over the pictures, and audio of pictures left out, up
// to this much.
constexpr int64_t kMaxLeadUs = 30000000;

void PrintNote(const std::string& line) {
  std::fflush(stdout);
  std::fprintf(stderr, "framesift: note: %s\n", line.c_str());
}

std::string Count(uint64_t n, const char* one, const char* many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

// The remux of one recording: pictures and audio packets in, packets out,
// from a key picture on and up to --end, with the audio of the same span.
class Remuxing {
 public:
  Remuxing(const RemuxOptions& o, MediaReader& reader, const std::function<void(const std::string&)>& note)
      : m_o(o), m_reader(reader), m_note(note), m_out(o.output, o.format, o.force),
        m_start(TimeSpec::Parse(o.start, "--start")), m_end(TimeSpec::Parse(o.end, "--end")) {
    if (const std::optional<int> order = m_start.CompareWith(m_end); order && *order >= 0)
      throw Failure(kExitUsage, "--start " + o.start + " is not before --end " + o.end);
  }

  void OnPicture(const Picture& p) {
    if (!m_seen) {
      m_seen = true;
      m_start.NeedDates(p.info, m_reader.Source().Name());
      m_end.NeedDates(p.info, m_reader.Source().Name());
    }
    m_last = {p.at, p.info, m_reader.TimeText(p)};
    if (m_done) {
      ++m_picturesAfter;
      return;
    }
    const bool after = m_start.Given() && m_start.Compare(p.at, p.info) > 0;
    if (m_live || (m_candidate && (after || !m_start.Given()))) {
      // In the range: up to the first key picture at or after --end.
      if (p.key && m_end.Given() && m_end.Compare(p.at, p.info) >= 0) {
        GoLive();
        m_done = true;
        m_endKey = {p.at, p.info, m_reader.TimeText(p)};
        m_audioTo = p.pts;
        ++m_picturesAfter;
        return;
      }
      GoLive();
      if (p.key) ++m_keys;
      Emit(Video(p));
      return;
    }
    // Before the start: the group of pictures of the last key picture at or
    // before it waits.
    if (p.key) {
      if (m_end.Given() && m_end.Compare(p.at, p.info) >= 0)
        throw Failure(kExitUsage, "--end " + m_o.end + ": the range ends at or before its first key picture (" +
                                      m_reader.TimeText(p) + "), so it holds no picture");
      // A new beginning: the pictures before it are outside the range, and
      // with --start the audio before it too.
      std::erase_if(m_pending, [&](const Queued& q) {
        const bool out = q.video || (m_start.Given() && q.us < p.pts);
        if (out) ++(q.video ? m_picturesBefore : m_audioBefore);
        return out;
      });
      m_candidate = true;
      m_keys = 1;
      m_startKey = {p.at, p.info, m_reader.TimeText(p)};
      m_audioFrom = m_start.Given() ? p.pts : INT64_MIN;
      m_firstKeyPts = p.pts;
      Describe(p);
    }
    if (!m_candidate) return;  // the reader hands out no picture before a key picture
    m_pending.push_back(Video(p));
    if (!m_start.Given()) GoLive();
  }

  void OnAudio(const AudioPacket& a) {
    if (m_done && a.us >= m_audioTo) {
      ++m_audioAfter;
      return;
    }
    if (a.us < m_audioFrom) {
      ++m_audioBefore;
      return;
    }
    Queued q{false, std::vector<uint8_t>(a.data, a.data + a.size), a.us, a.us, a.durationUs, true};
    if (m_live) {
      Emit(std::move(q));
      return;
    }
    m_pending.push_back(std::move(q));
    // Before any key picture only so much audio waits.
    while (!m_candidate && !m_pending.empty() && m_pending.front().us < a.us - kMaxLeadUs) {
      m_pending.pop_front();
      ++m_audioBefore;
    }
  }

  void Finish() {
    if (!m_live && m_candidate) {
      // A --start past the last picture would give the last group of
      // pictures: the range lies outside the recording.
      if (m_start.Given() && m_start.Compare(m_last.at, m_last.info) < 0)
        throw Failure(kExitUsage, "--start " + m_o.start + ": the recording ends before it (its last picture is at " +
                                      m_last.text + ")");
      GoLive();
    }
    if (!m_live) throw Failure(kExitInput, m_reader.Source().Name() + ": no key picture to begin the video with");
    if (!m_header) WriteHeader();
    m_out.Finish();
    // A range inside one group of pictures gives that group.
    const bool widened = (m_start.Given() && m_start.Compare(m_startKey.at, m_startKey.info) != 0) ||
                         (m_end.Given() && (!m_endKey || m_end.Compare(m_endKey->at, m_endKey->info) != 0));
    if (m_keys == 1 && widened)
      m_note("the range lies inside one group of pictures: widened to it, from its key picture at " + m_startKey.text +
             (m_endKey ? " to the next one at " + m_endKey->text : std::string(" to the end")));
  }

  std::string Report() const {
    const LeftOut& l = m_reader.Left();
    std::vector<std::string> out;
    if (l.damaged) out.push_back(Count(l.damaged, "damaged frame", "damaged frames"));
    if (l.afterDamage)
      out.push_back(Count(l.afterDamage, "predicted picture", "predicted pictures") + " after a damaged one");
    if (l.beforeKey) out.push_back(Count(l.beforeKey, "picture", "pictures") + " before the first key picture");
    if (m_openGroup)
      out.push_back(Count(m_openGroup, "picture", "pictures") + " shown before the first key picture (open group)");
    if (l.unknownVideo) out.push_back(Count(l.unknownVideo, "picture", "pictures") + " of a video codec not written");
    if (l.placeholders)
      out.push_back(Count(l.placeholders, "empty VOP", "empty VOPs") + " that held the slot of a packed B-VOP");
    if (l.unslotted) out.push_back(Count(l.unslotted, "packed VOP", "packed VOPs") + " without a slot");
    if (l.audio) out.push_back(Count(l.audio, "audio frame", "audio frames") + " of unknown codec");
    if (m_audioDropped)
      out.push_back(Count(m_audioDropped, "audio packet", "audio packets") + " with no stream to go in");
    if (m_audioLate)
      out.push_back(Count(m_audioLate, "audio packet", "audio packets") + " from before the file's start");
    if (m_picturesBefore || m_audioBefore)
      out.push_back(Frames(m_picturesBefore, m_audioBefore) +
                    (m_start.Given() ? " before --start" : " before the first key picture"));
    if (m_picturesAfter || m_audioAfter) out.push_back(Frames(m_picturesAfter, m_audioAfter) + " from --end on");
    if (l.data) out.push_back(Count(l.data, "data frame", "data frames") + " (not audio or video)");
    if (l.damagedData) out.push_back(Count(l.damagedData, "stretch", "stretches") + " of damaged data");
    std::string audio;
    if (m_out.HasAudio())
      audio =
          fmt::format(", {} ({} Hz)", Count(m_audioPackets, "audio packet", "audio packets"), m_reader.Audio().rate);
    return fmt::format("{}: {} {}, {} {}x{}{}; left out: {}", m_o.output, m_out.FormatName(),
                       Count(m_videoPackets, "video frame", "video frames"), avcodec_get_name(m_codec), m_width,
                       m_height, audio, out.empty() ? std::string("nothing") : fmt::format("{}", fmt::join(out, ", ")));
  }

 private:
  struct Queued {
    bool video;
    std::vector<uint8_t> bytes;
    int64_t us, dts, durationUs;  // us: presentation
    bool key;
  };
  struct Moment {
    int64_t at = 0;
    FSX_FrameInfo info{};
    std::string text;
  };

  static Queued Video(const Picture& p) {
    return {true, std::vector<uint8_t>(p.data, p.data + p.size), p.pts, p.dts, p.duration, p.key};
  }

  static std::string Frames(uint64_t pictures, uint64_t audio) {
    if (!audio) return Count(pictures, "picture", "pictures");
    if (!pictures) return Count(audio, "audio packet", "audio packets");
    return Count(pictures, "picture", "pictures") + " and " + Count(audio, "audio packet", "audio packets");
  }

  void Describe(const Picture& p) {
    m_codec = p.codec;
    m_width = p.info.Width;
    m_height = p.info.Height;
    if (!m_width || !m_height || p.codec == AV_CODEC_ID_H264 || p.codec == AV_CODEC_ID_MPEG4) {
      int w = 0, h = 0;
      UnitParser::PictureSize(p.codec, p.data, p.size, &w, &h);
      if (w > 0 && h > 0) m_width = w, m_height = h;
    }
    m_headers = CodecHeaders(p.codec, p.data, p.size);
    if (!m_out.CanHold(m_codec))
      throw Failure(kExitInput,
                    m_o.output + ": " + m_out.FormatName() + " cannot hold " + avcodec_get_name(m_codec) + " video");
  }

  void GoLive() {
    m_live = true;
    std::deque<Queued> pending;
    pending.swap(m_pending);
    for (Queued& q : pending) Emit(std::move(q));
  }

  void Emit(Queued q) {
    // Pictures of an open group that are shown before its key picture
    // refer to pictures not written.
    if (q.video && q.us < m_firstKeyPts) {
      ++m_openGroup;
      return;
    }
    if (!m_header) {
      // The header waits for the first picture (the file starts at the
      // earliest frame, which may be a picture decoded before the audio
      // that leads it) and for what the audio will be.
      m_queuedVideo = m_queuedVideo || q.video;
      m_queue.push_back(std::move(q));
      const int64_t span = m_queue.back().us - m_queue.front().us;
      if (m_queuedVideo && (m_reader.AudioDecided() || span >= 2000000)) WriteHeader();
      return;
    }
    Write(q);
  }

  void WriteHeader() {
    m_out.AddVideo(m_codec, m_width, m_height, m_headers, m_reader.PictureRate());
    const AudioFormat& a = m_reader.Audio();
    std::vector<std::string> notes;
    if (!m_reader.AudioNote().empty()) notes.push_back(m_reader.AudioNote());
    if (m_reader.AudioDecided() && !a.Known() && !a.why.empty()) {
      notes.push_back("audio left out: " + a.why);
    } else if (a.Known() && m_reader.AudioDecided()) {
      if (m_out.CanHold(a.codec))
        m_out.AddAudio(a);
      else
        notes.push_back(std::string("audio left out: ") + m_out.FormatName() + " cannot hold " +
                        avcodec_get_name(a.codec) + " audio; write .mkv to keep it");
    }
    if (m_reader.RateGuessed())
      notes.push_back("the recording gives no frame rate: 25 frames a second taken (see --rate)");
    m_out.Begin();  // an output that cannot be made is the one line said
    for (const std::string& n : notes) m_note(n);
    m_header = true;
    // The file starts at its earliest frame: the first decoded picture, or
    // audio that leads it.
    for (const Queued& q : m_queue) m_base = std::min(m_base, q.dts);
    for (const Queued& q : m_queue) Write(q);
    m_queue.clear();
  }

  void Write(const Queued& q) {
    if (!q.video && !m_out.HasAudio()) {
      ++m_audioDropped;
      return;
    }
    if (q.dts < m_base) {  // came in after the header, from before the file's start
      ++(q.video ? m_openGroup : m_audioLate);
      return;
    }
    if (q.video) {
      m_out.WriteVideo(q.bytes.data(), q.bytes.size(), q.us - m_base, q.dts - m_base, q.durationUs, q.key);
      ++m_videoPackets;
    } else {
      m_out.WriteAudio(q.bytes.data(), q.bytes.size(), q.us - m_base, q.durationUs);
      ++m_audioPackets;
    }
  }

  const RemuxOptions& m_o;
  MediaReader& m_reader;
  const std::function<void(const std::string&)>& m_note;
  Output m_out;
  TimeSpec m_start, m_end;
  bool m_seen = false, m_candidate = false, m_live = false, m_done = false, m_header = false, m_queuedVideo = false;
  std::deque<Queued> m_pending, m_queue;
  int64_t m_base = INT64_MAX, m_firstKeyPts = INT64_MIN;
  int64_t m_audioFrom = INT64_MIN, m_audioTo = INT64_MAX;  // the audio of the pictures' span
  Moment m_startKey, m_last;
  std::optional<Moment> m_endKey;
  uint64_t m_keys = 0;
  AVCodecID m_codec = AV_CODEC_ID_NONE;
  int m_width = 0, m_height = 0;
  std::vector<uint8_t> m_headers;
  uint64_t m_videoPackets = 0, m_audioPackets = 0, m_audioDropped = 0, m_audioLate = 0, m_openGroup = 0;
  uint64_t m_picturesBefore = 0, m_audioBefore = 0, m_picturesAfter = 0, m_audioAfter = 0;
};

}  // namespace

std::string Remux(const RemuxOptions& o, const std::function<void(const std::string&)>& note) {
  std::error_code ec;
  if (std::filesystem::equivalent(o.input, o.output, ec))
    throw Failure(kExitUsage, o.output + ": is the recording itself; name another file");
  if (!o.audioCodec.empty()) NamedAudioFormat(o.audioCodec, FSX_FrameInfo{});  // a name that will not do ends here
  MediaReader reader(o.input, {o.rate, o.keepDamaged, o.audioCodec});
  Remuxing remux(o, reader, note);
  reader.Read([&](const Picture& p) { remux.OnPicture(p); }, [&](const AudioPacket& a) { remux.OnAudio(a); });
  remux.Finish();
  return remux.Report();
}

int RunRemux(const RemuxOptions& o) {
  NeedFile(o.input, "remux");
  fmt::print("{}\n", Remux(o, PrintNote));
  return kExitClean;
}

}  // namespace media
