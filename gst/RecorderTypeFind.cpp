#include "gst/RecorderTypeFind.h"

#include <algorithm>

#include "gst/ProgramStreamProbe.h"
#include "gst/RecorderProbe.h"

namespace fsxgst {
namespace {

void Find(GstTypeFind* tf, gpointer data) {
  auto format = static_cast<RecorderFormat>(GPOINTER_TO_INT(data));
  guint64 length = gst_type_find_get_length(tf);
  // The most bytes at hand, so that large key frames still chain.
  static constexpr guint kSizes[] = {1u << 20, 256u << 10, 64u << 10, 16u << 10, 4096, 1024, 64};
  for (guint want : kSizes) {
    guint n = length ? static_cast<guint>(std::min<guint64>(want, length)) : want;
    const guint8* bytes = gst_type_find_peek(tf, 0, n);
    if (!bytes) continue;
    ProbeResult r = RecorderProbe::Probe(bytes, n, length && n == length, format);
    if (r.format == RecorderFormat::None) return;
    // A JXMF header carries a checksum, so one whole frame already says much.
    guint probability = r.frames >= RecorderProbe::kSure ? GST_TYPE_FIND_MAXIMUM
                        : r.frames == 2                  ? GST_TYPE_FIND_LIKELY
                        : format == RecorderFormat::Jxmf ? GST_TYPE_FIND_POSSIBLE
                                                         : 0;
    if (probability)
      gst_type_find_suggest_simple(tf, probability, "video/x-framesift", "format", G_TYPE_STRING,
                                   RecorderProbe::Name(format), nullptr);
    return;
  }
}

// Program streams GStreamer's demuxer cannot play (see ProgramStreamProbe):
// claimed before its typefinder is asked.
void FindProgramStream(GstTypeFind* tf, gpointer) {
  guint64 length = gst_type_find_get_length(tf);
  static constexpr guint kSizes[] = {256u << 10, 64u << 10, 16u << 10, 4096};
  for (guint want : kSizes) {
    guint n = length ? static_cast<guint>(std::min<guint64>(want, length)) : want;
    const guint8* bytes = gst_type_find_peek(tf, 0, n);
    if (!bytes) continue;
    if (ProgramStreamProbe::Probe(bytes, n) == ProgramStreamProbe::Answer::Ours)
      gst_type_find_suggest_simple(tf, GST_TYPE_FIND_MAXIMUM, "video/x-framesift", "format", G_TYPE_STRING, "mpeg-ps",
                                   nullptr);
    return;
  }
}

}  // namespace

bool RegisterRecorderTypeFinders(GstPlugin* plugin) {
  static constexpr struct {
    const char* name;
    RecorderFormat format;
    const char* extensions;
  } kFinders[] = {
      {"framesift-jxmf", RecorderFormat::Jxmf, "jxmf"},
      {"framesift-jxnk", RecorderFormat::Jxnk, "jxnk"},
      {"framesift-start-code", RecorderFormat::StartCode, "sc"},
      {"framesift-block", RecorderFormat::Block, "blk"},
  };
  bool ok = true;
  for (const auto& f : kFinders) {
    GstCaps* caps =
        gst_caps_new_simple("video/x-framesift", "format", G_TYPE_STRING, RecorderProbe::Name(f.format), nullptr);
    // Secondary rank: the system's typefinders of AVI and program streams
    // come first, and these answer only for their own formats.
    ok = gst_type_find_register(plugin, f.name, GST_RANK_SECONDARY, Find, f.extensions, caps,
                                GINT_TO_POINTER(static_cast<int>(f.format)), nullptr) &&
         ok;
    gst_caps_unref(caps);
  }
  // Above the system's program-stream typefinder (primary rank), which
  // claims every program stream.
  GstCaps* ps = gst_caps_new_simple("video/x-framesift", "format", G_TYPE_STRING, "mpeg-ps", nullptr);
  ok = gst_type_find_register(plugin, "framesift-mpeg-ps", GST_RANK_PRIMARY + 1, FindProgramStream, "mpg,mpeg,vob,ps",
                              ps, nullptr, nullptr) &&
       ok;
  gst_caps_unref(ps);
  return ok;
}

}  // namespace fsxgst
