/*
 * Runs GStreamer pipelines for the tests and gathers what comes out of them. Play, Launch,
 * Playbin, PlayPipeline and PushPieces differ in how they get their pipeline, then share RunToEnd,
 * which pulls samples and bus messages on the calling thread while the OnEvent probe notes gaps
 * and caps as they reach the sink. Paused instead keeps one pipeline prerolled: its OnSeekData
 * probe fills m_seen, which Seek arms before it seeks and reads afterwards. The sample files are
 * made at the first call of Sample.
 */
#include "gst/tests/GstRig.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fsxgsttest {
namespace {

constexpr GstClockTime kTimeout = 60 * GST_SECOND;

std::string SampleDir() {
  // The static runs the lambda once per process; later calls only return the path.
  static const std::string dir = [] {
    // One folder per test process: ctest runs several at once.
    gchar* made = g_dir_make_tmp("framesift-gst-samples-XXXXXX", nullptr);
    std::string d = made ? made : std::string(FRAMESIFT_GST_TEST_DIR);
    g_free(made);
    std::string cmd = "'" FRAMESIFT_MAKE_SAMPLES "' '" + d + "' > /dev/null";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "framesift-make-samples failed\n");
    // An exit handler takes no arguments, so the command is static. It is constructed before
    // atexit registers the handler and is therefore destroyed only after the handler has run.
    static std::string removeAtExit;
    removeAtExit = "rm -rf '" + d + "'";
    std::atexit([] { (void)!std::system(removeAtExit.c_str()); });
    return d;
  }();
  return dir;
}

GstPadProbeReturn OnEvent(GstPad*, GstPadProbeInfo* info, gpointer data) {
  Run& run = *static_cast<Run*>(data);
  GstEvent* ev = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(ev) == GST_EVENT_GAP) {
    GstClockTime ts, dur;
    gst_event_parse_gap(ev, &ts, &dur);
    run.gaps.push_back({ts, dur});
  } else if (GST_EVENT_TYPE(ev) == GST_EVENT_CAPS) {
    GstCaps* caps;
    gst_event_parse_caps(ev, &caps);
    gchar* s = gst_caps_to_string(caps);
    run.caps.push_back(s);
    g_free(s);
  }
  return GST_PAD_PROBE_OK;
}

// Copies the fields and the bytes, so the result outlives the sample. Unset time stamps stay
// GST_CLOCK_TIME_NONE, and a buffer that cannot be mapped gives empty bytes.
Out FromSample(GstSample* sample) {
  Out o;
  GstBuffer* b = gst_sample_get_buffer(sample);
  o.pts = GST_BUFFER_PTS(b);
  o.dts = GST_BUFFER_DTS(b);
  o.duration = GST_BUFFER_DURATION(b);
  o.key = !GST_BUFFER_FLAG_IS_SET(b, GST_BUFFER_FLAG_DELTA_UNIT);
  o.discont = GST_BUFFER_FLAG_IS_SET(b, GST_BUFFER_FLAG_DISCONT);
  GstMapInfo map;
  if (gst_buffer_map(b, &map, GST_MAP_READ)) {
    o.bytes.assign(map.data, map.data + map.size);
    gst_buffer_unmap(b, &map);
  }
  return o;
}

// Runs a built pipeline to its end, taking the buffers of 'sink' (or of the
// appsink named "out").
void RunToEnd(GstElement* pipeline, Run& run, GstElement* given = nullptr) {
  // Both ways yield a reference of our own (the lookup by name returns a new one), so the single
  // unref at the end fits either.
  GstElement* sink = given ? GST_ELEMENT(gst_object_ref(given)) : gst_bin_get_by_name(GST_BIN(pipeline), "out");
  GstPad* pad = gst_element_get_static_pad(sink, "sink");
  // Set before the pipeline starts, or the first caps event could pass unseen. The probe keeps the
  // address of run, which must stay valid until the pipeline is stopped.
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, OnEvent, &run, nullptr);
  gst_object_unref(pad);
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstClockTime waited = 0;
  bool done = false;
  while (!done && waited < kTimeout) {
    // Emptied on every turn: by default appsink holds back the end of stream until its queued
    // buffers are taken, so the EOS message depends on this loop.
    while (GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 0)) {
      run.buffers.push_back(FromSample(s));
      gst_sample_unref(s);
    }
    GstMessage* m = gst_bus_timed_pop_filtered(
        bus, 10 * GST_MSECOND,
        static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_WARNING | GST_MESSAGE_INFO |
                                    GST_MESSAGE_ELEMENT));
    // Each turn counts as 10 ms, so the 60 s limit allows at most 6000 turns. After that the run
    // ends with neither eos nor error set.
    waited += 10 * GST_MSECOND;
    if (!m) continue;
    if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS) {
      run.eos = done = true;
      gst_message_unref(m);
    } else if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) {
      GError* err = nullptr;
      gst_message_parse_error(m, &err, nullptr);
      run.error = err ? err->message : "error";
      g_clear_error(&err);
      done = true;
      gst_message_unref(m);
    } else {
      // The reference passes to run, whose destructor drops it; the other branches unref the
      // message themselves.
      run.messages.push_back(m);
    }
  }
  // Takes what was queued since the last turn, as after an error. It must come before the change
  // to NULL, which empties the appsink.
  while (GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 0)) {
    run.buffers.push_back(FromSample(s));
    gst_sample_unref(s);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(sink);
}

// Begins with a link so that it can follow any source fragment. sync=false delivers without
// waiting for the clock, and max-buffers=0 sets no limit on the queue, so the streaming thread is
// not blocked by a slow reader.
const char* kSink = " ! framesiftdemux name=d ! appsink name=out sync=false max-buffers=0 emit-signals=false";

}  // namespace

std::string Sample(const std::string& name) { return SampleDir() + "/" + name; }

// A file that cannot be opened gives empty Bytes, not an error.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Run::~Run() {
  for (GstMessage* m : messages) gst_message_unref(m);
}

// Only warnings and infos are parsed, so any other type answers null. The structure belongs to the
// message and is valid as long as this Run.
const GstStructure* Run::Details(GstMessageType type) const {
  for (GstMessage* m : messages) {
    if (GST_MESSAGE_TYPE(m) != type) continue;
    const GstStructure* details = nullptr;
    if (type == GST_MESSAGE_WARNING) gst_message_parse_warning_details(m, &details);
    if (type == GST_MESSAGE_INFO) gst_message_parse_info_details(m, &details);
    if (details) return details;
  }
  return nullptr;
}

Run Play(const std::string& source) { return Launch(source + kSink); }

Run PlayPipeline(GstElement* pipeline, GstElement* appsink) {
  Run run;
  RunToEnd(pipeline, run, appsink);
  return run;
}

Run Launch(const std::string& description) {
  Run run;
  GError* err = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &err);
  if (!pipeline) {
    run.error = err ? err->message : "no pipeline";
    g_clear_error(&err);
    return run;
  }
  RunToEnd(pipeline, run);
  gst_object_unref(pipeline);
  return run;
}

Run Playbin(const std::string& path) {
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  GstElement* audio = gst_element_factory_make("fakesink", nullptr);
  if (!playbin || !sink || !audio) {
    Run run;
    run.error = "no playbin, appsink or fakesink";
    return run;
  }
  g_object_set(sink, "sync", FALSE, "max-buffers", 0u, "emit-signals", FALSE, nullptr);
  g_object_set(audio, "sync", FALSE, nullptr);
  gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
  // This appsink is not named "out", so it is handed on by pointer rather than looked up.
  g_object_set(playbin, "uri", uri, "video-sink", sink, "audio-sink", audio, nullptr);
  g_free(uri);
  Run run = PlayPipeline(playbin, sink);
  gst_object_unref(playbin);
  return run;
}

Run PushPieces(const Bytes& bytes, const std::vector<size_t>& pieces) {
  Run run;
  // All bytes are queued before the pipeline starts; max-bytes=0 lifts the limit of the appsrc
  // queue for that.
  GstElement* pipeline =
      gst_parse_launch((std::string("appsrc name=src format=bytes max-bytes=0") + kSink).c_str(), nullptr);
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  size_t at = 0, i = 0;
  while (at < bytes.size()) {
    // Sizes {3, 5} over 10 bytes give pieces of 3, 5 and 2: the last size repeats, cut to what is
    // left. No sizes means one piece, and a size of 0 becomes 1 so that the loop advances.
    size_t n = pieces.empty() ? bytes.size() : pieces[std::min(i, pieces.size() - 1)];
    n = std::min(n ? n : 1, bytes.size() - at);
    gst_app_src_push_buffer(GST_APP_SRC(src), gst_buffer_new_memdup(bytes.data() + at, n));
    at += n;
    ++i;
  }
  gst_app_src_end_of_stream(GST_APP_SRC(src));
  gst_object_unref(src);
  RunToEnd(pipeline, run);
  gst_object_unref(pipeline);
  return run;
}

// Notes the start of each segment and, while Seek wants one, the first buffer. It sits on the
// sink's pad, so it sees buffers before the sink can drop them.
GstPadProbeReturn OnSeekData(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto& seen = *static_cast<Paused::Seen*>(data);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
    GstEvent* ev = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(ev) == GST_EVENT_SEGMENT) {
      const GstSegment* seg;
      gst_event_parse_segment(ev, &seg);
      seen.segmentStart = seg->start;
    }
    return GST_PAD_PROBE_OK;
  }
  if (seen.want && !seen.have) {
    GstBuffer* b = GST_PAD_PROBE_INFO_BUFFER(info);
    // FromSample reads a sample, so the bare buffer is wrapped in one for the call.
    GstSample* s = gst_sample_new(b, nullptr, nullptr, nullptr);
    seen.first = FromSample(s);
    gst_sample_unref(s);
    seen.have = true;
  }
  return GST_PAD_PROBE_OK;
}

Paused::Paused(const std::string& file, const std::string& chain) {
  std::string desc = "filesrc location=\"" + file + "\" ! framesiftdemux name=d" +
                     (chain.empty() ? "" : " ! " + chain) +
                     " ! appsink name=out sync=false max-buffers=0 emit-signals=false";
  m_pipeline = gst_parse_launch(desc.c_str(), nullptr);
  m_sink = gst_bin_get_by_name(GST_BIN(m_pipeline), "out");
  GstPad* pad = gst_element_get_static_pad(m_sink, "sink");
  gst_pad_add_probe(pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                    OnSeekData, &m_seen, nullptr);
  gst_object_unref(pad);
  gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
  // Going to PAUSED is asynchronous: this waits until the sink has prerolled, so that seeks and
  // duration queries meet a pipeline that is ready.
  gst_element_get_state(m_pipeline, nullptr, nullptr, kTimeout);
}

Paused::~Paused() {
  gst_element_set_state(m_pipeline, GST_STATE_NULL);
  gst_object_unref(m_sink);
  gst_object_unref(m_pipeline);
}

bool Paused::Seek(uint64_t target, GstSeekFlags flags, Out& first, uint64_t& segmentStart) {
  // Armed before the seek, since the new buffer may arrive on the streaming thread before
  // gst_element_seek returns.
  m_seen.have = false;
  m_seen.want = true;
  // FLUSH is added whatever the caller passes: in PAUSED the sink blocks on its preroll buffer,
  // and only a flush releases it.
  if (!gst_element_seek(m_pipeline, 1.0, GST_FORMAT_TIME, static_cast<GstSeekFlags>(flags | GST_SEEK_FLAG_FLUSH),
                        GST_SEEK_TYPE_SET, static_cast<gint64>(target), GST_SEEK_TYPE_NONE, -1))
    return false;
  if (gst_element_get_state(m_pipeline, nullptr, nullptr, kTimeout) == GST_STATE_CHANGE_FAILURE) return false;
  // The sink may have prerolled on a gap event: the buffer seen counts.
  for (int i = 0; i < 1000 && !m_seen.have; ++i) g_usleep(10000);
  m_seen.want = false;
  // Without a new buffer within the wait, first is what an earlier seek left, so callers must look
  // at the result before using it.
  first = m_seen.first;
  segmentStart = m_seen.segmentStart;
  return m_seen.have;
}

// In nanoseconds, or -1 when the pipeline cannot tell.
int64_t Paused::Duration() {
  gint64 d = -1;
  if (!gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &d)) return -1;
  return d;
}

}  // namespace fsxgsttest
