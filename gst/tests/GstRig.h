// Helpers of the plugin tests: GStreamer set up once with the plugin of this
// build, the samples of framesift-make-samples, and pipelines run to their
// end with every buffer, event and message they give.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fsxgsttest {

using Bytes = std::vector<uint8_t>;

// The sample recordings, written once per test run; the path of one.
std::string Sample(const std::string& name);
Bytes ReadFile(const std::string& path);

struct Out {
  uint64_t pts = 0, dts = 0, duration = 0;
  bool key = false, discont = false;
  Bytes bytes;
};

struct Gap {
  uint64_t start = 0, duration = 0;
};

struct Run {
  std::vector<Out> buffers;
  std::vector<Gap> gaps;
  std::vector<std::string> caps;      // every caps event, as text
  std::vector<GstMessage*> messages;  // warnings, infos and element messages (owned)
  bool eos = false;
  std::string error;  // the first error message, or empty
  ~Run();
  // The first message of a type with a details field, or null.
  const GstStructure* Details(GstMessageType type) const;
};

// Runs "<source> ! framesiftdemux name=d ! appsink" to its end (or a time-out).
// source: a pipeline fragment such as "filesrc location=...".
Run Play(const std::string& source);

// Runs a built pipeline to its end, taking the buffers of the given appsink.
Run PlayPipeline(GstElement* pipeline, GstElement* appsink);

// Runs a whole pipeline description to its end, taking the buffers of the
// appsink named "out".
Run Launch(const std::string& description);

// playbin of a file to its end: the decoded pictures at an appsink, audio
// to a fakesink.
Run Playbin(const std::string& path);

// Pushes bytes through appsrc in pieces of the given sizes (the last size
// repeated) and runs to the end.
Run PushPieces(const Bytes& bytes, const std::vector<size_t>& pieces);

// A pipeline in PAUSED, for seeks.
class Paused {
 public:
  // "filesrc ! framesiftdemux ! <chain> ! appsink": chain, such as
  // "h264parse ! avdec_h264", or empty.
  explicit Paused(const std::string& file, const std::string& chain = "");
  ~Paused();
  // Seeks and answers the first buffer the element gives after it (before
  // the sink drops those before the segment), and the segment's start.
  bool Seek(uint64_t target, GstSeekFlags flags, Out& first, uint64_t& segmentStart);
  int64_t Duration();

  struct Seen {
    bool want = false;
    bool have = false;
    Out first;
    uint64_t segmentStart = 0;
  };

 private:
  GstElement* m_pipeline = nullptr;
  GstElement* m_sink = nullptr;
  Seen m_seen;
};

}  // namespace fsxgsttest
