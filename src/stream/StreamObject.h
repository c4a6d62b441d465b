// The object behind every handle and every file walk: it owns the stream
// buffer its demuxers share, chooses the demuxer by detecting the format
// from the first data, feeds it the host's bytes or a whole file read into
// memory it owns, and answers the frame, reset and query operations through
// it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/RefObject.h"
#include "framesift.h"
#include "layouts/RecordCodes.h"
#include "stream/FileImage.h"

namespace fsx {

class Demuxer;

class StreamObject : public RefObject {
 public:
  static constexpr uint32_t kDefaultCapacity = 0x180000;
  static constexpr uint32_t kMinCapacity = 65536;
  static constexpr uint32_t kMaxCapacity = 0x7FFFFFF0;

  // Builds the object; null when the buffer size is refused or memory is
  // short. bufferSize 0 means the default; small sizes are raised.
  static StreamObject* Create(uint32_t bufferSize);
  ~StreamObject() override;

  // length, -13, -20, or -1 when memory ran out while the bytes were cut
  // (the demuxer is given up: the format, its waiting frames and its
  // carried bytes are gone).
  int Input(const uint8_t* data, int32_t length);
  // 0, -12 (nothing read, no memory for the copy, or memory that ran out
  // while it was cut: no frames wait then), -13 or -20.
  int ParseFile(const char* fileName);
  const FSX_FrameInfo* NextVideo();
  const FSX_FrameInfo* NextAudio();
  const FSX_FrameInfo* NextAny();
  int ClearBuffer();
  int RemainData(uint8_t* target, uint32_t* inOutLength);
  int FrameCount(int kind);
  int SetErrorMode(int mode);
  int Reset(int mode);
  void SetKey(const void* key) { m_key = key; }

  // Used by detection: hands the object over to a new demuxer (null for the
  // persistent JXMF demuxer). A failed creation (null demuxer for another
  // type) leaves the object detecting.
  void Choose(uint32_t streamType, std::unique_ptr<Demuxer> demuxer);
  uint8_t* Buffer() { return m_buffer.get(); }
  uint32_t Capacity() const { return m_capacity; }
  uint32_t StreamType() const { return m_streamType; }
  Demuxer* CurrentDemuxer() { return m_demuxer; }
  int ErrorMode() const { return m_errorMode; }

 private:
  StreamObject() = default;
  int Detect(const uint8_t* data, size_t n);
  void DropDemuxer();
  void Feed(const uint8_t* data, size_t n);

  std::unique_ptr<uint8_t[]> m_buffer;
  uint32_t m_capacity = 0;
  std::unique_ptr<Demuxer> m_jxmf;   // persistent
  std::unique_ptr<Demuxer> m_owned;  // the detected demuxer, when not JXMF
  Demuxer* m_demuxer = nullptr;      // the one in use
  int m_errorMode = ErrorMode::Cut;
  uint32_t m_streamType = StreamType::None;
  FileImage m_image;  // the file of the last ParseFile, which its frames point into
  const void* m_key = nullptr;
};

}  // namespace fsx
