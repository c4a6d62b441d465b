// The typefinders of the recorder formats: JXMF, JXNK, start-code frames and
// block streams, each named video/x-framesift with its "format" field.
#pragma once

#include <gst/gst.h>

namespace fsxgst {

bool RegisterRecorderTypeFinders(GstPlugin* plugin);

}  // namespace fsxgst
