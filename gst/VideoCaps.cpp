/*
 * Turns a recorder's frame records into GStreamer caps. The codec is settled once from a frame,
 * and the picture size and rate are then laid over it, so a description can be refined by later
 * key frames without choosing the codec again. Each step returns a new value and leaves the old
 * one unchanged, which lets a caller compare the two.
 */
#include "gst/VideoCaps.h"

namespace fsxgst {

VideoCaps VideoCaps::Of(const FSX_FrameInfo& f, hosts::Format format) {
  VideoCaps c;
  switch (f.Codec) {
    case hosts::kVideoH264:
      c.codec = VideoCodec::H264;
      c.aligned = format != hosts::Format::ProgramStream;
      break;
    case hosts::kVideoMpeg4: c.codec = VideoCodec::Mpeg4; break;
    default:
      // kVideoMjpeg covers the JPEG pictures of AVI files among others: only a
      // payload that opens a JPEG picture is taken for one.
      if (f.Payload && f.PayloadLength >= 3 && f.Payload[0] == 0xFF && f.Payload[1] == 0xD8 && f.Payload[2] == 0xFF)
        c.codec = VideoCodec::Jpeg;
      break;
  }
  return c.With(f);
}

VideoCaps VideoCaps::With(const FSX_FrameInfo& f) const {
  VideoCaps c = *this;
  // Frames other than key frames leave the earlier size and rate standing.
  if (f.SubType != 0) return c;
  // Size is taken only as a pair: with either side zero, both old values stay. The rate is judged
  // on its own.
  if (f.Width && f.Height) {
    c.width = f.Width;
    c.height = f.Height;
  }
  if (f.FrameRate) c.rate = f.FrameRate;
  return c;
}

GstCaps* VideoCaps::Make() const {
  GstCaps* caps = nullptr;
  switch (codec) {
    case VideoCodec::H264:
      caps = gst_caps_new_simple("video/x-h264", "stream-format", G_TYPE_STRING, "byte-stream", nullptr);
      if (aligned) gst_caps_set_simple(caps, "alignment", G_TYPE_STRING, "au", nullptr);
      break;
    case VideoCodec::Mpeg4:
      caps = gst_caps_new_simple("video/mpeg", "mpegversion", G_TYPE_INT, 4, "systemstream", G_TYPE_BOOLEAN, FALSE,
                                 nullptr);
      break;
    case VideoCodec::Jpeg: caps = gst_caps_new_empty_simple("image/jpeg"); break;
    // Callers must check for null: an unrecognised payload has no caps.
    case VideoCodec::Unknown: return nullptr;
  }
  if (width && height)
    gst_caps_set_simple(caps, "width", G_TYPE_INT, static_cast<int>(width), "height", G_TYPE_INT,
                        static_cast<int>(height), nullptr);
  // The rate is whole frames a second, so 25 becomes 25/1; zero leaves the field out.
  if (rate) gst_caps_set_simple(caps, "framerate", GST_TYPE_FRACTION, static_cast<int>(rate), 1, nullptr);
  return caps;
}

const char* VideoCaps::Name() const {
  switch (codec) {
    case VideoCodec::H264: return "H.264";
    case VideoCodec::Mpeg4: return "MPEG-4 Part 2";
    case VideoCodec::Jpeg: return "JPEG";
    default: return "unknown";
  }
}

}  // namespace fsxgst
