// The inputs of the demux rows, made by the benchmark itself: recorder
// streams from the test writers, with where each frame was written; program
// streams and AVI files from ffmpeg, GStreamer and our program-stream
// writer; a JXMF file. Files go to a directory on /dev/shm
// (FRAMESIFT_BENCH_DIR overrides it) and are reused by later runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// One frame as the writer put it: the frame's bytes and its payload's.
struct WrittenFrame {
  size_t offset, length;
  size_t payloadOffset, payloadLength;
};

struct RecorderStream {
  std::vector<uint8_t> bytes;
  std::vector<WrittenFrame> frames;
};

enum class FrameSizes {
  Mixed,  // video frames of 2-200 KB, evenly on a log scale
  Small,  // video frames of about 2 KB, where the cost per frame shows
};

// A JXMF stream of about `total` bytes: video frames (a key frame with size
// and codec records every 25), a small audio frame after every second video
// frame, a CRC-32 check record on every frame.
RecorderStream JxmfStream(size_t total, uint32_t seed, FrameSizes sizes);
// A start-code stream of about `total` bytes with the same frame sizes.
RecorderStream StartCodeStream(size_t total, uint32_t seed, FrameSizes sizes);

// The program-stream and AVI files: a ten-second clip made once, repeated
// by stream copy. Audio is MPEG-1 layer 2 in the program streams and A-law
// in the AVI files.
enum class Container {
  PsRecorderH264,   // our writer, as recorders write: a pack (with a system header at key
  PsRecorderMpeg4,  // frames) and the picture on stream 0xE0; each audio packet opens its pack
  PsFfmpegH264,     // ffmpeg -f vob (H.264 on stream 0xE2)
  PsFfmpegMpeg4,
  PsGstH264,  // GStreamer mpegpsmux (many packets to a pack)
  PsGstMpeg4,
  AviH264,  // ffmpeg's AVI
  AviMpeg4,
  AviMjpeg,
};
bool IsProgramStream(Container kind);

// The path of a file of the kind of about `total` bytes; empty when a tool
// is missing or failed (why goes to *error).
std::string ContainerFile(Container kind, uint64_t total, std::string* error);
// A JXMF file of about `total` bytes (copies of one 64 MB stream) and, when
// keyFrames is given, the number of key frames in it.
std::string JxmfFile(uint64_t total, uint64_t* keyFrames, std::string* error);

uint64_t FileSize(const std::string& path);
// Where the work files go.
std::string WorkDir();
// The framesift tool built next to the benchmark.
std::string CliPath();

// Runs a program to its end with its output thrown away (or its standard
// output written to the file 'output'): its exit status (-1 when it could
// not run), its wall time and its peak resident size (which counts the
// pages this process had when it forked: see RunMeasured).
struct ProcessRun {
  int status = -1;
  double seconds = 0;
  long maxRssKb = 0;
};
ProcessRun RunProcess(const std::vector<std::string>& argv, const std::string& output = {});
// The same under /usr/bin/time, which starts the program from its own small
// process, so that maxRssKb is the program's own peak (that of a child of
// this process would count the pages this process had when it forked);
// status -1 when the size could not be measured.
ProcessRun RunMeasured(const std::vector<std::string>& argv, const std::string& output = {});

}  // namespace bench
