// Hand-out of queued frames, with the time fields completed.
#include "base/Platform.h"
#include "demux/Demuxer.h"
#include "layouts/RecordCodes.h"

namespace fsx {

void Demuxer::SetFromClock(FSX_FrameInfo* f, int64_t clock) {
  os::DateFields d;
  if (m_calendar.Convert(clock, &d)) {
    f->Year = static_cast<uint16_t>(d.year);
    f->Month = static_cast<uint16_t>(d.month);
    f->Day = static_cast<uint16_t>(d.day);
    f->Hour = static_cast<uint16_t>(d.hour);
    f->Minute = static_cast<uint16_t>(d.minute);
    f->Second = static_cast<uint16_t>(d.second);
  }
  f->Timestamp = static_cast<int32_t>(static_cast<uint32_t>(clock));
}

void Demuxer::CompleteVideoTime(FSX_FrameInfo* f) {
  if (f->StreamType == StreamType::Jxmf) {  // the frame carries its own date and time
    if (f->Second != m_lastSecond) {
      m_milliseconds = 0;
      m_lastSecond = f->Second;
    } else if (m_rate > 0) {
      uint32_t ms = m_milliseconds + 1000u / m_rate;
      m_milliseconds = static_cast<uint16_t>(ms >= 1000 ? 999 : ms);
    }
    if (f->SubType == SubType::Key) m_rate = f->FrameRate;
    f->Millisecond = m_milliseconds;
    return;
  }
  if (f->SubType == SubType::Key) {
    // The clock continues from the key frame's Timestamp, read as unsigned
    // so that times past 2038 keep counting up.
    m_clock = static_cast<int64_t>(static_cast<uint32_t>(f->Timestamp));
    m_rate = f->FrameRate;
    m_milliseconds = 0;
    f->Millisecond = 0;
    return;
  }
  if (f->SubType == SubType::Predicted && m_rate > 0) {
    uint32_t ms = m_milliseconds + 1000u / m_rate;
    if (ms >= 1000) {
      ms -= 1000;
      m_clock += 1;
    }
    m_milliseconds = static_cast<uint16_t>(ms);
    SetFromClock(f, m_clock);
    f->Millisecond = m_milliseconds;
    return;
  }
  f->Millisecond = m_milliseconds;
}

void Demuxer::StampWithClock(FSX_FrameInfo* f) {
  if (m_lastVideoType != StreamType::None && m_lastVideoType != StreamType::Jxmf) SetFromClock(f, m_clock);
  f->Millisecond = m_milliseconds;
}

FSX_FrameInfo* Demuxer::NextVideo() {
  FrameNode* n = m_video.PopFront(true);
  if (!n) return nullptr;
  if (n->arrivalLink.Linked()) n->arrivalLink.Unlink();
  // Recycled at once: the record stays readable until the node is acquired
  // again, which happens no earlier than the next input.
  FrameQueue::Recycle(n);
  // A frame already handed out by NextAny keeps the time it got then: the
  // clock advances once per frame.
  if (n->info.MediaType == FSX_MEDIA_VIDEO && !n->timed) CompleteVideoTime(&n->info);
  n->timed = true;
  return &n->info;
}

FSX_FrameInfo* Demuxer::NextKeyFrame() {
  while (FrameNode* n = m_video.PopFront(true)) {
    if (n->arrivalLink.Linked()) n->arrivalLink.Unlink();
    FrameQueue::Recycle(n);
    if (n->info.SubType == SubType::Key) return &n->info;
  }
  return nullptr;
}

FSX_FrameInfo* Demuxer::NextAudio() {
  FrameNode* n = m_audio.PopFront(true);
  if (!n) return nullptr;
  if (n->arrivalLink.Linked()) n->arrivalLink.Unlink();
  FrameQueue::Recycle(n);
  return &n->info;
}

FSX_FrameInfo* Demuxer::NextAny() {
  if (!m_arrival.Linked()) return nullptr;
  FrameLink* l = m_arrival.next;
  l->Unlink();  // it stays in its media queue
  FrameNode* n = FrameNode::FromArrivalLink(l);
  FSX_FrameInfo* f = &n->info;
  if (n->timed) return f;
  n->timed = true;
  if (f->MediaType == FSX_MEDIA_VIDEO) {
    m_lastVideoType = f->StreamType;
    CompleteVideoTime(f);
  } else {
    StampWithClock(f);
  }
  return f;
}

}  // namespace fsx
