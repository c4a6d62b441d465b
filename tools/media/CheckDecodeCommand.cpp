// framesift check --decode: the check of the frames, and every picture
// decoded (DecodeCheck), each one that fails a problem of its own.
#include "hosts/core/Recording.h"
#include "hosts/report/Summary.h"
#include "tools/media/Commands.h"
#include "tools/media/DecodeCheck.h"
#include "tools/media/MediaReader.h"

extern "C" {
#include <libavutil/log.h>
}

namespace media {

using namespace hosts;

int RunCheckDecode(const CheckOptions& o) {
  // The failures are the report: libavcodec's own lines would repeat them.
  av_log_set_level(AV_LOG_QUIET);
  return RunCheck(o, [](Recording& recording, Summary& summary) {
    // Every picture that has its bytes, the damaged ones too.
    MediaReader reader(recording, {Rate(), true, {}});
    DecodeCheck decode([&](const Problem& p) { summary.Add(p); });
    reader.Read([&](const Picture& p) { decode.Picture(p, reader.TimeText(p)); }, [](const AudioPacket&) {},
                [&](const Frame& f) { summary.Add(f); });
    decode.Finish();
    summary.Finish();
  });
}

}  // namespace media
