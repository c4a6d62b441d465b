// The inputs of the demux rows, made by the benchmark itself: recorder
// streams from the test writers, and program stream / AVI files that ffmpeg
// makes by stream-copying a short clip in a loop. Files go to a directory on
// /dev/shm (FRAMESIFT_BENCH_DIR overrides it) and are reused by later runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// A JXMF stream of about `total` bytes: video frames of 2-200 KB (a key frame
// with size and codec records every 25), a small audio frame after every
// second video frame, a CRC-32 check record on every frame.
std::vector<uint8_t> JxmfStream(size_t total, uint32_t seed, uint64_t* frames);
// A start-code stream of about `total` bytes with the same frame sizes.
std::vector<uint8_t> StartCodeStream(size_t total, uint32_t seed, uint64_t* frames);

// ProgramStream holds MPEG-2 video with MP2 audio (a DVD-style stream);
// ProgramStreamH264 holds H.264 as recorders write it (stream id E0).
enum class Container { ProgramStream, ProgramStreamH264, AviH264, AviMpeg4, AviMjpeg };

// The path of a file of the kind of about `total` bytes; empty when ffmpeg
// is missing or failed (why goes to *error).
std::string ContainerFile(Container kind, uint64_t total, std::string* error);
// A JXMF file of about `total` bytes (copies of one 64 MB stream).
std::string JxmfFile(uint64_t total, std::string* error);

uint64_t FileSize(const std::string& path);
// Where the work files go.
std::string WorkDir();
// The framesift tool built next to the benchmark.
std::string CliPath();

}  // namespace bench

namespace bench {

// Runs a program to its end with its output thrown away: its exit status
// (-1 when it could not run), its wall time and its peak resident size.
struct ProcessRun {
  int status = -1;
  double seconds = 0;
  long maxRssKb = 0;
};
ProcessRun RunProcess(const std::vector<std::string>& argv);

}  // namespace bench
