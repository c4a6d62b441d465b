#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "Cli.h"
#include "OutputText.h"
#include "Commands.h"
#include "Names.h"
#include "framesift.h"

namespace cli {

namespace {

struct WalkState {
  bool json;
  uint64_t calls = 0;
  bool ended = false;
};

int FSX_CALL OnFrame(const FSX_FrameInfo* f, const FSX_IndexRecord* pos, void* user) {
  auto* s = static_cast<WalkState*>(user);
  ++s->calls;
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
  WalkState state{o.json};
  if (!o.json)
    fmt::print("{:>10}  {:>8}  {:>8}  {:<13} {:<9} {:>8}  {:<23}  {}\n", "OFFSET", "NUMBER", "LENGTH", "KIND",
               "CODEC", "PAYLOAD", "TIME", "FLAGS");
  int r = FSX_CallBackEx(o.file.c_str(), OnFrame, &state, static_cast<uint32_t>(from),
                         static_cast<int32_t>(from >> 32));
  std::fflush(stdout);
  if (r == FSX_NOTHING) throw Failure(kExitInput, ShownName(o.file) + ": cannot open");
  if (r == FSX_EFORMAT_WALK) throw Failure(kExitInput, ShownName(o.file) + ": the walk does not handle this format");
  if (r < 0) throw Failure(kExitInput, ShownName(o.file) + ": walk refused (" + std::to_string(r) + ")");
  return kExitClean;
}

}  // namespace cli
