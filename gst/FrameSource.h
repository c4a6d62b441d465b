// Feeds the bytes of a recording, in pieces of any size, to one of the
// library's handles and hands out every frame the library cuts from them.
//
// The handle is a file handle on a scratch file of its own: pushed bytes go
// through FSX_InputData as on a stream handle, and at the end of the data the
// bytes the handle still carries are written to the scratch file and parsed
// as a file by the same handle (FSX_ParseFile), which keeps the format and
// the clock it learnt, so the last frames come out as in a parse of the
// whole recording. Only when the carried bytes cannot be parsed so (a block
// stream that carries nothing may still hold its last picture in its
// assembly) are block streams and AVI files parsed whole, when the data was
// a whole file read from its start.
//
// Until the library has recognised the format, the first bytes are kept and
// pushed again with the next ones, so no piece is too short for detection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framesift.h"

namespace fsxgst {

enum class SourceFormat : uint8_t { Unknown, Jxmf, Jxnk, StartCode, Block, ProgramStream, Avi };

class FrameSource {
 public:
  // Called once per frame handed out; the record and its bytes are valid
  // only during the call.
  using OnFrame = std::function<void(const FSX_FrameInfo&)>;

  static constexpr size_t kFirstPush = 4096;       // bytes kept before the first push
  static constexpr size_t kMaxUnknown = 1u << 20;  // bytes of no known format before giving up

  FrameSource() = default;
  FrameSource(const FrameSource&) = delete;
  FrameSource& operator=(const FrameSource&) = delete;
  ~FrameSource();

  // Makes the scratch file and the handle; false (and a reason) on failure.
  bool Open(std::string& error);

  // Pushes bytes. Answers false when the first kMaxUnknown bytes hold no
  // format the library knows.
  bool Push(const uint8_t* data, size_t size, const OnFrame& onFrame);

  // The end of the data. 'wholeFile': the name of the file the data was,
  // read from its start, or empty.
  void Finish(const OnFrame& onFrame, const std::string& wholeFile);

  bool recognised() const { return m_recognised; }
  SourceFormat format() const { return m_format; }

 private:
  void PushToLibrary(const uint8_t* data, size_t size, const OnFrame& onFrame);
  void Take(FSX_HANDLE handle, uint64_t skip, const OnFrame& onFrame);
  void Note(const FSX_FrameInfo& f);

  FSX_HANDLE m_handle = nullptr;
  std::string m_scratch;
  std::vector<uint8_t> m_prefix;
  bool m_recognised = false;
  bool m_failed = false;
  uint64_t m_taken = 0;
  SourceFormat m_format = SourceFormat::Unknown;
};

}  // namespace fsxgst
