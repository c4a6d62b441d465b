/*
 * Prints one row per frame as text, CSV or JSON Lines. Each frame goes through one callback that
 * writes the header once, advances the clock, applies the filters and prints, so no frame is kept.
 */
#include <fmt/format.h>

#include "hosts/core/ElapsedClock.h"
#include "hosts/core/Failure.h"
#include "hosts/report/FrameRow.h"
#include "hosts/report/JsonText.h"
#include "tools/cli/Commands.h"

namespace cli {

using namespace hosts;

int RunFrames(const FramesOptions& o) {
  Recording recording(o.file);
  ElapsedClock clock(recording);
  bool first = true;
  auto wanted = [&](const FSX_FrameInfo& f) {
    if (o.ivs && !(f.MediaType == FSX_MEDIA_AUX && f.SubType == 7)) return false;
    if ((o.video || o.audio) &&
        !((o.video && f.MediaType == FSX_MEDIA_VIDEO) || (o.audio && f.MediaType == FSX_MEDIA_AUDIO)))
      return false;
    // The filters add up: a frame must pass each one given. "aux" takes every auxiliary frame,
    // also those KindName calls "ivs" or "text".
    return o.kind.empty() || KindName(f) == o.kind || (o.kind == "aux" && f.MediaType == FSX_MEDIA_AUX);
  };
  recording.Read([&](const Frame& frame) {
    // The header waits for the first frame, wanted or not: a recording without frames prints
    // nothing, one without matches prints the header alone.
    if (first) {
      first = false;
      if (o.csv)
        fmt::print("{}", FrameCsvHeader());
      else if (!o.json)
        fmt::print("{}", FrameTextHeader());
    }
    const RowTime t = clock.Next(frame);  // the frames left out move it too
    if (!wanted(frame.info)) return;
    const ContainerReading& c = recording.Reading();
    if (o.json) {
      nlohmann::ordered_json j = FrameJson(frame, c, t);
      if (o.ivs) j["ivs"] = IvsJson(frame.info);
      fmt::print("{}\n", JsonText(j));
    } else if (o.csv) {
      fmt::print("{}", FrameCsv(frame, c, t));
    } else {
      fmt::print("{}", FrameText(frame, c, t));
      if (o.ivs) fmt::print("{}", IvsText(IvsJson(frame.info)));
    }
  });
  return kExitClean;
}

}  // namespace cli
