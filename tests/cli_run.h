// Runs the built framesift tool for tests: its exit status, standard output
// and standard error, and the sample recordings it is meant to be shown on.
#pragma once

#ifndef _WIN32

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace fsxtest::cli {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct Result {
  int status = -1;
  std::string out, err;
};

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<uint8_t> ReadBytes(const fs::path& p) {
  const std::string text = ReadText(p);
  return std::vector<uint8_t>(text.begin(), text.end());
}

inline void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A scratch directory that lives as long as the test process.
inline const fs::path& Scratch() {
  struct Dir {
    fs::path path;
    Dir() {
      char pattern[] = "/tmp/framesift-cli-XXXXXX";
      if (const char* made = mkdtemp(pattern)) path = made;
    }
    ~Dir() {
      std::error_code ec;
      if (!path.empty()) fs::remove_all(path, ec);
    }
  };
  static const Dir dir;
  return dir.path;
}

#ifdef FRAMESIFT_CLI
inline constexpr bool kHaveCli = true;
inline std::string CliPath() { return FRAMESIFT_CLI; }
#else
inline constexpr bool kHaveCli = false;
inline std::string CliPath() { return {}; }
#endif

// Runs a command line; input, when given, becomes standard input.
inline Result RunShell(const std::string& command, const std::string& input = {}) {
  static int serial = 0;
  fs::path base = Scratch() / ("run" + std::to_string(getpid()) + "-" + std::to_string(++serial));
  std::string line = command + " >" + Quote(base.string() + ".out") + " 2>" + Quote(base.string() + ".err");
  if (!input.empty())
    line += " <" + Quote(input);
  else
    line += " </dev/null";
  int rc = std::system(line.c_str());
  Result r;
  r.status = rc != -1 && WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = ReadText(base.string() + ".out");
  r.err = ReadText(base.string() + ".err");
  fs::remove(base.string() + ".out");
  fs::remove(base.string() + ".err");
  return r;
}

// framesift ARGS (each argument quoted).
inline Result RunCli(const std::vector<std::string>& args, const std::string& input = {}) {
  std::string line = Quote(CliPath());
  for (const std::string& a : args) line += " " + Quote(a);
  return RunShell(line, input);
}

// framesift ARGS under /usr/bin/time (which starts it from a small process
// of its own, so that its peak resident size is its own): the result and
// that size in KiB (0 when it could not be measured).
struct Measured {
  Result result;
  long peakKb = 0;
};
inline bool CanMeasure() { return access("/usr/bin/time", X_OK) == 0; }
inline Measured RunCliMeasured(const std::vector<std::string>& args) {
  static int serial = 0;
  const fs::path peak = Scratch() / ("peak" + std::to_string(getpid()) + "-" + std::to_string(++serial));
  std::string line = "/usr/bin/time -f %M -o " + Quote(peak.string()) + " " + Quote(CliPath());
  for (const std::string& a : args) line += " " + Quote(a);
  Measured m;
  m.result = RunShell(line);
  // The last line holds the size (a line on the exit status may come first).
  std::istringstream in(ReadText(peak));
  for (std::string l; std::getline(in, l);)
    if (!l.empty() && std::isdigit(static_cast<unsigned char>(l[0]))) m.peakKb = std::atol(l.c_str());
  fs::remove(peak);
  return m;
}

// The sample recordings, written once by framesift-make-samples.
inline fs::path Sample(const std::string& name) {
  static const fs::path dir = [] {
    fs::path d = Scratch() / "samples";
    fs::create_directories(d);
    fs::path maker = fs::path(CliPath()).parent_path() / "framesift-make-samples";
    RunShell(Quote(maker.string()) + " " + Quote(d.string()));
    return d;
  }();
  return dir / name;
}

inline std::vector<Json> JsonLines(const std::string& text) {
  std::vector<Json> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) rows.push_back(Json::parse(line));
  return rows;
}

// A test parameter's name made of letters, digits and '_' only, as
// GoogleTest wants it.
inline std::string ParamName(std::string n) {
  std::replace_if(
      n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
  return n;
}

inline bool OnPath(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// One line on standard error that names the file.
inline ::testing::AssertionResult OneLineNaming(const Result& r, const std::string& what) {
  if (r.err.empty() || r.err.back() != '\n' || r.err.find('\n') != r.err.size() - 1)
    return ::testing::AssertionFailure() << "not one line: [" << r.err << "]";
  if (r.err.find(what) == std::string::npos)
    return ::testing::AssertionFailure() << "[" << r.err << "] does not name " << what;
  return ::testing::AssertionSuccess();
}

#define FSX_NEED_CLI() \
  if (!::fsxtest::cli::kHaveCli) GTEST_SKIP() << "the framesift tool is not built"

}  // namespace fsxtest::cli

#endif  // _WIN32
