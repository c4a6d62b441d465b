// The framesift tool over whole archives: check, info and index of folders
// and several files, several files at a time, give per file what the
// command gives for that file alone, in the order of the sorted paths, with
// files the library does not recognise listed and the worst exit status; a
// folder with no file in it is named in a warning.
// The tool is built for POSIX hosts only.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "cli_run.h"
#include "support/JxmfWriter.h"

namespace fsxtest::cli {
namespace {

const char* const kSamples[] = {"avi-clean.avi",   "block-clean.blk", "jxmf-clean.jxmf",    "jxmf-damaged.jxmf",
                                "jxnk-clean.jxnk", "ps-clean.mpg",    "startcode-clean.sc", "startcode-damaged.sc"};

// A folder of every sample, a sub-folder holding a copy of one sample, a
// file of noise and an empty file.
struct Archive {
  fs::path root;
  std::vector<fs::path> files;  // in the order the tool lists them

  explicit Archive(const std::string& name, bool unreadable = true) : root(Scratch() / name) {
    fs::remove_all(root);
    fs::create_directories(root / "sub");
    for (const char* s : kSamples) fs::copy_file(Sample(s), root / s);
    fs::copy_file(Sample("jxmf-damaged.jxmf"), root / "sub" / "copy.jxmf");
    if (unreadable) {
      WriteBytes(root / "sub" / "noise.bin", jxmf::Pattern(5000, 3));
      WriteBytes(root / "sub" / "empty.bin", {});
    }
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
  }
};

// The object the command gives for one file, with the archive's "status".
Json Alone(const std::string& command, const fs::path& file, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {command, "--json"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(file.string());
  Result r = RunCli(args);
  Json j = Json::parse(r.out);
  j["status"] = r.status;
  return j;
}

// Files in whose first bytes the library finds no format (alone, index
// gives them an empty index).
bool Unrecognised(const fs::path& file) { return file.extension() == ".bin"; }

TEST(CliArchive, EachFileAsAloneInPathOrderAtAnyJobs) {
  FSX_NEED_CLI();
  Archive a("archive-check");
  struct {
    std::string command;
    std::vector<std::string> extra;
  } cases[] = {{"check", {}}, {"info", {}}, {"index", {}}, {"index", {"--all"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::vector<Json> want;
    for (const fs::path& f : a.files) want.push_back(Unrecognised(f) ? Json() : Alone(c.command, f, c.extra));
    for (const char* jobs : {"1", "3", "16"}) {
      SCOPED_TRACE(jobs);
      std::vector<std::string> args = {c.command, "--json", "-j", jobs};
      args.insert(args.end(), c.extra.begin(), c.extra.end());
      args.push_back(a.root.string());
      Result r = RunCli(args);
      EXPECT_EQ(r.status, 3) << r.err;  // the noise and the empty file
      std::vector<Json> rows = JsonLines(r.out);
      ASSERT_EQ(rows.size(), want.size());
      for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(a.files[i].string());
        EXPECT_EQ(rows[i]["file"], a.files[i].string());
        if (Unrecognised(a.files[i])) {
          EXPECT_EQ(rows[i]["status"], 3);
          EXPECT_TRUE(rows[i]["error"].is_string());
        } else {
          EXPECT_EQ(rows[i], want[i]);
        }
      }
    }
  }
}

TEST(CliArchive, LinesTotalAndWorstStatus) {
  FSX_NEED_CLI();
  Archive all("archive-lines");
  Result r = RunCli({"check", "-j", "4", all.root.string()});
  EXPECT_EQ(r.status, 3);
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), all.files.size() + 1);
  for (size_t i = 0; i < all.files.size(); ++i) EXPECT_EQ(lines[i].rfind(all.files[i].string() + ": ", 0), 0u);
  auto line = [&](const std::string& name) {
    std::string path = (all.root / name).string() + ": ";
    for (const std::string& l : lines)
      if (l.rfind(path, 0) == 0) return l.substr(path.size());
    return std::string("missing");
  };
  // Each readable file's line and the total's sum, from the file alone.
  uint64_t damaged = 0;
  size_t clean = 0, flawed = 0;
  for (const fs::path& f : all.files) {
    if (Unrecognised(f)) continue;
    Json j = Alone("check", f);
    uint64_t bytes = j["damaged_bytes"].get<uint64_t>();
    damaged += bytes;
    (j["clean"].get<bool>() ? clean : flawed) += 1;
    EXPECT_EQ(line(fs::relative(f, all.root).string()),
              j["clean"].get<bool>()
                  ? std::string("clean")
                  : std::to_string(j["problems"].size()) + " problem(s), " + std::to_string(bytes) + " damaged bytes");
  }
  EXPECT_EQ(line("sub/noise.bin"), "format not recognised");
  EXPECT_EQ(line("sub/empty.bin"), "empty input");
  EXPECT_EQ(flawed, 3u);  // the damaged JXMF twice and the damaged start-code file
  EXPECT_EQ(lines.back(), "total: 11 files, " + std::to_string(clean) +
                              " clean, 3 damaged, 2 unreadable or not "
                              "recognised; " +
                              std::to_string(damaged) + " damaged bytes");

  // Without the unreadable files the worst is the damage; clean files alone
  // exit 0; a missing path is unreadable.
  Archive readable("archive-readable", false);
  EXPECT_EQ(RunCli({"check", "-q", readable.root.string()}).status, 1);
  EXPECT_EQ(RunCli({"check", "-q", Sample("jxmf-clean.jxmf").string(), Sample("ps-clean.mpg").string()}).status, 0);
  Result missing = RunCli({"check", Sample("jxmf-clean.jxmf").string(), (Scratch() / "gone.jxmf").string()});
  EXPECT_EQ(missing.status, 3);
  EXPECT_NE(missing.out.find("gone.jxmf: cannot open: No such file"), std::string::npos) << missing.out;
  EXPECT_EQ(RunCli({"info", readable.root.string()}).status, 0);
  EXPECT_TRUE(RunCli({"check", "-q", readable.root.string()}).out.empty());
}

TEST(CliArchive, AnEmptyFolderIsSaidAndReadsAsNothing) {
  FSX_NEED_CLI();
  const fs::path empty = Scratch() / "empty-folder";
  fs::create_directories(empty);
  for (const char* command : {"check", "info", "index"}) {
    SCOPED_TRACE(command);
    Result r = RunCli({command, empty.string()});
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(OneLineNaming(r, empty.string() + ": no files in this folder"));
    EXPECT_NE(r.out.find("total: 0 files"), std::string::npos) << r.out;
  }
  // Beside a folder with recordings, the warning, and the status of the files.
  Result r = RunCli({"check", "-q", empty.string(), Sample("jxmf-clean.jxmf").string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(OneLineNaming(r, "no files in this folder"));
}

// File names are bytes: one that is not UTF-8 (or holds a control
// character) is read like any other; JSON shows it with U+FFFD for the bytes
// that are no text and its bytes in hex ("file_bytes"), text as a shell
// quotes it. No command fails on it.
TEST(CliArchive, NamesThatAreNotText) {
  FSX_NEED_CLI();
  const fs::path root = Scratch() / "archive-names";
  fs::remove_all(root);
  fs::create_directories(root);
  const std::string bad = (root / "a\xff.jxmf").string(), line = (root / "b\nc.jxmf").string();
  fs::copy_file(Sample("jxmf-clean.jxmf"), bad);
  fs::copy_file(Sample("jxmf-damaged.jxmf"), line);
  const auto hex = [](const std::string& s) {
    std::string h;
    for (unsigned char c : s) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", c);
      h += two;
    }
    return h;
  };
  for (const char* command : {"info", "check", "index"}) {
    SCOPED_TRACE(command);
    Result r = RunCli({command, "--json", "-j", "2", root.string()});
    EXPECT_EQ(r.status, std::string(command) == "check" ? 1 : 0) << r.err;
    const std::vector<Json> rows = JsonLines(r.out);  // valid UTF-8 JSON, one object per file
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["file_bytes"], hex(bad));
    EXPECT_EQ(rows[0]["file"], (root / "a").string() + "\xef\xbf\xbd.jxmf");
    EXPECT_EQ(rows[1]["file"], line);  // text: as it is, escaped by JSON
    EXPECT_FALSE(rows[1].contains("file_bytes"));
    Result text = RunCli({command, "-j", "2", root.string()});
    EXPECT_EQ(text.out.rfind("$'" + root.string() + "/a\\377.jxmf': ", 0), 0u) << text.out;
    EXPECT_NE(text.out.find("\n$'" + root.string() + "/b\\nc.jxmf': "), std::string::npos) << text.out;
  }
  Result one = RunCli({"info", "--json", bad});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(Json::parse(one.out)["file_bytes"], hex(bad));
  Result missing = RunCli({"info", (root / "gone\xfe").string()});
  EXPECT_EQ(missing.status, 3);
  EXPECT_NE(missing.err.find("$'" + root.string() + "/gone\\376': cannot open"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace fsxtest::cli

#endif  // _WIN32
