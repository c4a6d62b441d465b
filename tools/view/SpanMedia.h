// What the view decodes and writes from the frames of a recording: the
// picture of a frame (a thumbnail, or the picture at a time), a span for the
// browser's player (a finished fragmented MP4: H.264 as it is, MPEG-4 Part 2,
// MJPEG and MPEG-1/2 video transcoded to H.264 with libx264; the audio as
// AAC), and a span to download (MP4 or Matroska as remux writes it, or the
// elementary streams as extract writes them). Each reads only the frames it
// needs, through a SpanFile of them, with the tool's own reading.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "tools/view/Archive.h"
#include "tools/view/MadeFile.h"

namespace view {

// A recording opened for this work.
struct OpenRecording {
  int fd = -1;  // owned
  std::shared_ptr<const FileSummary> summary;
  std::shared_ptr<const FrameTable> table;
  std::string name;  // the file's own name, for the names of downloads
  OpenRecording() = default;
  OpenRecording(const OpenRecording&) = delete;
  OpenRecording& operator=(const OpenRecording&) = delete;
  ~OpenRecording();
};

// What cannot be made from the frames asked for (said to the page).
class MediaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The picture of video frame 'frame', decoded from the key picture at or
// before it, as JPEG (or PNG) of 'width' pixels (0: its own size).
std::string PictureBytes(const OpenRecording& r, size_t frame, int width, bool png);

// The frames first..last (first a key picture).
struct Span {
  size_t first, last;
  std::string audioCodec;  // what recorder audio is (empty: not told)
};
// For the page's <video>: fragmented MP4 of H.264 (copied or transcoded)
// and AAC.
std::shared_ptr<MadeFile> PlayerFile(const OpenRecording& r, const Span& s);
// MP4 or Matroska ("mp4", "mkv"), as framesift remux writes the span.
std::shared_ptr<MadeFile> RemuxedFile(const OpenRecording& r, const Span& s, const std::string& format);
// The video or the audio payloads, as framesift extract writes them.
std::shared_ptr<MadeFile> StreamFile(const OpenRecording& r, const Span& s, bool video);

// The work of the two above, which they turn the tool's failures of into
// MediaError.
std::string PictureOf(const OpenRecording& r, size_t frame, int width, bool png);
std::shared_ptr<MadeFile> MakePlayerFile(const OpenRecording& r, const Span& s);

}  // namespace view
