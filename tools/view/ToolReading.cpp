/*
 * Reads one recording through the host library and hands its frames and problems on as the view's
 * own plain structs. Read takes each frame through the clock and the summary before the caller's
 * sink sees it, while problems travel through a small forwarder to the caller. The words, counts
 * and summary asked for afterwards come from the same recording and summary objects, so the counts
 * are those of the read so far.
 */
#include "tools/view/ToolReading.h"

#include "hosts/core/ElapsedClock.h"
#include "hosts/core/Failure.h"
#include "hosts/core/FileNames.h"
#include "hosts/core/Format.h"
#include "hosts/core/Names.h"
#include "hosts/core/Recording.h"
#include "hosts/report/FileList.h"
#include "hosts/report/JsonText.h"
#include "hosts/report/ProblemList.h"
#include "hosts/report/Summary.h"

namespace view {

namespace {

// Hands each problem on as it is found; the note on frames of an
// unrecognised codec comes at the end (its offset tells where it belongs).
class Forward : public hosts::ProblemSink {
 public:
  void Add(const hosts::Problem& p) override {
    // The pointer is null outside a Read, and the caller's function may be empty: in both cases
    // the problem goes no further from here.
    if (to && *to)
      (*to)({p.offset, p.length, p.note, p.kind, hosts::JsonText(hosts::ProblemJson::Object(p)),
             hosts::ProblemRows::Row(p)});
  }
  const ToolReading::ProblemSink* to = nullptr;
};

}  // namespace

struct ToolReading::State {
  // The summary gets the recording and the forwarder's address, so both are declared before it:
  // members are built in that order and destroyed in reverse.
  explicit State(const std::string& path) : recording(path), summary(recording, &forward) {}
  hosts::Recording recording;
  Forward forward;
  hosts::Summary summary;
};

ToolReading::ToolReading(const std::string& path) : m(std::make_unique<State>(path)) {}
// Defined here because unique_ptr needs the whole State to delete it, which the header only
// declares.
ToolReading::~ToolReading() = default;

void ToolReading::Read(const FrameSink& onFrame, const ProblemSink& onProblem) {
  m->forward.to = &onProblem;
  hosts::ElapsedClock clock(m->recording);
  try {
    m->recording.Read([&](const hosts::Frame& f) {
      const hosts::RowTime t = clock.Next(f);
      m->summary.Add(f);
      onFrame({&f.info, f.offset, f.exact, t.wallClock, t.elapsed, t.rate.Fps()});
    });
    // Finish comes before the pointer is cleared, so that what is reported only at the end still
    // reaches the caller.
    m->summary.Finish();
    m->forward.to = nullptr;
  } catch (const hosts::Failure& e) {
    m->forward.to = nullptr;
    // The message names the file it opened: the caller names it.
    std::string what = e.what();
    // With the name a.avi, "a.avi: empty input" becomes "empty input"; a message that begins
    // otherwise is passed on whole.
    const std::string prefix = m->recording.Name() + ": ";
    if (what.compare(0, prefix.size(), prefix) == 0) what = what.substr(prefix.size());
    throw ReadError(what);
  }
}

nlohmann::ordered_json ToolReading::Info() const {
  nlohmann::ordered_json j = m->summary.InfoJson();
  // Erasing a key that is absent does nothing, so an object without file_bytes passes too.
  j.erase("file");
  j.erase("file_bytes");
  return j;
}

std::string ToolReading::FormatName() const {
  return hosts::FormatName(m->recording.StreamType(), m->recording.Kind());
}
std::string ToolReading::Title() const { return m->summary.Title(); }
bool ToolReading::WallClock() const { return hosts::HasWallClock(m->recording.StreamType(), m->recording.Kind()); }
bool ToolReading::IsAvi() const { return Which() == hosts::Format::Avi; }
bool ToolReading::IsProgramStream() const { return Which() == hosts::Format::ProgramStream; }
hosts::Format ToolReading::Which() const { return hosts::FormatOf(m->recording.StreamType(), m->recording.Kind()); }
uint64_t ToolReading::Problems() const { return m->summary.ProblemCount(); }
uint64_t ToolReading::Notes() const { return m->summary.Notes(); }
uint64_t ToolReading::DamagedBytes() const { return m->summary.DamagedBytes(); }
uint64_t ToolReading::Size() const { return m->recording.Size(); }

std::string ToolReading::CodecName(const FSX_FrameInfo& f) const { return m->recording.Reading().CodecName(f); }
std::string ToolReading::KindName(const FSX_FrameInfo& f) { return hosts::KindName(f); }
std::string ToolReading::FlagWords(uint32_t flags) { return hosts::FlagWords(flags); }
std::string ToolReading::FrameTime(const FSX_FrameInfo& f) { return hosts::FrameTime(f); }
std::string ToolReading::ProblemHeader() { return hosts::ProblemRows::Header(); }

std::vector<ListedPath> ListFiles(const std::string& given) {
  std::vector<ListedPath> out;
  const hosts::FileList list({given});
  for (const hosts::ListedFile& f : list.Files()) out.push_back({f.path, f.error});
  return out;
}

std::string HeadProblem(const std::string& path) { return hosts::FileList::HeadProblem(path); }
std::string ShownName(const std::string& name) { return hosts::ShownName(name); }
void SetFile(nlohmann::ordered_json& j, const std::string& name) { hosts::SetFile(j, name); }
std::string JsonText(const nlohmann::ordered_json& v) { return hosts::JsonText(v); }

}  // namespace view
