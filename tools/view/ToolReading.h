// The host library's reading of a recording, as the view takes it: every
// frame with the time the tool gives its row, the problems as check reports
// them, and the summary info prints. The one place where the view meets the
// host library's reading (Recording, Summary, ElapsedClock and the names),
// so that the rest of the view depends on this file alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framesift.h"
#include "hosts/core/Format.h"

namespace view {

// One frame of the read.
struct SeenFrame {
  const FSX_FrameInfo* info;
  uint64_t offset;                // of the frame in the file
  bool exact;                     // false: where its payload begins (frames gathered from several places)
  bool wallClock;                 // the format's frames carry the recording's date and time
  std::optional<double> elapsed;  // the row's seconds from the start, as the tool shows them
  double rate;                    // pictures a second that time a video row (0: not told)
};

// One problem of the read, as check reports it.
struct SeenProblem {
  uint64_t offset, length;
  bool note;         // worth saying, no damage
  std::string kind;  // "checksum", "damaged-bytes", ...
  std::string json;  // check --json's object, on one line
  std::string row;   // check's line of text (with its line end)
};

// A read that could not be done (the message names no file).
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ToolReading {
 public:
  using FrameSink = std::function<void(const SeenFrame&)>;
  using ProblemSink = std::function<void(const SeenProblem&)>;

  // path: the file to open.
  explicit ToolReading(const std::string& path);
  ~ToolReading();
  ToolReading(const ToolReading&) = delete;
  ToolReading& operator=(const ToolReading&) = delete;

  // Reads the recording to its end in pieces (the regular file's tail is
  // parsed as a file: its last frame too); onProblem may be empty. Throws
  // ReadError.
  void Read(const FrameSink& onFrame, const ProblemSink& onProblem);

  // After the read: info --json's object (its "file" is the caller's).
  nlohmann::ordered_json Info() const;
  std::string FormatName() const;  // "jxmf", "avi", ...
  std::string Title() const;       // "JXMF frames", "AVI (h264)"
  bool WallClock() const;          // the rows carry the recording's date and time
  bool IsAvi() const;
  bool IsProgramStream() const;
  uint64_t Problems() const;
  uint64_t Notes() const;
  uint64_t DamagedBytes() const;
  uint64_t Size() const;

  // Words for a frame of this recording (during or after the read).
  std::string CodecName(const FSX_FrameInfo& f) const;
  static std::string KindName(const FSX_FrameInfo& f);
  static std::string FlagWords(uint32_t flags);
  // The frame's local date and time, "2024-03-09 14:30:10.040"; empty without a date.
  static std::string FrameTime(const FSX_FrameInfo& f);
  // check's header line of its rows of problems.
  static std::string ProblemHeader();

 private:
  hosts::Format Which() const;
  struct State;
  std::unique_ptr<State> m;
};

// The tool's listing of the files given: a file as it is, a folder as every
// regular file under it, sorted by path; error: why a name gives no file.
struct ListedPath {
  std::string path, error;
};
std::vector<ListedPath> ListFiles(const std::string& given);
// Empty when the library recognises a format in the file's first bytes;
// otherwise why not ("format not recognised", "empty input", ...).
std::string HeadProblem(const std::string& path);
// File names as the tool shows them: in text (quoted as a shell would where
// they are no text), and in JSON ("file", with "file_bytes" where needed).
std::string ShownName(const std::string& name);
void SetFile(nlohmann::ordered_json& j, const std::string& name);
// JSON text of v on one line; bytes that are no UTF-8 become U+FFFD.
std::string JsonText(const nlohmann::ordered_json& v);

}  // namespace view
