/*
 * Runs the library's callback walk over one file from a chosen offset and prints each step as a
 * table row or a line of JSON. RunWalk checks the arguments and hands a WalkState to
 * FSX_CallBackEx, which passes it back to OnFrame at each step; a call with neither frame nor
 * position marks the end. OnFrame leaves a format it cannot show in the state, and RunWalk turns
 * that or a failing result into a Failure once the walk has returned.
 */
#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "framesift.h"
#include "hosts/core/Failure.h"
#include "hosts/core/FileNames.h"
#include "hosts/core/InputFile.h"
#include "hosts/core/Names.h"
#include "hosts/report/JsonText.h"
#include "tools/cli/Commands.h"

namespace cli {

using namespace hosts;

namespace {

// An offset given as decimal, 0x hex or with a K/M/G suffix; throws a usage
// Failure naming what for.
uint64_t ParseOffset(const std::string& text, const char* what) {
  const char* s = text.c_str();
  // strtoull accepts a sign and would turn -1 into a huge offset, so a leading sign is refused
  // here.
  if (!*s || *s == '-' || *s == '+') throw Failure(kExitUsage, std::string(what) + ": not an offset: " + text);
  char* end = nullptr;
  errno = 0;
  // Base 0 lets the prefix choose: 0x10 is 16, and a leading zero means octal, so 010 is 8.
  unsigned long long v = std::strtoull(s, &end, 0);
  if (errno || end == s) throw Failure(kExitUsage, std::string(what) + ": not an offset: " + text);
  unsigned shift = 0;
  if (*end == 'k' || *end == 'K')
    shift = 10;
  else if (*end == 'm' || *end == 'M')
    shift = 20;
  else if (*end == 'g' || *end == 'G')
    shift = 30;
  if (shift) ++end;
  // Anything behind the suffix is refused, as in 16MB. The bound is checked before shifting,
  // because the shift would drop high bits silently; 16M passes and becomes 16777216.
  if (*end || (shift && v > (UINT64_MAX >> shift)))
    throw Failure(kExitUsage, std::string(what) + ": not an offset: " + text);
  return static_cast<uint64_t>(v) << shift;
}

struct WalkState {
  bool json = false;
  std::string file;
  uint64_t calls = 0;
  bool ended = false;
  std::string refused;  // the format of a file the walk gave nothing of, which it does not handle
};

void PrintHeader(const WalkState& s) {
  if (!s.json)
    fmt::print("{:>10}  {:>8}  {:>8}  {:<13} {:<9} {:>8}  {:<23}  {}\n", "OFFSET", "NUMBER", "LENGTH", "KIND", "CODEC",
               "PAYLOAD", "TIME", "FLAGS");
}

// The format the library recognises at the start of the file, in words,
// when it is one the walk does not handle (JXNK frames, program streams,
// AVI files); empty otherwise.
std::string FormatNotWalked(const std::string& path) {
  std::vector<uint8_t> head(1u << 20);
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return "";
  // Shrunk to what was read, as a short file fills only part of the 1 MiB.
  head.resize(std::fread(head.data(), 1, head.size(), in));
  std::fclose(in);
  // AVI is told from the bytes alone, before a stream handle is made.
  if (IsAviFile(head.data(), head.size())) return FormatTitle(0, Container::Avi);
  FSX_HANDLE h = nullptr;
  if (head.empty() || FSX_CreateStream(0, &h) != 0) return "";
  uint32_t type = 0;
  if (FSX_InputData(h, head.data(), static_cast<int32_t>(head.size())) > 0) {
    // Frames are taken until one carries a stream type, as the first ones may still have 0.
    FSX_FrameInfo f;
    while (!type && FSX_GetMediaFrame(h, &f) == 0) type = f.StreamType;
  }
  FSX_Destroy(h);
  // Other types, and 0 for none found, give an empty string, and the caller then prints its
  // ordinary table.
  return type == kStreamJxnk || type == kStreamProgram ? FormatTitle(type, Container::Unknown) : "";
}

// Either pointer may be null on its own, so the frame part and the position part are each printed
// only when present.
int FSX_CALL OnFrame(const FSX_FrameInfo* f, const FSX_IndexRecord* pos, void* user) {
  auto* s = static_cast<WalkState*>(user);
  // The header waits for the first call, so a refused file prints no table at all.
  if (++s->calls == 1) {
    // A walk of nothing but its end: of a format it does not handle, that
    // is said instead of an empty table.
    if (!f && !pos) s->refused = FormatNotWalked(s->file);
    if (!s->refused.empty()) return 0;
    PrintHeader(*s);
  }
  if (!f && !pos) {
    s->ended = true;
    if (s->json)
      fmt::print("{}\n", JsonText(nlohmann::ordered_json{{"end", true}}));
    else
      fmt::print("end of walk\n");
    return 0;
  }
  if (s->json) {
    nlohmann::ordered_json j;
    if (pos)
      j["position"] = {{"offset", pos->offset},
                       {"frame_number", pos->frameNumber},
                       {"length", pos->length},
                       {"rate", pos->IFrameRate},
                       {"date_time", pos->dateTime}};
    if (f) {
      std::string t = FrameTime(*f, 'T');
      j["frame"] = {{"media", MediaName(f->MediaType)},
                    {"kind", KindName(*f)},
                    {"codec_name", CodecName(*f, Container::Unknown)},
                    {"frame_length", f->FrameLength},
                    {"payload_length", f->PayloadLength},
                    {"frame_number", f->FrameNumber},
                    {"width", f->Width},
                    {"height", f->Height},
                    {"time", t.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(t)},
                    {"flags", f->ErrorFlags},
                    {"flag_names", FlagNames(f->ErrorFlags)}};
    }
    fmt::print("{}\n", JsonText(j));
    return 0;
  }
  // Fields of an absent frame or position show "-", which keeps the columns aligned.
  std::string t = f ? FrameTime(*f) : "";
  fmt::print("{:>10}  {:>8}  {:>8}  {:<13} {:<9} {:>8}  {:<23}  {}\n", pos ? fmt::format("{}", pos->offset) : "-",
             f ? fmt::format("{}", f->FrameNumber) : "-", f ? fmt::format("{}", f->FrameLength) : "-",
             f ? KindName(*f) : "-", f ? CodecName(*f, Container::Unknown) : "-",
             f ? fmt::format("{}", f->PayloadLength) : "-", t.empty() ? "-" : t, f ? FlagWords(f->ErrorFlags) : "-");
  return 0;
}

}  // namespace

int RunWalk(const WalkOptions& o) {
  NeedFile(o.file, "walk");
  uint64_t from = ParseOffset(o.from, "--from");
  // The offset travels as two 32-bit halves, the high one signed, hence this limit. 6G is
  // 0x180000000: low half 0x80000000, high half 1.
  if (from > static_cast<uint64_t>(INT64_MAX)) throw Failure(kExitUsage, "--from: offset too large: " + o.from);
  WalkState state;
  state.json = o.json;
  state.file = o.file;
  int r =
      FSX_CallBackEx(o.file.c_str(), OnFrame, &state, static_cast<uint32_t>(from), static_cast<int32_t>(from >> 32));
  // Rows already printed are pushed out before a Failure can be thrown below.
  std::fflush(stdout);
  if (r == FSX_NOTHING) throw Failure(kExitInput, ShownName(o.file) + ": cannot open");
  if (r == FSX_EFORMAT_WALK) throw Failure(kExitInput, ShownName(o.file) + ": the walk does not handle this format");
  if (!state.refused.empty())
    throw Failure(kExitInput, ShownName(o.file) + ": the walk does not handle " + state.refused +
                                  " (JXMF and start-code files only)");
  // Comes last so that the more telling messages above win over the bare number.
  if (r < 0) throw Failure(kExitInput, ShownName(o.file) + ": walk refused (" + std::to_string(r) + ")");
  return kExitClean;
}

}  // namespace cli
