// A first-in-first-out list of waiting frame nodes with a free list of
// recycled nodes. The pool grows to the largest number of frames that were
// waiting at once and never shrinks; steady operation allocates nothing.
#pragma once

#include <cstdint>

#include "demux/FrameNode.h"

namespace fsx {

class FrameQueue {
 public:
  static constexpr int kInitialNodes = 5;

  explicit FrameQueue(const char* name);
  ~FrameQueue();
  FrameQueue(const FrameQueue&) = delete;
  FrameQueue& operator=(const FrameQueue&) = delete;

  const char* Name() const { return m_name; }
  // A zeroed node from the free list, or a new one (null when out of memory).
  FrameNode* Acquire();
  void PushBack(FrameNode* node);
  // Back to the free list of its own queue.
  static void Recycle(FrameNode* node);
  FrameNode* PopFront(bool remove);
  void Clear();
  uint32_t Count() const { return m_count; }
  // The waiting frames for which pred(const FSX_FrameInfo&) holds.
  template <class Pred>
  uint32_t CountIf(Pred pred) const {
    uint32_t n = 0;
    for (const FrameLink* l = m_frames.next; l != &m_frames; l = l->next)
      if (pred(FrameNode::FromQueueLink(l)->info)) ++n;
    return n;
  }
  // Nodes allocated so far (waiting + free + in flight).
  uint32_t Allocated() const { return m_allocated; }
  uint32_t FreeCount() const;
  FrameNode* Current() const { return m_current; }
  // Whether an Acquire found no memory since the last call; clears it.
  bool TakeStarved() {
    const bool s = m_starved;
    m_starved = false;
    return s;
  }

 private:
  void RecycleHere(FrameNode* node);
  const char* m_name;
  FrameLink m_frames;  // sentinel of the frame list
  FrameLink m_free;    // sentinel of the free list
  FrameNode* m_current = nullptr;
  uint32_t m_count = 0;
  uint32_t m_allocated = 0;
  bool m_starved = false;
};

}  // namespace fsx
