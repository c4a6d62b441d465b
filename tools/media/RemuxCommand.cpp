// framesift remux IN OUT: the video and audio of a recording into MP4 or
// Matroska, without re-encoding.
#include <fmt/format.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <vector>

#include "Cli.h"
#include "ElementaryStream.h"
#include "MediaOptions.h"
#include "MediaReader.h"
#include "Output.h"
#include "TimeSpec.h"

namespace cli::media {

namespace {

// Standard output is flushed first, so that the note keeps its place after earlier output when
// both streams go to one terminal.
void Note(const std::string& line) {
  std::fflush(stdout);
  std::fprintf(stderr, "framesift: note: %s\n", line.c_str());
}

std::string Count(uint64_t n, const char* one, const char* many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

// The remux of one recording: pictures and audio packets in, packets out,
// from a key picture on and up to --end.
class Remux {
 public:
  // Both arguments are held by reference and must outlive the Remux. A bad --start or --end throws
  // here, before Begin has made the output file.
  Remux(const RemuxOptions& o, MediaReader& reader)
      : m_o(o), m_reader(reader), m_out(o.output, o.format), m_start(TimeSpec::Parse(o.start, "--start")),
        m_end(TimeSpec::Parse(o.end, "--end")) {}

  // Pictures pass through three stages: waiting for a beginning (m_candidate), written as they
  // come (m_live), and ignored once the end is reached (m_done). The date check is made on the
  // first picture alone.
  void OnPicture(const Picture& p) {
    if (m_done) return;
    if (!m_seen) {
      m_seen = true;
      m_start.NeedDates(p.info, m_reader.Source().Name());
      m_end.NeedDates(p.info, m_reader.Source().Name());
    }
    if (m_live) {
      // The end is tested at key pictures, so the last group is written whole even where it runs
      // past --end. A key picture exactly at the end is already left out.
      if (p.key && m_end.Given() && m_end.Compare(p.us, p.info) >= 0) {
        m_done = true;
        return;
      }
      Emit(Packet(true, p.data, p.size, p.us, p.dtsUs, m_reader.Interval(), p.key));
      return;
    }
    // Before the start: the group of pictures of the last key picture at or
    // before it waits.
    const bool after = m_start.Given() && m_start.Compare(p.us, p.info) > 0;
    // With --start 12.5 and key pictures at 10, 12 and 14 s, the one at 12 replaces the one at 10,
    // and the first picture after 12.5 makes the group live. When no key picture lies at or before
    // the start, the first one after it is taken.
    if (p.key && (!after || !m_candidate)) {
      // A new beginning: only audio of its time on stays (audio may come
      // before the picture it goes with).
      std::erase_if(m_pending, [&](const Queued& q) { return q.video || q.us < p.us; });
      m_candidate = true;
      Describe(p);
    }
    // Pictures ahead of the first key picture cannot be decoded without it, so they do not wait.
    if (!m_candidate) return;
    m_pending.push_back(Packet(true, p.data, p.size, p.us, p.dtsUs, m_reader.Interval(), p.key));
    // Without --start the first key picture goes live at once.
    if (after || !m_start.Given()) GoLive();
  }

  // Audio is queued even before a key picture is found, since it may belong to the time of one
  // that comes later. Its decoding time equals its presentation time.
  void OnAudio(const AudioPacket& a) {
    if (m_done) return;
    if (m_live) Emit(Packet(false, a.data, a.size, a.us, a.us, a.durationUs, true));
    else m_pending.push_back(Packet(false, a.data, a.size, a.us, a.us, a.durationUs, true));
    // Before any key picture only a few seconds of audio wait.
    while (!m_candidate && !m_pending.empty() && m_pending.front().us < a.us - 5000000) m_pending.pop_front();
  }

  void Finish() {
    // The recording ended before any picture passed the start, so the last group that was waiting
    // is written after all.
    if (!m_live && m_candidate) GoLive();
    if (!m_live) throw Failure(kExitInput, m_reader.Source().Name() + ": no key picture to begin the video with");
    // A short recording can end while the packets still wait for the audio to be decided; this
    // writes the header and then those packets.
    if (!m_header) WriteHeader();
    m_out.Finish();
  }

  // Call it after Finish, when the counts are complete. Counts of zero are not mentioned, and with
  // none left the line says "nothing".
  void Report() const {
    const LeftOut& l = m_reader.Left();
    std::vector<std::string> out;
    if (l.damaged) out.push_back(Count(l.damaged, "damaged frame", "damaged frames"));
    if (l.afterDamage)
      out.push_back(Count(l.afterDamage, "predicted picture", "predicted pictures") + " after a damaged one");
    if (l.beforeKey) out.push_back(Count(l.beforeKey, "picture", "pictures") + " before the first key picture");
    if (l.unknownVideo) out.push_back(Count(l.unknownVideo, "picture", "pictures") + " of a video codec not written");
    if (l.audio) out.push_back(Count(l.audio, "audio frame", "audio frames") + " of unknown codec");
    if (m_audioDropped) out.push_back(Count(m_audioDropped, "audio packet", "audio packets") + " with no stream to go in");
    if (l.damagedData) out.push_back(Count(l.damagedData, "stretch", "stretches") + " of damaged data");
    std::string audio;
    if (m_out.HasAudio())
      audio = fmt::format(", {} ({} Hz)", Count(m_audioPackets, "audio packet", "audio packets"),
                          m_reader.Audio().rate);
    fmt::print("{}: {} {}, {} {}x{}{}; left out: {}\n", m_o.output, m_out.FormatName(),
               Count(m_videoPackets, "video frame", "video frames"), avcodec_get_name(m_codec), m_width, m_height,
               audio, out.empty() ? std::string("nothing") : fmt::format("{}", fmt::join(out, ", ")));
  }

 private:
  // The bytes are a copy, so a packet can wait in a queue after the callback that brought it has
  // returned.
  struct Queued {
    bool video;
    std::vector<uint8_t> bytes;
    int64_t us, dts, durationUs;
    bool key;
  };

  static Queued Packet(bool video, const uint8_t* p, size_t n, int64_t us, int64_t dts, int64_t durationUs, bool key) {
    return {video, std::vector<uint8_t>(p, p + n), us, dts, durationUs, key};
  }

  void Describe(const Picture& p) {
    m_codec = p.codec;
    m_width = p.info.Width;
    m_height = p.info.Height;
    // For H.264 and MPEG-4 the size found in the stream itself overrides the one in the frame
    // record; for other codecs it is looked up when the record lacks one. If the parser finds no
    // size, the record's values stay.
    if (!m_width || !m_height || p.codec == AV_CODEC_ID_H264 || p.codec == AV_CODEC_ID_MPEG4) {
      int w = 0, h = 0;
      UnitParser::PictureSize(p.codec, p.data, p.size, &w, &h);
      if (w > 0 && h > 0) m_width = w, m_height = h;
    }
    m_headers = CodecHeaders(p.codec, p.data, p.size);
    // Checked as soon as a beginning is chosen, before the header is written, so a codec that does
    // not fit leaves no output file behind.
    if (!m_out.CanHold(m_codec))
      throw Failure(kExitInput, m_o.output + ": " + m_out.FormatName() + " cannot hold " + avcodec_get_name(m_codec) +
                                    " video");
  }

  void GoLive() {
    if (m_pending.empty()) return;
    m_live = true;
    for (const Queued& q : m_pending)
      if (q.video) {
        // Decoding time, not presentation time, becomes zero: with B-pictures a key picture is
        // shown later than it is decoded, and the other base would make its first decoding time
        // negative. Earlier pictures were erased in OnPicture, so the first video packet here is
        // the key picture.
        m_base = q.dts;  // the first key picture
        break;
      }
    std::deque<Queued> pending;
    pending.swap(m_pending);
    for (Queued& q : pending) Emit(std::move(q));
  }

  void Emit(Queued q) {
    // Audio from before the first picture, and pictures of an open group
    // that are shown before it (they refer to pictures not written).
    if (q.us < m_base) return;
    if (!m_header) {
      m_queue.push_back(std::move(q));
      // The streams must be known before the header is written, so packets wait until the reader
      // has decided about audio or 2 seconds lie between the first and the last one queued.
      // WriteHeader also writes the packet just queued.
      const int64_t span = m_queue.back().us - m_queue.front().us;
      if (m_reader.AudioDecided() || span >= 2000000) WriteHeader();
      return;
    }
    Write(q);
  }

  // Runs once. Both streams are added before Begin, because the header fixes them, and the queued
  // packets follow in the order they came.
  void WriteHeader() {
    m_out.AddVideo(m_codec, m_width, m_height, m_headers);
    const AudioFormat& a = m_reader.Audio();
    std::vector<std::string> notes;
    if (m_reader.AudioDecided() && !a.Known() && !a.why.empty()) {
      notes.push_back("audio left out: " + a.why);
    } else if (a.Known()) {
      if (m_out.CanHold(a.codec)) m_out.AddAudio(a);
      else
        notes.push_back(std::string("audio left out: ") + m_out.FormatName() + " cannot hold " +
                        avcodec_get_name(a.codec) + " audio; write .mkv to keep it");
    }
    if (m_reader.RateGuessed()) notes.push_back("the recording gives no frame rate: 25 frames a second taken (see --rate)");
    m_out.Begin();  // an output that cannot be made is the one line said
    for (const std::string& n : notes) Note(n);
    m_header = true;
    for (const Queued& q : m_queue) Write(q);
    m_queue.clear();
  }

  // Times are moved so that the first key picture is decoded at 0: with m_base 12000000, audio at
  // 12040000 is written at 40000.
  void Write(const Queued& q) {
    if (q.video) {
      m_out.WriteVideo(q.bytes.data(), q.bytes.size(), q.us - m_base, q.dts - m_base, q.durationUs, q.key);
      ++m_videoPackets;
    } else if (m_out.HasAudio()) {
      m_out.WriteAudio(q.bytes.data(), q.bytes.size(), q.us - m_base, q.durationUs);
      ++m_audioPackets;
    } else if (m_reader.Audio().Known() && m_out.CanHold(m_reader.Audio().codec)) {
      ++m_audioDropped;  // audio that began after the header was written
    }
  }

  const RemuxOptions& m_o;
  MediaReader& m_reader;
  Output m_out;
  TimeSpec m_start, m_end;
  // These flags go from false to true and are not set back.
  bool m_seen = false, m_candidate = false, m_live = false, m_done = false, m_header = false;
  // m_pending holds packets until the start is settled, m_queue those that then wait for the
  // header.
  std::deque<Queued> m_pending, m_queue;
  int64_t m_base = 0;
  AVCodecID m_codec = AV_CODEC_ID_NONE;
  int m_width = 0, m_height = 0;
  std::vector<uint8_t> m_headers;
  uint64_t m_videoPackets = 0, m_audioPackets = 0, m_audioDropped = 0;
};

}  // namespace

int RunRemux(const RemuxOptions& o) {
  NeedFile(o.input, "remux");
  std::error_code ec;
  // With ec given, an output that does not exist yet yields false instead of an exception, so the
  // usual case goes on.
  if (std::filesystem::equivalent(o.input, o.output, ec))
    throw Failure(kExitUsage, o.output + ": is the recording itself; name another file");
  if (!o.audioCodec.empty()) NamedAudioFormat(o.audioCodec, FSX_FrameInfo{});  // a name that will not do ends here
  MediaReader reader(o.input, {o.rate, o.keepDamaged, o.audioCodec});
  Remux remux(o, reader);
  // Read drives the whole remux through the two callbacks; Finish then writes what still waits,
  // and must come before Report.
  reader.Read([&](const Picture& p) { remux.OnPicture(p); }, [&](const AudioPacket& a) { remux.OnAudio(a); });
  remux.Finish();
  remux.Report();
  return kExitClean;
}

}  // namespace cli::media
