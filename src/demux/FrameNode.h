// The unit a FrameQueue stores: a queue link, an arrival-order link, the
// queue that owns the node, and the frame record. A link whose two pointers
// point at the node itself is not in a list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framesift.h"

namespace fsx {

class FrameQueue;

struct FrameLink {
  FrameLink* next;
  FrameLink* prev;
  void Detach() { next = prev = this; }
  bool Linked() const { return next != this; }
  void Unlink() {
    prev->next = next;
    next->prev = prev;
    Detach();
  }
  void InsertBefore(FrameLink* at) {  // append before 'at' (the sentinel = tail)
    next = at;
    prev = at->prev;
    at->prev->next = this;
    at->prev = this;
  }
};

struct FrameNode {
  FrameLink queueLink;
  FrameLink arrivalLink;
  FrameQueue* owner;    // nodes always go back to the free list of the queue that made them
  FrameQueue* waitsIn;  // the queue whose frame list holds the node, or null
  bool timed;           // the hand-out has completed the frame's time fields
  uint16_t tag;         // the demuxer's own note on the frame (0 when acquired)
  FSX_FrameInfo info;

  static FrameNode* FromQueueLink(FrameLink* l) {
    return reinterpret_cast<FrameNode*>(reinterpret_cast<char*>(l) - offsetof(FrameNode, queueLink));
  }
  static const FrameNode* FromQueueLink(const FrameLink* l) {
    return reinterpret_cast<const FrameNode*>(reinterpret_cast<const char*>(l) - offsetof(FrameNode, queueLink));
  }
  static FrameNode* FromArrivalLink(FrameLink* l) {
    return reinterpret_cast<FrameNode*>(reinterpret_cast<char*>(l) - offsetof(FrameNode, arrivalLink));
  }
  static FrameNode* FromInfo(FSX_FrameInfo* f) {
    return reinterpret_cast<FrameNode*>(reinterpret_cast<char*>(f) - offsetof(FrameNode, info));
  }
};

}  // namespace fsx
