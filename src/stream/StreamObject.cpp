#include "stream/StreamObject.h"

#include <climits>
#include <new>

#include "base/Result.h"
#include "demux/Demuxer.h"
#include "formats/JxmfDemuxer.h"
#include "stream/FormatDetector.h"

namespace fsx {

StreamObject* StreamObject::Create(uint32_t bufferSize) {
  uint32_t cap = bufferSize == 0 ? kDefaultCapacity : bufferSize;
  if (cap > kMaxCapacity) return nullptr;
  if (cap < kMinCapacity) cap = kMinCapacity;
  auto* so = new (std::nothrow) StreamObject;
  if (!so) return nullptr;
  so->m_capacity = cap;
  so->m_buffer.reset(new (std::nothrow) uint8_t[size_t{cap} + 4]);
  if (so->m_buffer) so->m_jxmf.reset(new (std::nothrow) JxmfDemuxer(so->m_buffer.get(), cap));
  if (!so->m_buffer || !so->m_jxmf) {
    delete so;
    return nullptr;
  }
  return so;
}

StreamObject::~StreamObject() {
  m_demuxer = nullptr;
  m_owned.reset();
  m_jxmf.reset();
  m_image.Release();
}

void StreamObject::DropDemuxer() {
  if (m_demuxer == m_jxmf.get()) m_jxmf->Reset(1);
  m_owned.reset();
  m_demuxer = nullptr;
  m_streamType = StreamType::None;
}

void StreamObject::Choose(uint32_t streamType, std::unique_ptr<Demuxer> demuxer) {
  if (m_demuxer && m_demuxer != m_jxmf.get()) m_owned.reset();
  m_jxmf->Reset(1);
  m_demuxer = nullptr;
  m_streamType = StreamType::None;
  if (streamType == StreamType::Jxmf) {
    m_demuxer = m_jxmf.get();
  } else if (demuxer) {
    m_owned = std::move(demuxer);
    m_demuxer = m_owned.get();
  } else {
    return;  // creation failed: still detecting
  }
  m_streamType = streamType;
  m_demuxer->SetErrorMode(m_errorMode);
  if (m_key) m_demuxer->SetKey(m_key);
}

int StreamObject::Detect(const uint8_t* data, size_t n) {
  const int r = FormatDetector::Detect(*this, data, n);
  if (r != Result::Ok || !m_demuxer) {
    m_streamType = StreamType::None;
    m_demuxer = nullptr;
    return r == Result::Create ? Result::Refused : Result::Unknown;  // the demuxer could not be made: out of memory
  }
  return Result::Ok;
}

int StreamObject::Input(const uint8_t* data, int32_t length) {
  if (!data) return Result::Arg;
  if (length <= 0) return Result::Ok;
  if (m_streamType == StreamType::None) {
    const int r = Detect(data, static_cast<size_t>(length));
    if (r != Result::Ok) return r;
  }
  // A demuxer that cannot go on, or that ran out of memory on the way (its
  // frames may be incomplete), is given up: the stream is forgotten.
  const int r = m_demuxer->Input(data, static_cast<uint32_t>(length));
  if (r < 0 || m_demuxer->TakeStarved()) {
    DropDemuxer();
    return Result::Refused;
  }
  return length;
}

int StreamObject::ParseFile(const char* fileName) {
  // Frames and carried bytes of the previous parse or push point into bytes
  // about to go: they are dropped; what the demuxer holds of the stream in
  // its own memory goes on into the file.
  if (m_demuxer) m_demuxer->PrepareFile();
  // The format is searched for as the file is read (see FileImage).
  static constexpr FileImage::Search kSearch{FormatDetector::kSearchStep, FormatDetector::kDecisiveBytes,
                                             &FormatDetector::Recognises};
  int r = m_image.Load(fileName, kSearch, m_streamType != StreamType::None);
  if (r != Result::Ok) return r;
  const uint8_t* view = m_image.Data();
  size_t size = m_image.Size();
  if (m_streamType == StreamType::None) {
    r = Detect(view, size);
    if (r != Result::Ok) return r == Result::Refused ? Result::Map : r;
  }
  if (m_demuxer->ParseAll(view, size) < 0 || m_demuxer->TakeStarved()) {
    // Out of memory on the way: no frame is handed out from a parse that
    // may have lost some.
    DropDemuxer();
    return Result::Map;
  }
  return Result::Ok;
}

const FSX_FrameInfo* StreamObject::NextVideo() { return m_streamType && m_demuxer ? m_demuxer->NextVideo() : nullptr; }
const FSX_FrameInfo* StreamObject::NextAudio() { return m_streamType && m_demuxer ? m_demuxer->NextAudio() : nullptr; }
const FSX_FrameInfo* StreamObject::NextAny() { return m_streamType && m_demuxer ? m_demuxer->NextAny() : nullptr; }

int StreamObject::ClearBuffer() {
  if (!m_demuxer) return Result::NotReady;
  return m_demuxer->Reset(1);
}

int StreamObject::RemainData(uint8_t* target, uint32_t* inOutLength) {
  if (!m_demuxer) return Result::NotReady;
  return m_demuxer->RemainData(target, inOutLength);
}

int StreamObject::FrameCount(int kind) { return m_demuxer ? static_cast<int>(m_demuxer->FrameCount(kind)) : 0; }

int StreamObject::SetErrorMode(int mode) {
  if (mode < ErrorMode::Whole || mode > ErrorMode::Cut) return Result::Refused;
  m_errorMode = mode;
  return Result::Ok;
}

int StreamObject::Reset(int mode) {
  if (m_streamType == StreamType::None || !m_demuxer) return Result::Refused;
  if (mode != 0) return m_demuxer->Reset(mode);
  if (m_demuxer != m_jxmf.get()) m_owned.reset();
  m_demuxer = nullptr;
  m_streamType = StreamType::None;
  return Result::Ok;
}

}  // namespace fsx
