// The framesift tool's files and library views: extract writes exactly the
// payloads (and ffprobe reads the video where it is installed), plot writes
// well-formed SVG with one mark per key frame, index and walk agree with the
// frames the tool lists (the same records' numbers).
// The tool is built for POSIX hosts only.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "cli_run.h"
#include "framesift.h"

namespace fsxtest::cli {
namespace {

// Payloads of every video and audio frame, as the library gives them for
// the whole file pushed at once.
struct Payloads {
  std::string video, audio;
  int videoFrames = 0;
};

// The whole file goes in with one call, then frames are drawn until FSX_GetMediaFrame answers
// non-zero. The checks are EXPECT and not ASSERT because ASSERT returns without a value, which a
// function returning Payloads cannot do.
Payloads LibraryPayloads(const fs::path& file) {
  std::string bytes = ReadText(file);
  Payloads p;
  FSX_HANDLE h = nullptr;
  EXPECT_EQ(FSX_CreateStream(0, &h), 0);
  // The count taken must equal the file's size; a short take would make the reference payloads
  // incomplete. Sizes pass through int32_t, so an input has to stay below 2 GiB.
  EXPECT_EQ(FSX_InputData(h, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size())),
            static_cast<int32_t>(bytes.size()));
  FSX_FrameInfo f;
  while (FSX_GetMediaFrame(h, &f) == 0) {
    // The flag is compared as a whole, not as a bit: a frame that has bytes and carries other
    // flags beside FSX_ERR_NO_PAYLOAD still counts.
    if (!f.Payload || !f.PayloadLength || f.ErrorFlags == FSX_ERR_NO_PAYLOAD) continue;
    std::string data(reinterpret_cast<const char*>(f.Payload), f.PayloadLength);
    // The comma keeps both steps under the one if, so videoFrames grows only with frames whose
    // bytes were added.
    if (f.MediaType == FSX_MEDIA_VIDEO) p.video += data, ++p.videoFrames;
    if (f.MediaType == FSX_MEDIA_AUDIO) p.audio += data;
  }
  FSX_Destroy(h);
  return p;
}

// Each input is cut twice, by the tool and by LibraryPayloads, and the bytes must be equal. A
// second run with --video alone shows that no audio file is made unasked.
TEST(CliExtract, WritesExactlyThePayloads) {
  FSX_NEED_CLI();
  std::vector<fs::path> inputs = {Sample("jxmf-clean.jxmf"), Sample("startcode-clean.sc"), Sample("avi-clean.avi"),
                                  Sample("ps-clean.mpg")};
  // This clip is optional: without it the test still runs on the four samples.
  fs::path clip = fs::path(FRAMESIFT_SOURCE_DIR) / "tests/data/avi-h264-main-alaw.avi";
  if (fs::exists(clip)) inputs.push_back(clip);
  for (const fs::path& in : inputs) {
    SCOPED_TRACE(in.string());
    fs::path video = Scratch() / "out.video", audio = Scratch() / "out.audio";
    // The output names are the same for each input, so --force is needed from the second round on.
    Result r = RunCli({"extract", "--force", in.string(), "--video", video.string(), "--audio", audio.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    Payloads want = LibraryPayloads(in);
    // Two empty streams would compare equal, so the reference video must hold something for the
    // next check to mean anything.
    EXPECT_FALSE(want.video.empty());
    EXPECT_TRUE(ReadText(video) == want.video);
    EXPECT_TRUE(ReadText(audio) == want.audio);
    // Only the stream asked for.
    fs::remove(audio);
    ASSERT_EQ(RunCli({"extract", "--force", in.string(), "--video", video.string()}).status, 0);
    EXPECT_FALSE(fs::exists(audio));
  }
}

TEST(CliExtract, FfprobeReadsTheVideoFrameForFrame) {
  FSX_NEED_CLI();
  fs::path clip = fs::path(FRAMESIFT_SOURCE_DIR) / "tests/data/avi-h264-main-alaw.avi";
  if (!OnPath("ffprobe") || !fs::exists(clip)) GTEST_SKIP() << "ffprobe or the H.264 clip is missing";
  fs::path video = Scratch() / "clip.h264";
  ASSERT_EQ(RunCli({"extract", clip.string(), "--video", video.string()}).status, 0);
  // With -count_frames ffprobe decodes the stream to fill nb_read_frames, and csv=p=0 leaves out
  // the section name, so the output is just the codec, a comma and the count.
  Result probe = RunShell(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=codec_name,nb_read_frames -of csv=p=0 " +
      Quote(video.string()));
  ASSERT_EQ(probe.status, 0) << probe.err;
  EXPECT_EQ(probe.out, "h264," + std::to_string(LibraryPayloads(clip).videoFrames) + "\n");
}

// A small checker of well-formed XML: elements nest and close, attributes
// are quoted, text and attribute values hold only the five entities and
// character references. Answers the empty string or what is wrong.
std::string XmlProblem(const std::string& x, std::vector<std::string>* elements) {
  // Names of the elements still open, innermost last; an end tag must match the last one.
  std::vector<std::string> open;
  size_t i = 0, n = x.size();
  // Takes what stands between the & at this place and the next semicolon: "&amp;" gives "amp" and
  // holds, "& b;" gives " b" and does not. After a # the digits are not looked at.
  auto entity = [&](size_t at) {
    size_t end = x.find(';', at);
    if (end == std::string::npos) return false;
    std::string e = x.substr(at + 1, end - at - 1);
    return e == "amp" || e == "lt" || e == "gt" || e == "quot" || e == "apos" || (!e.empty() && e[0] == '#');
  };
  bool root = false;
  // Each round starts with i at a text character or at the < of a piece of markup, and moves i
  // past it or returns the problem.
  while (i < n) {
    if (x[i] != '<') {
      if (x[i] == '&' && !entity(i)) return "bad entity at " + std::to_string(i);
      if (open.empty() && !std::isspace(static_cast<unsigned char>(x[i]))) return "text outside the root";
      ++i;
      continue;
    }
    // The special forms are tried before the start tag. A comment that reached the last branch
    // would give an empty name, since ! is no name character, and be called a bad tag.
    if (x.compare(i, 5, "<?xml") == 0) {
      if (i != 0) return "declaration not first";
      i = x.find("?>", i);
      if (i == std::string::npos) return "open declaration";
      i += 2;
    } else if (x.compare(i, 4, "<!--") == 0) {
      i = x.find("-->", i);
      if (i == std::string::npos) return "open comment";
      i += 3;
    } else if (x.compare(i, 2, "</") == 0) {
      size_t end = x.find('>', i);
      if (end == std::string::npos) return "open end tag";
      std::string name = x.substr(i + 2, end - i - 2);
      // In "<a><b></a></b>" the last open name is b when </a> comes, so the answer is "end tag a
      // does not match".
      if (open.empty() || open.back() != name) return "end tag " + name + " does not match";
      open.pop_back();
      i = end + 1;
    } else {
      size_t j = i + 1;
      while (j < n && (std::isalnum(static_cast<unsigned char>(x[j])) || x[j] == ':' || x[j] == '-')) ++j;
      std::string name = x.substr(i + 1, j - i - 1);
      if (name.empty()) return "bad tag at " + std::to_string(i);
      // Nothing is open but a root was already seen, so this element would stand beside it.
      if (open.empty() && root) return "second root element";
      root = true;
      std::set<std::string> attributes;
      while (true) {
        while (j < n && std::isspace(static_cast<unsigned char>(x[j]))) ++j;
        if (j >= n) return "open tag " + name;
        // Leaves j on the > or the />, which the code after the loop needs to cut out the tag and
        // to tell whether it closes itself.
        if (x[j] == '>' || x.compare(j, 2, "/>") == 0) break;
        size_t k = j;
        while (k < n && x[k] != '=' && !std::isspace(static_cast<unsigned char>(x[k]))) ++k;
        std::string attribute = x.substr(j, k - j);
        if (!attributes.insert(attribute).second) return "repeated attribute " + attribute;
        // The length is tested first so that x[k + 1] is inside the string. In "<a x=1/>" k stands
        // at the = and a 1 follows, not a quote, so the answer is "unquoted x".
        if (k + 1 >= n || x[k] != '=' || (x[k + 1] != '"' && x[k + 1] != '\'')) return "unquoted " + attribute;
        // Only the quote character that opened the value ends it; the other kind may stand inside.
        size_t close = x.find(x[k + 1], k + 2);
        if (close == std::string::npos) return "open value of " + attribute;
        for (size_t v = k + 2; v < close; ++v) {
          if (x[v] == '<') return "< in " + attribute;
          if (x[v] == '&' && !entity(v)) return "bad entity in " + attribute;
        }
        j = close + 1;
      }
      // The stored text runs from the < up to, not including, the closing > or />, in the order
      // the tags open. So elements[0] is the root, and callers can search the attributes as
      // written.
      if (elements) elements->push_back(x.substr(i, j - i));
      // A self-closed element is never pushed, as no end tag will come for it.
      if (x[j] == '>')
        open.push_back(name), i = j + 1;
      else
        i = j + 2;
    }
  }
  if (!open.empty()) return "unclosed " + open.back();
  return root ? "" : "no root element";
}

TEST(CliPlot, WellFormedSvgWithOneMarkPerKeyFrame) {
  FSX_NEED_CLI();
  EXPECT_NE(XmlProblem("<a><b></a></b>", nullptr), "");  // the checker itself
  EXPECT_NE(XmlProblem("<a x=1/>", nullptr), "");
  EXPECT_EQ(XmlProblem("<?xml version=\"1.0\"?>\n<a x=\"1\"><b/>t &amp; u</a>\n", nullptr), "");
  for (const char* s : {"jxmf-clean.jxmf", "jxmf-damaged.jxmf", "startcode-clean.sc", "startcode-damaged.sc",
                        "ps-clean.mpg", "avi-clean.avi"}) {
    SCOPED_TRACE(s);
    fs::path svg = Scratch() / "plot.svg";
    Result r = RunCli({"plot", "--force", Sample(s).string(), "-o", svg.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string text = ReadText(svg);
    std::vector<std::string> elements;
    ASSERT_EQ(XmlProblem(text, &elements), "");
    ASSERT_FALSE(elements.empty());
    EXPECT_EQ(elements[0].rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
    // Counts start tags holding the mark as exact text, so the attribute must be written just so,
    // with double quotes. Text between tags is not in elements and cannot add to the count.
    auto count = [&](const std::string& mark) {
      return std::count_if(elements.begin(), elements.end(),
                           [&](const std::string& e) { return e.find(mark) != std::string::npos; });
    };
    int keys = 0, gaps = 0;
    for (const Json& row : JsonLines(RunCli({"frames", "--json", Sample(s).string()}).out)) {
      // A key row flagged only as having no payload gets no mark in the plot, so it is left out
      // here too.
      keys += row["key"].get<bool>() && row["flags"] != FSX_ERR_NO_PAYLOAD;
      for (const Json& name : row["flag_names"]) gaps += name == "sequence-gap";
    }
    EXPECT_EQ(count("class=\"key\""), keys);
    EXPECT_EQ(count("class=\"gap\""), gaps);
    // Exit status 1 of check stands for damage found; the plot must show damage marks then and
    // none otherwise.
    bool damaged = RunCli({"check", "-q", Sample(s).string()}).status == 1;
    EXPECT_EQ(count("class=\"damage\"") > 0, damaged);
  }
}

// The offsets that frames lists are the reference: the plain index must equal its key rows in
// order, as JSON and as text, and --all must give more entries, each at the offset of a listed
// frame.
TEST(CliIndex, KeyFrameEntriesAreTheKeyFrames) {
  FSX_NEED_CLI();
  for (const char* s : {"jxmf-clean.jxmf", "startcode-clean.sc", "jxmf-damaged.jxmf"}) {
    SCOPED_TRACE(s);
    std::vector<uint64_t> keys, all;
    std::map<uint64_t, Json> numbers;  // the frame records' numbers by offset
    for (const Json& row : JsonLines(RunCli({"frames", "--json", Sample(s).string()}).out)) {
      all.push_back(row["offset"]);
      if (row["key"].get<bool>()) keys.push_back(row["offset"]);
      numbers.emplace(row["offset"].get<uint64_t>(), row["frame_number"]);
    }
    Result r = RunCli({"index", "--json", Sample(s).string()});
    ASSERT_EQ(r.status, 0) << r.err;
    Json j = Json::parse(r.out);
    std::vector<uint64_t> entries;
    for (const Json& e : j["index"]) {
      // The index's number of a frame is its own count; the tool shows the
      // record's number beside the entry's position, as frames shows it.
      EXPECT_EQ(e["position"], entries.size());
      // An offset that frames did not list makes a null entry in the map here, so a real number
      // fails to match it.
      EXPECT_EQ(e["frame_number"], numbers[e["offset"].get<uint64_t>()]) << e.dump();
      entries.push_back(e["offset"]);
    }
    EXPECT_EQ(entries, keys);
    const std::string text = RunCli({"index", Sample(s).string()}).out;
    for (size_t i = 0; i < entries.size(); ++i) {
      char row[64];
      // Position, offset and number are right-aligned in 8, 10 and 8 columns with two spaces
      // between, 30 characters when they fit. The row is searched for within the text, so more may
      // follow it on the line.
      std::snprintf(row, sizeof row, "%8zu  %10llu  %8s", i, static_cast<unsigned long long>(entries[i]),
                    numbers[entries[i]].dump().c_str());
      EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
    }
    EXPECT_EQ(j["entries"], keys.size());
    Result every = RunCli({"index", "--all", "--json", Sample(s).string()});
    ASSERT_EQ(every.status, 0) << every.err;
    std::vector<uint64_t> allEntries;
    Json everyJson = Json::parse(every.out);
    for (const Json& e : everyJson["index"]) allEntries.push_back(e["offset"]);
    EXPECT_GT(allEntries.size(), keys.size());
    // std::includes needs both lists in ascending order, so the offsets must rise in frames and in
    // the index alike. It asks for a subset: frames may list offsets that --all does not.
    EXPECT_TRUE(std::includes(all.begin(), all.end(), allEntries.begin(), allEntries.end()));
  }
}

TEST(CliWalk, CallsFollowTheFramesFromAnyOffset) {
  FSX_NEED_CLI();
  for (const char* s : {"jxmf-clean.jxmf", "startcode-clean.sc"}) {
    SCOPED_TRACE(s);
    std::vector<uint64_t> frames;
    std::map<uint64_t, Json> numbers;  // the frame records' numbers by offset
    for (const Json& row : JsonLines(RunCli({"frames", "--json", Sample(s).string()}).out)) {
      frames.push_back(row["offset"]);
      numbers.emplace(row["offset"].get<uint64_t>(), row["frame_number"]);
    }
    // The cases below read frames[10], so at least eleven frames must be there.
    ASSERT_GT(frames.size(), 10u);
    struct {
      uint64_t from;
      // Starts at the file's beginning, right on frame 10, one byte before it, where frame 10 is
      // still the first whole one met, and 100 bytes past the end, where no frame is left.
      size_t first;  // index of the first frame walked
    } cases[] = {{0, 0}, {frames[10], 10}, {frames[10] - 1, 10}, {fs::file_size(Sample(s)) + 100, frames.size()}};
    for (const auto& c : cases) {
      Result r = RunCli({"walk", "--json", "--from", std::to_string(c.from), Sample(s).string()});
      ASSERT_EQ(r.status, 0) << r.err;
      std::vector<Json> calls = JsonLines(r.out);
      ASSERT_FALSE(calls.empty());
      EXPECT_EQ(calls.back(), Json({{"end", true}}));
      std::vector<uint64_t> walked;
      // Stops one short of the end, as the last line is the end mark and has no frame.
      for (size_t i = 0; i + 1 < calls.size(); ++i) {
        if (calls[i]["frame"]["kind"] == "damaged") continue;  // the bytes before a frame met mid-way
        walked.push_back(calls[i]["position"]["offset"]);
        // From the start, the walk's records are numbered as frames numbers them.
        if (c.from == 0) {
          EXPECT_EQ(calls[i]["frame"]["frame_number"], numbers[walked.back()]) << calls[i].dump();
        }
      }
      // For the start past the end, first equals frames.size(), so the expected list is empty.
      EXPECT_EQ(walked, std::vector<uint64_t>(frames.begin() + static_cast<std::ptrdiff_t>(c.first), frames.end()))
          << "from " << c.from;
    }
  }
  // Hex and suffixed offsets name the same place.
  EXPECT_EQ(RunCli({"walk", "--json", "--from", "0x400", Sample("jxmf-clean.jxmf").string()}).out,
            RunCli({"walk", "--json", "--from", "1k", Sample("jxmf-clean.jxmf").string()}).out);
}

}  // namespace
}  // namespace fsxtest::cli

#endif  // _WIN32
