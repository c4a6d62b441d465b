/*
 * Moves nodes between two circular lists, each with a sentinel, so linking and unlinking need no
 * null checks. Acquire takes a free node or allocates one, PushBack appends it to the frame list,
 * PopFront takes the oldest, and Recycle returns a node to the queue that allocated it. waitsIn
 * names the queue whose m_count includes the node, so the two must change together.
 */
#include "demux/FrameQueue.h"

#include <cstring>
#include <initializer_list>
#include <new>

namespace fsx {

FrameQueue::FrameQueue(const char* name) : m_name(name) {
  m_frames.Detach();
  m_free.Detach();
  for (int i = 0; i < kInitialNodes; ++i) {
    auto* n = new (std::nothrow) FrameNode;
    if (!n) break;
    n->owner = this;
    n->arrivalLink.Detach();
    n->waitsIn = nullptr;
    n->timed = false;
    n->queueLink.InsertBefore(&m_free);
    ++m_allocated;
  }
}

FrameQueue::~FrameQueue() {
  for (FrameLink* list : {&m_free, &m_frames}) {
    while (list->Linked()) {
      FrameLink* l = list->next;
      l->Unlink();
      FrameNode* n = FrameNode::FromQueueLink(l);
      // The arrival list can run through nodes of other queues, so its neighbours must let go of
      // this node before it is freed.
      if (n->arrivalLink.Linked()) n->arrivalLink.Unlink();
      delete n;
    }
  }
}

FrameNode* FrameQueue::Acquire() {
  FrameNode* n;
  if (m_free.Linked()) {
    FrameLink* l = m_free.next;
    l->Unlink();
    n = FrameNode::FromQueueLink(l);
  } else {
    n = new (std::nothrow) FrameNode;
    if (!n) {
      m_starved = true;
      return nullptr;
    }
    n->owner = this;
    ++m_allocated;
  }
  n->waitsIn = nullptr;
  n->timed = false;
  n->tag = 0;
  std::memset(&n->info, 0, sizeof n->info);
  n->queueLink.Detach();
  n->arrivalLink.Detach();
  m_current = n;
  return n;
}

void FrameQueue::PushBack(FrameNode* node) {
  if (!node) return;
  // A node pushed while it still waits somewhere, even here, leaves that count first and so is
  // never counted twice.
  if (node->waitsIn) --node->waitsIn->m_count;
  if (node->queueLink.Linked()) node->queueLink.Unlink();
  node->waitsIn = this;
  node->queueLink.InsertBefore(&m_frames);
  ++m_count;
}

void FrameQueue::Recycle(FrameNode* node) {
  if (node) node->owner->RecycleHere(node);
}

void FrameQueue::RecycleHere(FrameNode* node) {
  if (node->waitsIn) --node->waitsIn->m_count;
  node->waitsIn = nullptr;
  if (node->queueLink.Linked()) node->queueLink.Unlink();
  if (node->arrivalLink.Linked()) node->arrivalLink.Unlink();
  if (m_current == node) m_current = nullptr;
  // Freed nodes join the tail while Acquire takes the head, so this one is reused after those
  // already free.
  node->queueLink.InsertBefore(&m_free);
}

FrameNode* FrameQueue::PopFront(bool remove) {
  if (!m_frames.Linked()) return nullptr;
  FrameLink* l = m_frames.next;
  FrameNode* n = FrameNode::FromQueueLink(l);
  m_current = n;
  if (remove) {
    l->Unlink();
    --m_count;
    n->waitsIn = nullptr;
  }
  return n;
}

void FrameQueue::Clear() {
  while (m_frames.Linked()) {
    FrameLink* l = m_frames.next;
    l->Unlink();
    FrameNode* n = FrameNode::FromQueueLink(l);
    if (n->arrivalLink.Linked()) n->arrivalLink.Unlink();
    n->waitsIn = nullptr;
    // The owner may be another queue, if the node was pushed across.
    n->queueLink.InsertBefore(&n->owner->m_free);
  }
  m_count = 0;
  m_current = nullptr;
}

uint32_t FrameQueue::FreeCount() const {
  uint32_t c = 0;
  for (const FrameLink* l = m_free.next; l != &m_free; l = l->next) ++c;
  return c;
}

}  // namespace fsx
