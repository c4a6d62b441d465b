// framesiftdemux: a GStreamer element that cuts the recorder formats the
// library reads (JXMF, JXNK, start-code frames, block streams; AVI files and
// program streams too, though the system's own demuxers are preferred for
// those) into video frames with caps, times and key-frame flags.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_FRAMESIFT_DEMUX (gst_framesift_demux_get_type())
G_DECLARE_FINAL_TYPE(GstFramesiftDemux, gst_framesift_demux, GST, FRAMESIFT_DEMUX, GstElement)

gboolean gst_framesift_demux_register(GstPlugin* plugin);

G_END_DECLS
