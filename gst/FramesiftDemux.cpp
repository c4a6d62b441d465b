#include "gst/FramesiftDemux.h"

#include <glib/gstdio.h>
#include <gst/base/gstflowcombiner.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framesift.h"
#include "gst/AudioCaps.h"
#include "gst/FrameClock.h"
#include "gst/SeekIndex.h"
#include "gst/VideoCaps.h"
#include "hosts/core/FrameFeed.h"
#include "hosts/core/Names.h"

GST_DEBUG_CATEGORY_STATIC(framesift_demux_debug);
#define GST_CAT_DEFAULT framesift_demux_debug

namespace fsxgst {
class Demux;
}

struct _GstFramesiftDemux {
  GstElement parent;
  GstPad* sinkpad;
  fsxgst::Demux* demux;
  gchar* audioCodec;  // the audio-codec property
};

enum { PROP_0, PROP_AUDIO_CODEC };

namespace fsxgst {
namespace {

// Frames whose bytes cannot be trusted: damaged data between frames, frames
// without payload, cut short, or failing a checksum. A sequence gap (frames
// lost before this one) or an unknown extension record leaves the frame
// itself whole.
constexpr uint32_t kDamage = FSX_ERR_LENGTH | FSX_ERR_HEADER_SUM | FSX_ERR_PAYLOAD_SUM | FSX_ERR_SKIPPED |
                             FSX_ERR_PICTURE_SUM | FSX_ERR_RECORD_SUM;

bool Damaged(const FSX_FrameInfo& f) {
  return f.MediaType == FSX_MEDIA_DAMAGED || f.ErrorFlags == FSX_ERR_NO_PAYLOAD || !f.Payload || !f.PayloadLength ||
         (f.ErrorFlags & kDamage);
}

bool IsKey(const FSX_FrameInfo& f) { return f.SubType == 0; }

// Video held while it is not yet known whether audio comes (the pads are
// announced complete once it is).
constexpr uint64_t kAudioWait = FrameClock::kSecond;

constexpr guint kChunk = 256 * 1024;  // bytes pulled at a time
// Bytes of no known format before the element gives up.
constexpr uint64_t kMaxUnknown = 1u << 20;

// Pushes bytes into a feed: false when the library refused them, or when
// the first kMaxUnknown bytes hold no format it knows.
bool Feed(hosts::FrameFeed& feed, const uint8_t* data, size_t size, const hosts::FrameFeed::OnFrame& onFrame) {
  if (!feed.Push(data, size, onFrame)) return false;
  return feed.Recognised() || feed.Size() < kMaxUnknown;
}

// After a start in the middle of a file, the times of some first frames are
// not yet those of a play from the start: a JXMF frame's milliseconds count
// the frames since its second began, so only frames after the first change
// of second are sure; a block stream's first picture may be the tail of one
// begun before the start. Frames of a start at the file's beginning are all
// sure.
class TrustGate {
 public:
  explicit TrustGate(bool fromMiddle = false) : m_fromMiddle(fromMiddle) {}
  bool Trust(const FSX_FrameInfo& f, hosts::Format format) {
    if (!m_fromMiddle) return true;
    if (f.StreamType == hosts::kStreamJxmf) {
      if (m_second < 0) m_second = f.Second;
      if (f.Second != m_second) m_fromMiddle = false;
      return !m_fromMiddle;
    }
    if (format == hosts::Format::Block && !m_firstSeen) {
      m_firstSeen = true;
      return false;
    }
    return true;
  }

 private:
  bool m_fromMiddle;
  int m_second = -1;
  bool m_firstSeen = false;
};

// Declared here because EnsurePad and Seek hand these callbacks to GStreamer, while their bodies
// need the complete Demux class.
gboolean SrcEvent(GstPad* pad, GstObject* parent, GstEvent* event);
gboolean SrcQuery(GstPad* pad, GstObject* parent, GstQuery* query);
void LoopTask(gpointer sinkpad);

// Where a play that shows 'keyPts' first starts reading.
struct StartPlan {
  // Byte position of an index entry, or 0 for the beginning of the file; it can lie well before
  // the key frame itself.
  uint64_t offset = 0;
  uint64_t keyPts = 0;
  // Time already passed at 'offset' when the index has no dates: the frames before the entry times
  // the frame interval. It is what the clock resumes from.
  uint64_t untimedPts = 0;
};

}  // namespace

// The element's state and work; the GObject type below forwards to it.
class Demux {
 public:
  explicit Demux(GstElement* element, GstPad* sinkpad)
      : m_element(element), m_sinkpad(sinkpad), m_flows(gst_flow_combiner_new()) {}
  ~Demux() {
    RemovePad();
    gst_flow_combiner_free(m_flows);
  }

  bool Reset();
  void RemovePad();

  // Push mode.
  GstFlowReturn Chain(GstBuffer* buffer);
  gboolean SinkEvent(GstEvent* event);
  // Pull mode.
  void Loop();
  bool Seek(GstEvent* event);
  gboolean Query(GstPad* pad, GstQuery* query);
  bool pull = false;
  std::string audioCodecName;  // the audio-codec property, or empty

 private:
  GstFlowReturn Process(GstBuffer* buffer);
  void OnFrame(const FSX_FrameInfo& f);
  void PushVideo(const FSX_FrameInfo& f, const VideoCaps& caps, const FrameTime& t);
  void EnsurePad(const VideoCaps& caps);
  void OnAudio(const FSX_FrameInfo& f);
  void EnsureAudioPad(const FSX_FrameInfo& f);
  GstPad* NewPad(const char* templ, const char* name, GstCaps* caps, const char* codecTag, const char* codec);
  // Pushes a video buffer, or holds it until the pads are complete.
  void EmitVideo(GstBuffer* buffer, const FrameTime& t);
  // Announces the pads complete (no more pads) and pushes the held video.
  void PadsComplete();
  bool AudioWanted() const;
  void DropHeld();
  // The event to every source pad; true when each took it.
  bool ToSources(GstEvent* event);
  void PushSegment(GstPad* pad, bool& need);
  GstBuffer* PayloadBuffer(const FSX_FrameInfo& f);
  void Finish();
  // The name of the file the bytes read so far were, whole from its start,
  // or empty.
  std::string WholeFile();
  void SendEnd();
  void ReportDropped();
  void LeftOut(const char* media, uint32_t codec);

  // Pull mode.
  void Start();
  std::string Location();
  // Reads the file from 'offset' through a private source and clock; the
  // visitor sees every whole video frame with its time and answers false to stop.
  template <typename Visit>
  void Scan(uint64_t offset, uint64_t untimedPts, FrameClock& clock, Visit&& visit);
  void EnsureBase();
  StartPlan FindStart(uint64_t target);
  void FindDuration();

  GstElement* m_element;
  GstPad* m_sinkpad;
  GstPad* m_videopad = nullptr;
  GstPad* m_audiopad = nullptr;
  // The flow of the pads together: one that is not linked stops nothing
  // while another is.
  GstFlowCombiner* m_flows;
  AudioCaps m_audioCodec;  // named by the user, or MPEG audio of a program stream
  bool m_audioNeedSegment = true;
  bool m_audioDiscont = true;
  int64_t m_audioNext = -1;  // where the next audio buffer begins (ns), -1: from its frame's time
  unsigned m_audioRate = 0, m_audioChannels = 0;
  bool m_padsComplete = false;
  struct Held {
    GstBuffer* buffer;
    FrameTime t;
  };
  std::vector<Held> m_held;
  // Video waits for a key picture: at the start, and after a damaged picture
  // (the predicted pictures after it would be decoded from one that is not there).
  bool m_waitKey = true;
  bool m_afterDamage = false;
  uint64_t m_droppedAfterDamage = 0;
  // The library's reading of the bytes (from the file's start, or from
  // where a seek began).
  std::unique_ptr<hosts::FrameFeed> m_source;
  FrameClock m_clock;
  VideoCaps m_caps;
  GstSegment m_segment{};
  guint32 m_seqnum = 0;
  guint m_groupId = 0;
  bool m_needSegment = true;
  bool m_needDiscont = true;
  bool m_ended = false;
  GstFlowReturn m_flow = GST_FLOW_OK;
  // The piece being parsed: frames inside it share its memory.
  GstBuffer* m_piece = nullptr;
  const uint8_t* m_pieceData = nullptr;
  size_t m_pieceSize = 0;
  // Damage and streams left out.
  uint64_t m_dropped = 0;
  uint64_t m_reported = 0;
  std::set<uint32_t> m_leftOut;
  // After a seek: frames before the chosen key frame are not shown.
  TrustGate m_gate;
  bool m_dropping = false;
  uint64_t m_dropUntil = 0;
  // Pull mode.
  bool m_started = false;
  uint64_t m_offset = 0;
  bool m_fromStart = true;  // the source reads the file from its beginning
  uint64_t m_bytesIn = 0;   // bytes pushed (push mode)
  std::string m_location;
  SeekIndex m_index;
  bool m_baseKnown = false;
  std::atomic<int64_t> m_duration{-1};
  std::atomic<int64_t> m_position{-1};
};

bool Demux::Reset() {
  m_source = std::make_unique<hosts::FrameFeed>();
  if (!m_source->Open()) {
    GST_ELEMENT_ERROR(m_element, RESOURCE, FAILED, ("Could not prepare the recorder parser."),
                      ("the library could not make a handle"));
    return false;
  }
  m_clock = FrameClock();
  m_caps = VideoCaps();
  gst_segment_init(&m_segment, GST_FORMAT_TIME);
  m_seqnum = gst_util_seqnum_next();
  m_groupId = gst_util_group_id_next();
  m_needSegment = m_needDiscont = true;
  m_ended = false;
  m_flow = GST_FLOW_OK;
  m_dropped = m_reported = 0;
  m_leftOut.clear();
  m_audioCodec = AudioCaps();
  if (!audioCodecName.empty()) {
    std::string why;
    m_audioCodec = AudioCaps::Named(audioCodecName, why);
    if (!m_audioCodec.known()) {
      GST_ELEMENT_ERROR(m_element, CORE, NEGOTIATION, ("%s", why.c_str()), (nullptr));
      return false;
    }
  }
  m_audioNeedSegment = m_audioDiscont = true;
  m_audioNext = -1;
  m_audioRate = m_audioChannels = 0;
  m_padsComplete = false;
  DropHeld();
  m_waitKey = true;
  m_afterDamage = false;
  m_droppedAfterDamage = 0;
  m_gate = TrustGate();
  m_dropping = false;
  m_started = false;
  m_offset = 0;
  m_fromStart = true;
  m_bytesIn = 0;
  m_location.clear();
  m_index.Clear();
  m_baseKnown = false;
  m_duration = -1;
  m_position = -1;
  return true;
}

void Demux::DropHeld() {
  for (Held& h : m_held) gst_buffer_unref(h.buffer);
  m_held.clear();
}

void Demux::RemovePad() {
  DropHeld();
  gst_flow_combiner_clear(m_flows);
  for (GstPad** pad : {&m_videopad, &m_audiopad})
    if (*pad) {
      gst_element_remove_pad(m_element, *pad);
      *pad = nullptr;
    }
}

bool Demux::ToSources(GstEvent* event) {
  bool ok = true;
  for (GstPad* pad : {m_videopad, m_audiopad})
    if (pad) ok = gst_pad_push_event(pad, gst_event_ref(event)) && ok;
  gst_event_unref(event);
  return ok;
}

bool Demux::AudioWanted() const { return m_audioCodec.known() || m_source->Which() == hosts::Format::ProgramStream; }

GstPad* Demux::NewPad(const char* templ, const char* name, GstCaps* caps, const char* codecTag, const char* codec) {
  GstElementClass* klass = GST_ELEMENT_GET_CLASS(m_element);
  GstPad* pad = gst_pad_new_from_template(gst_element_class_get_pad_template(klass, templ), name);
  gst_pad_set_event_function(pad, SrcEvent);
  gst_pad_set_query_function(pad, SrcQuery);
  gst_pad_use_fixed_caps(pad);
  gst_pad_set_active(pad, TRUE);
  gchar* id = gst_pad_create_stream_id(pad, m_element, name);
  GstEvent* start = gst_event_new_stream_start(id);
  g_free(id);
  gst_event_set_group_id(start, m_groupId);
  gst_pad_push_event(pad, start);
  gst_pad_set_caps(pad, caps);
  gst_caps_unref(caps);
  gst_element_add_pad(m_element, pad);
  gst_flow_combiner_add_pad(m_flows, pad);
  const std::string format = hosts::FormatTitle(m_source->StreamType(), m_source->Kind());
  GstTagList* tags = gst_tag_list_new(GST_TAG_CONTAINER_FORMAT, format.c_str(), codecTag, codec, nullptr);
  gst_pad_push_event(pad, gst_event_new_tag(tags));
  return pad;
}

void Demux::PadsComplete() {
  if (m_padsComplete) return;
  m_padsComplete = true;
  gst_element_no_more_pads(m_element);
  std::vector<Held> held;
  held.swap(m_held);
  for (Held& h : held) EmitVideo(h.buffer, h.t);
}

void Demux::PushSegment(GstPad* pad, bool& need) {
  if (!need) return;
  GstEvent* seg = gst_event_new_segment(&m_segment);
  gst_event_set_seqnum(seg, m_seqnum);
  gst_pad_push_event(pad, seg);
  need = false;
}

void Demux::LeftOut(const char* media, uint32_t codec) {
  uint32_t key = (media[0] == 'a' ? 0x10000u : 0) | (codec & 0xFFFF);
  if (!m_leftOut.insert(key).second) return;
  GST_ELEMENT_INFO_WITH_DETAILS(
      m_element, STREAM, CODEC_NOT_FOUND,
      ("The %s of codec %u is left out: the recording does not say what codec that is.", media, codec), (nullptr),
      ("media", G_TYPE_STRING, media, "codec", G_TYPE_UINT, codec, nullptr));
}

void Demux::ReportDropped() {
  if (m_dropped == m_reported) return;
  guint n = static_cast<guint>(m_dropped);
  guint after = static_cast<guint>(m_droppedAfterDamage);
  GST_ELEMENT_WARNING_WITH_DETAILS(m_element, STREAM, DEMUX,
                                   ("%u damaged frames were dropped, and %u predicted pictures after them.", n, after),
                                   ("frames with damage flags or damaged data between frames, and the predicted "
                                    "pictures after a damaged one up to the next key picture"),
                                   ("dropped", G_TYPE_UINT, n, "after-damage", G_TYPE_UINT, after, nullptr));
  m_reported = m_dropped;
}

// The length is checked before the subtraction, so the subtraction cannot wrap. In a piece of 1000
// bytes, a payload of 300 at offset 700 is shared, while one at 701 would reach past the end and
// is copied. During Finish there is no piece, so every payload is copied.
GstBuffer* Demux::PayloadBuffer(const FSX_FrameInfo& f) {
  // A payload inside the piece being parsed shares its memory; one the
  // library assembled in its own buffers is copied, as those are reused.
  if (m_piece && f.Payload >= m_pieceData && f.PayloadLength <= m_pieceSize &&
      static_cast<size_t>(f.Payload - m_pieceData) <= m_pieceSize - f.PayloadLength)
    return gst_buffer_copy_region(m_piece, GST_BUFFER_COPY_MEMORY, static_cast<gsize>(f.Payload - m_pieceData),
                                  f.PayloadLength);
  return gst_buffer_new_memdup(f.Payload, f.PayloadLength);
}

void Demux::EnsurePad(const VideoCaps& caps) {
  if (!m_videopad) {
    m_caps = caps;
    m_videopad = NewPad("video_%u", "video_0", caps.Make(), GST_TAG_VIDEO_CODEC, caps.Name());
    if (!AudioWanted() || m_audiopad) PadsComplete();
    return;
  }
  if (caps == m_caps) return;
  GstCaps* c = caps.Make();
  gst_pad_push_event(m_videopad, gst_event_new_caps(c));
  gst_caps_unref(c);
  m_caps = caps;
}

void Demux::EnsureAudioPad(const FSX_FrameInfo& f) {
  if (m_audiopad) return;
  m_audioRate = f.SampleRate ? f.SampleRate : 8000;
  m_audioChannels = f.Channels ? f.Channels : 1;
  m_audiopad = NewPad("audio_%u", "audio_0", m_audioCodec.Caps(m_audioRate, m_audioChannels), GST_TAG_AUDIO_CODEC,
                      m_audioCodec.name());
  if (m_videopad) PadsComplete();
}

void Demux::OnAudio(const FSX_FrameInfo& f) {
  // Program-stream audio is MPEG audio, whatever the property says (as in remux).
  if (m_source->Which() == hosts::Format::ProgramStream && !m_audiopad) m_audioCodec = AudioCaps::MpegAudio();
  if (!m_audioCodec.known()) {
    // No record names a real audio codec: the formats' numbers are their own.
    LeftOut("audio", f.Codec);
    return;
  }
  if (m_dropping) return;  // before the key picture a seek starts at
  EnsureAudioPad(f);
  PushSegment(m_audiopad, m_audioNeedSegment);
  // The frame's own time on the video's time line, where it has one.
  int64_t own = -1;
  const int64_t wall = FrameClock::WallMs(f);
  if (wall >= 0 && m_clock.timed())
    own = std::max<int64_t>(0, (wall - m_clock.baseMs()) * static_cast<int64_t>(FrameClock::kMs));
  const uint64_t samples = m_audioCodec.Samples(f.PayloadLength, m_audioChannels);
  const uint64_t duration = samples * FrameClock::kSecond / m_audioRate;
  int64_t pts = m_audioNext;
  // A stop in the recording (or the first frame): the frame's own time.
  if (pts < 0 || (own >= 0 && duration && std::llabs(own - pts) > static_cast<int64_t>(FrameClock::kSecond / 2))) {
    if (pts >= 0) m_audioDiscont = true;
    pts = own >= 0 ? own : std::max<int64_t>(0, m_position.load());
  }
  GstBuffer* buffer = PayloadBuffer(f);
  // MPEG audio is timed by its parser from the first time on.
  if (duration || m_audioNext < 0) GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(pts);
  if (duration) GST_BUFFER_DURATION(buffer) = duration;
  if (m_audioDiscont) {
    GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    m_audioDiscont = false;
  }
  m_audioNext = pts + static_cast<int64_t>(duration);
  GstFlowReturn r = gst_flow_combiner_update_pad_flow(m_flows, m_audiopad, gst_pad_push(m_audiopad, buffer));
  if (m_flow == GST_FLOW_OK) m_flow = r;
}

void Demux::OnFrame(const FSX_FrameInfo& f) {
  if (m_ended) return;
  if (Damaged(f)) {
    ++m_dropped;
    m_needDiscont = m_audioDiscont = true;
    // Damaged bytes between frames spoil no picture; a damaged or refused
    // picture spoils those predicted from it.
    if (f.MediaType == FSX_MEDIA_VIDEO || f.ErrorFlags == FSX_ERR_NO_PAYLOAD) m_waitKey = m_afterDamage = true;
    return;
  }
  if (f.MediaType == FSX_MEDIA_AUDIO) {
    OnAudio(f);
    return;
  }
  if (f.MediaType != FSX_MEDIA_VIDEO) return;  // analytics, pictures, text
  bool trusted = m_gate.Trust(f, m_source->Which());
  const VideoCaps of = VideoCaps::Of(f, m_source->Which());
  VideoCaps caps = m_videopad && of.codec == m_caps.codec ? m_caps.With(f) : of;
  if (caps.codec == VideoCodec::Unknown) {
    LeftOut("video", f.Codec);
    return;
  }
  FrameTime t = m_clock.Next(f);
  if (m_dropping) {
    if (!(trusted && IsKey(f) && t.pts >= m_dropUntil)) return;
    m_dropping = false;
    m_waitKey = m_afterDamage = false;
    t.gapDuration = 0;
  }
  if (m_waitKey) {
    if (!IsKey(f)) {
      if (m_afterDamage) ++m_droppedAfterDamage;
      return;
    }
    m_waitKey = m_afterDamage = false;
  }
  PushVideo(f, caps, t);
}

void Demux::PushVideo(const FSX_FrameInfo& f, const VideoCaps& caps, const FrameTime& t) {
  if (GST_CLOCK_TIME_IS_VALID(m_segment.stop) && t.pts >= m_segment.stop) {
    m_ended = true;
    return;
  }
  EnsurePad(caps);
  GstBuffer* buffer = PayloadBuffer(f);
  GST_BUFFER_PTS(buffer) = t.pts;
  GST_BUFFER_DTS(buffer) = t.pts;
  GST_BUFFER_DURATION(buffer) = t.duration;
  if (!IsKey(f)) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
  if (m_needDiscont || (f.ErrorFlags & FSX_ERR_SEQUENCE) || t.jumped) {
    GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    m_needDiscont = false;
  }
  m_position = static_cast<int64_t>(t.pts);
  EmitVideo(buffer, t);
}

void Demux::EmitVideo(GstBuffer* buffer, const FrameTime& t) {
  if (!m_padsComplete) {
    // Audio may yet come: its pad goes up before the pads are complete.
    m_held.push_back({buffer, t});
    if (t.pts >= m_held.front().t.pts + kAudioWait) PadsComplete();
    return;
  }
  PushSegment(m_videopad, m_needSegment);
  if (t.gapDuration) gst_pad_push_event(m_videopad, gst_event_new_gap(t.gapStart, t.gapDuration));
  GstFlowReturn r = gst_flow_combiner_update_pad_flow(m_flows, m_videopad, gst_pad_push(m_videopad, buffer));
  if (m_flow == GST_FLOW_OK) m_flow = r;
}

GstFlowReturn Demux::Process(GstBuffer* buffer) {
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    GST_ELEMENT_ERROR(m_element, STREAM, FAILED, ("Could not read the data."), (nullptr));
    return GST_FLOW_ERROR;
  }
  m_piece = buffer;
  m_pieceData = map.data;
  m_pieceSize = map.size;
  m_flow = GST_FLOW_OK;
  bool ok = Feed(*m_source, map.data, map.size, [this](const hosts::Frame& f) { OnFrame(f.info); });
  m_piece = nullptr;
  m_pieceData = nullptr;
  m_pieceSize = 0;
  gst_buffer_unmap(buffer, &map);
  if (!ok) {
    if (m_source->RefusedWith())
      GST_ELEMENT_ERROR(m_element, STREAM, FAILED, ("The parser refused the data."), ("%d", m_source->RefusedWith()));
    else
      GST_ELEMENT_ERROR(m_element, STREAM, WRONG_TYPE, ("This is not a recording the parser knows."),
                        ("no known format in the first %u bytes", static_cast<unsigned>(kMaxUnknown)));
    return GST_FLOW_ERROR;
  }
  return m_flow;
}

void Demux::Finish() {
  m_flow = GST_FLOW_OK;
  if (!m_ended) {
    m_source->WholeFile(WholeFile());
    m_source->Finish([this](const hosts::Frame& f) { OnFrame(f.info); });
  }
  if (m_videopad) PadsComplete();
  ReportDropped();
}

std::string Demux::WholeFile() {
  // When the whole file is parsed, the source skips as many frames as it has handed out. That
  // count fits only a reading from the beginning: after a start in the middle, 100 frames taken
  // would skip the first 100 of the file instead.
  if (!m_fromStart) return {};
  if (pull) return m_location;
  // Pushed bytes are the file's when upstream names a file of their size.
  std::string name = Location();
  GStatBuf st;
  if (name.empty() || g_stat(name.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) != m_bytesIn) return {};
  return name;
}

void Demux::SendEnd() {
  if (!m_videopad) {
    if (m_source->Recognised())
      GST_ELEMENT_ERROR(m_element, STREAM, CODEC_NOT_FOUND, ("The recording holds no video of a known codec."),
                        (nullptr));
    else
      GST_ELEMENT_ERROR(m_element, STREAM, WRONG_TYPE, ("This is not a recording the parser knows."), (nullptr));
    return;
  }
  if (m_segment.flags & GST_SEGMENT_FLAG_SEGMENT) {
    gint64 stop = GST_CLOCK_TIME_IS_VALID(m_segment.stop) ? static_cast<gint64>(m_segment.stop) : m_position.load();
    GstMessage* msg = gst_message_new_segment_done(GST_OBJECT(m_element), GST_FORMAT_TIME, stop);
    gst_message_set_seqnum(msg, m_seqnum);
    gst_element_post_message(m_element, msg);
    GstEvent* ev = gst_event_new_segment_done(GST_FORMAT_TIME, stop);
    gst_event_set_seqnum(ev, m_seqnum);
    ToSources(ev);
    return;
  }
  GstEvent* eos = gst_event_new_eos();
  gst_event_set_seqnum(eos, m_seqnum);
  ToSources(eos);
}

GstFlowReturn Demux::Chain(GstBuffer* buffer) {
  // Counted for WholeFile, which compares the sum with the size of the file upstream names.
  m_bytesIn += gst_buffer_get_size(buffer);
  GstFlowReturn r = Process(buffer);
  // The chain function owns the buffer. Output buffers that share its memory hold their own
  // references, so it can be released here.
  gst_buffer_unref(buffer);
  if (m_ended) return GST_FLOW_EOS;
  return r;
}

gboolean Demux::SinkEvent(GstEvent* event) {
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_EOS:
      Finish();
      SendEnd();
      gst_event_unref(event);
      return TRUE;
    case GST_EVENT_SEGMENT:
    case GST_EVENT_CAPS:
    case GST_EVENT_STREAM_START:
      // The element makes its own time segment and caps.
      gst_event_unref(event);
      return TRUE;
    case GST_EVENT_FLUSH_STOP: {
      // Upstream seeked: the bytes that follow begin anew.
      m_source = std::make_unique<hosts::FrameFeed>();
      m_source->Open();
      m_clock.Resume();
      m_needDiscont = m_audioDiscont = true;
      m_audioNext = -1;
      m_waitKey = true;
      DropHeld();  // video before the flush
      gst_flow_combiner_reset(m_flows);
      m_ended = false;
      m_fromStart = false;
      return ToSources(event);
    }
    default: return ToSources(event);
  }
}

// Asks upstream for its URI. The name is empty when upstream gives none or the URI is not a local
// file, and callers then do without index and whole-file parse.
std::string Demux::Location() {
  std::string name;
  GstQuery* query = gst_query_new_uri();
  if (gst_pad_peer_query(m_sinkpad, query)) {
    gchar* uri = nullptr;
    gst_query_parse_uri(query, &uri);
    if (uri) {
      gchar* file = g_filename_from_uri(uri, nullptr, nullptr);
      if (file) name = file;
      g_free(file);
      g_free(uri);
    }
  }
  gst_query_unref(query);
  return name;
}

template <typename Visit>
void Demux::Scan(uint64_t offset, uint64_t untimedPts, FrameClock& clock, Visit&& visit) {
  hosts::FrameFeed source;
  if (!source.Open()) return;
  clock.Resume(untimedPts);
  TrustGate gate(offset > 0);
  bool stop = false;
  auto onFrame = [&](const hosts::Frame& frame) {
    const FSX_FrameInfo& f = frame.info;
    if (stop || f.MediaType != FSX_MEDIA_VIDEO || Damaged(f)) return;
    bool trusted = gate.Trust(f, source.Which());
    if (VideoCaps::Of(f, source.Which()).codec == VideoCodec::Unknown) return;
    FrameTime t = clock.Next(f);
    if (!visit(f, t, trusted)) stop = true;
  };
  while (!stop) {
    GstBuffer* buffer = nullptr;
    GstFlowReturn r = gst_pad_pull_range(m_sinkpad, offset, kChunk, &buffer);
    if (r != GST_FLOW_OK) {
      if (r == GST_FLOW_EOS) source.Finish(onFrame);
      break;
    }
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      offset += map.size;
      if (!Feed(source, map.data, map.size, onFrame)) stop = true;
      gst_buffer_unmap(buffer, &map);
    } else {
      stop = true;
    }
    gst_buffer_unref(buffer);
  }
}

void Demux::EnsureBase() {
  if (m_baseKnown) return;
  // Set before the scan, so a file without any video is not scanned again at every seek.
  m_baseKnown = true;
  // The first video frame of the file sets time 0 (or shows that the
  // frames carry no time).
  FrameClock clock;
  int64_t firstKeyWall = -1;
  Scan(0, 0, clock, [&](const FSX_FrameInfo& f, const FrameTime&, bool) {
    if (!IsKey(f)) return true;
    firstKeyWall = FrameClock::WallMs(f);
    return false;
  });
  // The scanned clock has seen the start of the file, so it becomes the base where the play's
  // clock has none. Resume then readies it for the file's first frame.
  if (!m_clock.timed()) {
    m_clock = clock;
    m_clock.Resume();
  }
  // The index must already be built at this point; the wall time of the first key frame lines its
  // times up with the clock.
  if (m_index.size() && firstKeyWall >= 0) m_index.Calibrate(firstKeyWall);
}

// Gives the plan for the last sure key frame at or before 'target'. With key frames at 8, 10 and
// 12 s and a target of 11 s, keyPts becomes 10 s.
StartPlan Demux::FindStart(uint64_t target) {
  EnsureBase();
  // From a start somewhat before the target, the scan reads on to the first
  // sure frame after it and keeps the last sure key frame at or before it;
  // when none is found, the start moves further back, in the end to the
  // file's beginning.
  int64_t back = static_cast<int64_t>(FrameClock::kSecond);
  for (;;) {
    ptrdiff_t j = m_index.size() ? m_index.LastAtOrBefore(static_cast<int64_t>(target) - back, m_clock) : -1;
    StartPlan plan;
    if (j >= 0) {
      plan.offset = m_index.at(static_cast<size_t>(j)).offset;
      // With 250 frames before the entry and an interval of 40 ms, the clock resumes at 10 s.
      if (!m_index.dated()) plan.untimedPts = m_index.FramesBefore(static_cast<size_t>(j)) * m_clock.interval();
    }
    bool found = false;
    bool haveFirst = false;
    uint64_t firstKey = 0;
    // A copy for each round, so every attempt starts from the same base and the play's clock is
    // not moved.
    FrameClock clock = m_clock;
    Scan(plan.offset, plan.untimedPts, clock, [&](const FSX_FrameInfo& f, const FrameTime& t, bool trusted) {
      // An unsure time could end the scan too early or choose the wrong key frame, so such frames
      // are passed over.
      if (!trusted) return true;
      if (t.pts > target) return false;
      if (IsKey(f)) {
        found = true;
        plan.keyPts = t.pts;
      }
      return true;
    });
    if (!found && plan.offset == 0) {
      // Nothing at or before the target: the first key frame of the file.
      FrameClock first = m_clock;
      Scan(0, 0, first, [&](const FSX_FrameInfo& f, const FrameTime& t, bool) {
        if (!IsKey(f)) return true;
        haveFirst = true;
        firstKey = t.pts;
        return false;
      });
      plan.keyPts = haveFirst ? firstKey : 0;
      return plan;
    }
    if (found) return plan;
    // The distance goes 1, 4, 16, 64 s. For a target of 100 s the entries looked for are at or
    // before 99, 96, 84 and 36 s, so a long stretch without key frames takes few rounds.
    back *= 4;
  }
}

void Demux::FindDuration() {
  // The end of the last frame, read from the last indexed frames on (or from
  // the beginning of a small file without an index).
  uint64_t from = 0, untimed = 0;
  if (m_index.size()) {
    size_t last = m_index.size() - 1;
    int64_t lastEstimate = m_index.Estimate(last, m_clock);
    ptrdiff_t j = m_index.LastAtOrBefore(lastEstimate - static_cast<int64_t>(FrameClock::kSecond), m_clock);
    size_t e = j >= 0 ? static_cast<size_t>(j) : 0;
    from = j >= 0 ? m_index.at(e).offset : 0;
    if (!m_index.dated() && j >= 0) untimed = m_index.FramesBefore(e) * m_clock.interval();
  } else {
    gint64 size = 0;
    // Without an index the whole file would have to be read, so above 64 MiB the duration stays
    // unknown.
    if (!gst_pad_peer_query_duration(m_sinkpad, GST_FORMAT_BYTES, &size) || size > (64 << 20)) return;
  }
  FrameClock clock = m_clock;
  int64_t end = -1;
  Scan(from, untimed, clock, [&](const FSX_FrameInfo&, const FrameTime& t, bool trusted) {
    // The largest end is kept, as the last frame read need not be the one that ends last.
    if (trusted) end = std::max<int64_t>(end, static_cast<int64_t>(t.pts + t.duration));
    return true;
  });
  if (end < 0) return;
  m_duration = end;
  gst_element_post_message(m_element, gst_message_new_duration_changed(GST_OBJECT(m_element)));
}

// The order matters: the index needs the file name, EnsureBase calibrates the index, and
// FindDuration needs both the index and the time base.
void Demux::Start() {
  m_started = true;
  m_location = Location();
  if (!m_location.empty()) m_index.Build(m_location);
  GST_DEBUG_OBJECT(m_element, "file '%s', %u index entries", m_location.c_str(), static_cast<unsigned>(m_index.size()));
  EnsureBase();
  FindDuration();
}

void Demux::Loop() {
  if (!m_started) Start();
  GstBuffer* buffer = nullptr;
  GstFlowReturn r = gst_pad_pull_range(m_sinkpad, m_offset, kChunk, &buffer);
  if (r == GST_FLOW_OK) {
    m_offset += gst_buffer_get_size(buffer);
    r = Process(buffer);
    gst_buffer_unref(buffer);
    if (m_ended)
      r = GST_FLOW_EOS;
    else if (r == GST_FLOW_OK)
      return;
  }
  gst_pad_pause_task(m_sinkpad);
  if (r == GST_FLOW_EOS) {
    Finish();
    SendEnd();
    return;
  }
  if (r == GST_FLOW_FLUSHING) return;
  if (r == GST_FLOW_NOT_LINKED || r < GST_FLOW_EOS) {
    GST_ELEMENT_FLOW_ERROR(m_element, r);
    ToSources(gst_event_new_eos());
  }
}

bool Demux::Seek(GstEvent* event) {
  gdouble rate;
  GstFormat format;
  GstSeekFlags flags;
  GstSeekType startType, stopType;
  gint64 start, stop;
  gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
  if (format != GST_FORMAT_TIME || rate <= 0) return false;
  bool flush = flags & GST_SEEK_FLAG_FLUSH;
  guint32 seqnum = gst_event_get_seqnum(event);
  if (flush) {
    GstEvent* fs = gst_event_new_flush_start();
    gst_event_set_seqnum(fs, seqnum);
    gst_pad_push_event(m_sinkpad, gst_event_ref(fs));
    ToSources(fs);
  } else {
    gst_pad_pause_task(m_sinkpad);
  }
  GST_PAD_STREAM_LOCK(m_sinkpad);
  if (flush) {
    GstEvent* fs = gst_event_new_flush_stop(TRUE);
    gst_event_set_seqnum(fs, seqnum);
    gst_pad_push_event(m_sinkpad, gst_event_ref(fs));
    ToSources(fs);
  }
  if (!m_started) Start();
  GstSegment segment = m_segment;
  gboolean update = FALSE;
  gst_segment_do_seek(&segment, rate, format, flags, startType, start, stopType, stop, &update);
  StartPlan plan = FindStart(segment.position);
  GST_DEBUG_OBJECT(m_element,
                   "seek to %" GST_TIME_FORMAT ": key frame at %" GST_TIME_FORMAT ", reading from %" G_GUINT64_FORMAT,
                   GST_TIME_ARGS(segment.position), GST_TIME_ARGS(plan.keyPts), plan.offset);
  if (flags & GST_SEEK_FLAG_KEY_UNIT) {
    segment.start = segment.position = segment.time = plan.keyPts;
  }
  m_segment = segment;
  m_seqnum = seqnum;
  m_source = std::make_unique<hosts::FrameFeed>();
  m_source->Open();
  m_clock.Resume(plan.untimedPts);
  m_offset = plan.offset;
  m_fromStart = plan.offset == 0;
  m_gate = TrustGate(plan.offset > 0);
  m_dropping = true;
  m_dropUntil = plan.keyPts;
  m_needSegment = m_needDiscont = true;
  m_audioNeedSegment = m_audioDiscont = true;
  m_audioNext = -1;
  DropHeld();  // video before the seek
  gst_flow_combiner_reset(m_flows);
  m_ended = false;
  if (flags & GST_SEEK_FLAG_SEGMENT) {
    GstMessage* msg =
        gst_message_new_segment_start(GST_OBJECT(m_element), GST_FORMAT_TIME, static_cast<gint64>(m_segment.start));
    gst_message_set_seqnum(msg, seqnum);
    gst_element_post_message(m_element, msg);
  }
  gst_pad_start_task(m_sinkpad, LoopTask, m_sinkpad, nullptr);
  GST_PAD_STREAM_UNLOCK(m_sinkpad);
  return true;
}

}  // namespace fsxgst

gboolean fsxgst::Demux::Query(GstPad* pad, GstQuery* query) {
  switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_DURATION: {
      GstFormat format;
      gst_query_parse_duration(query, &format, nullptr);
      int64_t d = m_duration;
      if (format != GST_FORMAT_TIME || d < 0) break;
      gst_query_set_duration(query, GST_FORMAT_TIME, d);
      return TRUE;
    }
    case GST_QUERY_POSITION: {
      GstFormat format;
      gst_query_parse_position(query, &format, nullptr);
      int64_t p = m_position;
      if (format != GST_FORMAT_TIME || p < 0) break;
      gst_query_set_position(query, GST_FORMAT_TIME, p);
      return TRUE;
    }
    case GST_QUERY_SEEKING: {
      GstFormat format;
      gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
      if (format != GST_FORMAT_TIME) break;
      gst_query_set_seeking(query, GST_FORMAT_TIME, pull, 0, pull ? m_duration.load() : -1);
      return TRUE;
    }
    default: break;
  }
  return gst_pad_query_default(pad, GST_OBJECT(m_element), query);
}

namespace fsxgst {
namespace {

fsxgst::Demux& DemuxOf(GstObject* parent) { return *GST_FRAMESIFT_DEMUX(parent)->demux; }

gboolean SrcEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  Demux& d = DemuxOf(parent);
  if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
    // Pull mode seeks through the index; in push mode the seek goes upstream.
    gboolean done =
        d.pull ? d.Seek(event) : gst_pad_push_event(GST_FRAMESIFT_DEMUX(parent)->sinkpad, gst_event_ref(event));
    gst_event_unref(event);
    return done;
  }
  return gst_pad_event_default(pad, parent, event);
}

gboolean SrcQuery(GstPad* pad, GstObject* parent, GstQuery* query) { return DemuxOf(parent).Query(pad, query); }

void LoopTask(gpointer sinkpad) { DemuxOf(GST_OBJECT(GST_PAD_PARENT(GST_PAD(sinkpad)))).Loop(); }

GstFlowReturn SinkChain(GstPad*, GstObject* parent, GstBuffer* buffer) { return DemuxOf(parent).Chain(buffer); }

gboolean SinkEvent(GstPad*, GstObject* parent, GstEvent* event) { return DemuxOf(parent).SinkEvent(event); }

gboolean SinkActivate(GstPad* sinkpad, GstObject*) {
  // Pull mode where upstream can give bytes at any offset, else push mode.
  GstQuery* query = gst_query_new_scheduling();
  // Pull mode alone is not enough: the scans and seeks jump about in the file, so upstream must be
  // seekable too.
  bool pull = gst_pad_peer_query(sinkpad, query) &&
              gst_query_has_scheduling_mode_with_flags(query, GST_PAD_MODE_PULL, GST_SCHEDULING_FLAG_SEEKABLE);
  gst_query_unref(query);
  return gst_pad_activate_mode(sinkpad, pull ? GST_PAD_MODE_PULL : GST_PAD_MODE_PUSH, TRUE);
}

gboolean SinkActivateMode(GstPad* sinkpad, GstObject* parent, GstPadMode mode, gboolean active) {
  Demux& d = DemuxOf(parent);
  switch (mode) {
    case GST_PAD_MODE_PUSH: d.pull = false; return TRUE;
    case GST_PAD_MODE_PULL:
      if (active) {
        d.pull = true;
        return gst_pad_start_task(sinkpad, LoopTask, sinkpad, nullptr);
      }
      return gst_pad_stop_task(sinkpad);
    default: return FALSE;
  }
}

GstStaticPadTemplate kSinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-framesift; video/x-msvideo; video/mpeg, systemstream=(boolean)true"));

GstStaticPadTemplate kVideoTemplate =
    GST_STATIC_PAD_TEMPLATE("video_%u", GST_PAD_SRC, GST_PAD_SOMETIMES,
                            GST_STATIC_CAPS("video/x-h264, stream-format=(string)byte-stream; "
                                            "video/mpeg, mpegversion=(int)4, systemstream=(boolean)false; image/jpeg"));

GstStaticPadTemplate kAudioTemplate = GST_STATIC_PAD_TEMPLATE(
    "audio_%u", GST_PAD_SRC, GST_PAD_SOMETIMES,
    GST_STATIC_CAPS("audio/x-alaw; audio/x-mulaw; audio/x-raw; audio/mpeg, mpegversion=(int)1"));

}  // namespace
}  // namespace fsxgst

G_DEFINE_TYPE(GstFramesiftDemux, gst_framesift_demux, GST_TYPE_ELEMENT)

static void gst_framesift_demux_set_property(GObject* object, guint id, const GValue* value, GParamSpec* param) {
  GstFramesiftDemux* self = GST_FRAMESIFT_DEMUX(object);
  if (id != PROP_AUDIO_CODEC) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    return;
  }
  GST_OBJECT_LOCK(self);
  g_free(self->audioCodec);
  self->audioCodec = g_value_dup_string(value);
  self->demux->audioCodecName = self->audioCodec ? self->audioCodec : "";
  GST_OBJECT_UNLOCK(self);
}

static void gst_framesift_demux_get_property(GObject* object, guint id, GValue* value, GParamSpec* param) {
  GstFramesiftDemux* self = GST_FRAMESIFT_DEMUX(object);
  if (id != PROP_AUDIO_CODEC) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    return;
  }
  GST_OBJECT_LOCK(self);
  g_value_set_string(value, self->audioCodec);
  GST_OBJECT_UNLOCK(self);
}

static void gst_framesift_demux_init(GstFramesiftDemux* self) {
  self->sinkpad = gst_pad_new_from_static_template(&fsxgst::kSinkTemplate, "sink");
  gst_pad_set_activate_function(self->sinkpad, fsxgst::SinkActivate);
  gst_pad_set_activatemode_function(self->sinkpad, fsxgst::SinkActivateMode);
  gst_pad_set_chain_function(self->sinkpad, fsxgst::SinkChain);
  gst_pad_set_event_function(self->sinkpad, fsxgst::SinkEvent);
  gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);
  self->demux = new fsxgst::Demux(GST_ELEMENT(self), self->sinkpad);
  // A player that cannot set the property (gst-play-1.0, playbin) is told
  // through the environment.
  const char* named = g_getenv("FRAMESIFT_AUDIO_CODEC");
  self->audioCodec = named && *named ? g_strdup(named) : nullptr;
  self->demux->audioCodecName = self->audioCodec ? self->audioCodec : "";
}

static void gst_framesift_demux_finalize(GObject* object) {
  delete GST_FRAMESIFT_DEMUX(object)->demux;
  g_free(GST_FRAMESIFT_DEMUX(object)->audioCodec);
  G_OBJECT_CLASS(gst_framesift_demux_parent_class)->finalize(object);
}

static GstStateChangeReturn gst_framesift_demux_change_state(GstElement* element, GstStateChange transition) {
  fsxgst::Demux& d = *GST_FRAMESIFT_DEMUX(element)->demux;
  // The parent's change activates the pads and may start the task at once, so the source must
  // exist before it.
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED && !d.Reset()) return GST_STATE_CHANGE_FAILURE;
  GstStateChangeReturn r = GST_ELEMENT_CLASS(gst_framesift_demux_parent_class)->change_state(element, transition);
  // Only after the parent has stopped the streaming can the pad go, as Loop and Chain push through
  // it.
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) d.RemovePad();
  return r;
}

static void gst_framesift_demux_class_init(GstFramesiftDemuxClass* klass) {
  GObjectClass* object = G_OBJECT_CLASS(klass);
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  object->finalize = gst_framesift_demux_finalize;
  object->set_property = gst_framesift_demux_set_property;
  object->get_property = gst_framesift_demux_get_property;
  g_object_class_install_property(
      object, PROP_AUDIO_CODEC,
      g_param_spec_string("audio-codec", "Audio codec",
                          "The codec of the recording's audio, whose codec numbers name none: alaw, mulaw, pcm_s16le, "
                          "pcm_u8, ... (a sample format) or mp1, mp2, mp3, as framesift --audio-codec names them "
                          "(default: the environment's FRAMESIFT_AUDIO_CODEC; none: audio is left out)",
                          nullptr, static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
  element->change_state = gst_framesift_demux_change_state;
  gst_element_class_add_static_pad_template(element, &fsxgst::kSinkTemplate);
  gst_element_class_add_static_pad_template(element, &fsxgst::kVideoTemplate);
  gst_element_class_add_static_pad_template(element, &fsxgst::kAudioTemplate);
  gst_element_class_set_static_metadata(element, "Recorder stream demuxer", "Codec/Demuxer",
                                        "Cuts the streams of video recorders (JXMF, JXNK, start-code frames, block "
                                        "streams) into video frames",
                                        "Framesift developers");
  GST_DEBUG_CATEGORY_INIT(framesift_demux_debug, "framesiftdemux", 0, "recorder stream demuxer");
}

gboolean gst_framesift_demux_register(GstPlugin* plugin) {
  // Below the system's AVI and program-stream demuxers (primary rank),
  // which are preferred for those formats; the only one for the others.
  return gst_element_register(plugin, "framesiftdemux", GST_RANK_SECONDARY, GST_TYPE_FRAMESIFT_DEMUX);
}
