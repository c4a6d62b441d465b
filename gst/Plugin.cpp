// The framesift GStreamer plugin: the framesiftdemux element and the
// typefinders of the recorder formats.
#include <gst/gst.h>

#include "gst/FramesiftDemux.h"
#include "gst/RecorderTypeFind.h"

#ifndef PACKAGE
#define PACKAGE "framesift"
#endif

static gboolean plugin_init(GstPlugin* plugin) {
  return fsxgst::RegisterRecorderTypeFinders(plugin) && gst_framesift_demux_register(plugin);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, framesift,
                  "Recorder stream formats: JXMF, JXNK, start-code frames, block streams", plugin_init,
                  FRAMESIFT_VERSION, "unknown", "framesift", "framesift")
