#include <fmt/format.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "Cli.h"
#include "OutputText.h"
#include "Commands.h"
#include "Names.h"
#include "framesift.h"

namespace cli {

namespace {

struct WalkState {
  bool json = false;
  std::string file;
  uint64_t calls = 0;
  bool ended = false;
  std::string refused;  // the format of a file the walk gave nothing of, which it does not handle
};

void PrintHeader(const WalkState& s) {
  if (!s.json)
    fmt::print("{:>10}  {:>8}  {:>8}  {:<13} {:<9} {:>8}  {:<23}  {}\n", "OFFSET", "NUMBER", "LENGTH", "KIND",
               "CODEC", "PAYLOAD", "TIME", "FLAGS");
}

// The format the library recognises at the start of the file, in words,
// when it is one the walk does not handle (JXNK frames, program streams,
// AVI files); empty otherwise.
std::string FormatNotWalked(const std::string& path) {
  std::vector<uint8_t> head(1u << 20);
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return "";
  head.resize(std::fread(head.data(), 1, head.size(), in));
  std::fclose(in);
  if (head.size() >= 12 && !std::memcmp(head.data(), "RIFF", 4) && !std::memcmp(head.data() + 8, "AVI ", 4))
    return FormatTitle(0, Container::Avi);
  FSX_HANDLE h = nullptr;
  if (head.empty() || FSX_CreateStream(0, &h) != 0) return "";
  uint32_t type = 0;
  if (FSX_InputData(h, head.data(), static_cast<int32_t>(head.size())) > 0) {
    FSX_FrameInfo f;
    while (!type && FSX_GetMediaFrame(h, &f) == 0) type = f.StreamType;
  }
  FSX_Destroy(h);
  return type == 3 || type == 7 ? FormatTitle(type, Container::Unknown) : "";
}

int FSX_CALL OnFrame(const FSX_FrameInfo* f, const FSX_IndexRecord* pos, void* user) {
  auto* s = static_cast<WalkState*>(user);
  if (++s->calls == 1) {
    // A walk of nothing but its end: of a format it does not handle, that
    // is said instead of an empty table.
    if (!f && !pos) s->refused = FormatNotWalked(s->file);
    if (!s->refused.empty()) return 0;
    PrintHeader(*s);
  }
  if (!f && !pos) {
    s->ended = true;
    if (s->json) fmt::print("{}\n", JsonText(nlohmann::ordered_json{{"end", true}}));
    else fmt::print("end of walk\n");
    return 0;
  }
  if (s->json) {
    nlohmann::ordered_json j;
    if (pos) j["position"] = {{"offset", pos->offset}, {"frame_number", pos->frameNumber}, {"length", pos->length},
                              {"rate", pos->IFrameRate}, {"date_time", pos->dateTime}};
    if (f) {
      std::string t = FrameTime(*f, 'T');
      j["frame"] = {{"media", MediaName(f->MediaType)}, {"kind", KindName(*f)},
                    {"codec_name", CodecName(*f, Container::Unknown)}, {"frame_length", f->FrameLength},
                    {"payload_length", f->PayloadLength}, {"frame_number", f->FrameNumber},
                    {"width", f->Width}, {"height", f->Height},
                    {"time", t.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(t)},
                    {"flags", f->ErrorFlags}, {"flag_names", FlagNames(f->ErrorFlags)}};
    }
    fmt::print("{}\n", JsonText(j));
    return 0;
  }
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
  if (from > static_cast<uint64_t>(INT64_MAX)) throw Failure(kExitUsage, "--from: offset too large: " + o.from);
  WalkState state;
  state.json = o.json;
  state.file = o.file;
  int r = FSX_CallBackEx(o.file.c_str(), OnFrame, &state, static_cast<uint32_t>(from),
                         static_cast<int32_t>(from >> 32));
  std::fflush(stdout);
  if (r == FSX_NOTHING) throw Failure(kExitInput, ShownName(o.file) + ": cannot open");
  if (r == FSX_EFORMAT_WALK) throw Failure(kExitInput, ShownName(o.file) + ": the walk does not handle this format");
  if (!state.refused.empty())
    throw Failure(kExitInput,
                  ShownName(o.file) + ": the walk does not handle " + state.refused + " (JXMF and start-code files only)");
  if (r < 0) throw Failure(kExitInput, ShownName(o.file) + ": walk refused (" + std::to_string(r) + ")");
  return kExitClean;
}

}  // namespace cli
