// Feeds a byte stream to a stream handle at a given chunking and collects
// every frame with copies of its bytes, so that runs at different chunkings
// can be compared exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framesift.h"

namespace fsxtest {

using Bytes = std::vector<uint8_t>;

// How a stream is cut into pieces.
struct ChunkPlan {
  std::string name;
  std::vector<size_t> sizes;  // piece sizes, repeated (the last one) until the end
  uint32_t seed = 0;          // non-zero: random sizes 1..maxRandom with this seed
  size_t maxRandom = 0;
  size_t first = 0;  // non-zero: a first piece of this size, then the plan
  // The piece sizes for a stream of n bytes.
  std::vector<size_t> Pieces(size_t n) const;
};

ChunkPlan Whole();
ChunkPlan Fixed(size_t size);
ChunkPlan SplitAt(size_t offset);  // two pieces
ChunkPlan Random(uint32_t seed, size_t maxPiece);
// The plan after a first piece of 'first' bytes (detection decides from the
// first piece a handle is given).
ChunkPlan AfterFirst(size_t first, ChunkPlan plan);
// Whole, 1 byte, 3, 7, 4096 and random pieces (fixed seeds).
std::vector<ChunkPlan> StandardPlans();

// One frame as the host received it, with its bytes copied.
struct Frame {
  FSX_FrameInfo info{};
  Bytes frame;    // FrameLength bytes at FrameStart (empty when null)
  Bytes payload;  // PayloadLength bytes at Payload (empty when null)
  bool damaged() const { return info.MediaType == 0 && info.SubType == 0xFFFFFFFFu; }
};

enum class Take {
  VideoThenAudio,  // FSX_GetNextFrame until empty, then FSX_GetNextAudio
  Any,             // FSX_GetMediaFrame (arrival order)
};

struct FeedOptions {
  uint32_t bufferSize = 0;
  int errorMode = -1;  // -1: leave the default
  Take take = Take::Any;
};

// Copies a frame record and its bytes while they are valid.
Frame CopyFrame(const FSX_FrameInfo& f);

// Takes every frame the handle gives now (FSX_GetMediaFrame, or the video
// and then the audio queue), appended to *out or returned.
void TakeAll(FSX_HANDLE h, Take take, std::vector<Frame>* out);
std::vector<Frame> TakeAll(FSX_HANDLE h, Take take = Take::Any);

// Feeds bytes to a fresh stream handle and takes every frame after each
// piece. Returns every frame in the order taken.
std::vector<Frame> Feed(const Bytes& bytes, const ChunkPlan& plan, const FeedOptions& opt = {});
// Same, through FSX_ParseFile on a temporary file holding the bytes.
std::vector<Frame> ParseFileFrames(const Bytes& bytes, Take take = Take::Any);
// FSX_ParseFile on a new file handle of the named file; *result is the
// first failing call's answer (FSX_CreateFile's or FSX_ParseFile's), or 0.
std::vector<Frame> ParseNamedFile(const std::string& path, int* result, Take take = Take::Any);

// The frames that are not damaged data, and the total bytes the damaged-data
// frames report.
std::vector<Frame> Good(const std::vector<Frame>& frames);
uint64_t DamagedBytes(const std::vector<Frame>& frames);

// A readable difference between two frame lists (empty when equal): compares
// every field but the pointers, and the frame and payload bytes.
std::string Diff(const std::vector<Frame>& expected, const std::vector<Frame>& actual);

// Writes bytes to a new temporary file and answers its path; the file is
// removed when the process ends.
std::string TempFile(const Bytes& bytes, const std::string& suffix = ".bin");

}  // namespace fsxtest
