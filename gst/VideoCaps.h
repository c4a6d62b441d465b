// The caps of a recorder's video stream, from its frame records: the codec
// (H.264 byte-stream, MPEG-4 Part 2 or JPEG pictures), and the picture size
// and frame rate where the records give them.
#pragma once

#include <gst/gst.h>

#include <cstdint>

#include "framesift.h"
#include "hosts/core/Format.h"

namespace fsxgst {

enum class VideoCodec : uint8_t { Unknown, H264, Mpeg4, Jpeg };

struct VideoCaps {
  VideoCodec codec = VideoCodec::Unknown;
  bool aligned = false;  // each frame a whole picture (H.264 alignment=au)
  unsigned width = 0, height = 0, rate = 0;

  // The codec of a video frame. H.264 frames are whole pictures in the
  // recorder formats and AVI files; program-stream frames are packs.
  static VideoCaps Of(const FSX_FrameInfo& f, hosts::Format format);

  // The same stream with the size and rate of key frame 'f' where it gives
  // them (other frames carry none).
  VideoCaps With(const FSX_FrameInfo& f) const;

  GstCaps* Make() const;  // a new reference
  const char* Name() const;
  bool operator==(const VideoCaps&) const = default;
};

}  // namespace fsxgst
