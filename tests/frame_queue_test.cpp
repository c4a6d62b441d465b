/*
 * Exercises FrameQueue as a node pool and a first-in, first-out list, then pins the byte layout of
 * FSX_FrameInfo. A node moves in a cycle: Acquire takes it from the free list, PushBack links it
 * at the tail, PopFront unlinks it or only looks at it, and Recycle or Clear returns it to the
 * queue that made it. Each queue test gives back every node it acquired before its queues go out
 * of scope.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "demux/FrameQueue.h"

using fsx::FrameNode;
using fsx::FrameQueue;

TEST(FrameQueue, ANewQueueHasFiveSpareNodes) {
  FrameQueue q("video");
  EXPECT_EQ(q.Count(), 0u);
  EXPECT_EQ(q.PopFront(true), nullptr);
  EXPECT_EQ(q.PopFront(false), nullptr);
  EXPECT_EQ(q.Allocated(), 5u);
  FrameNode* n[6];
  for (int i = 0; i < 5; ++i) {
    n[i] = q.Acquire();
    ASSERT_NE(n[i], nullptr);
    EXPECT_EQ(q.Current(), n[i]);
  }
  // Five calls used up the spares without making a node; the sixth finds the free list empty and
  // adds one, which stays in the pool afterwards.
  EXPECT_EQ(q.Allocated(), 5u);
  n[5] = q.Acquire();
  ASSERT_NE(n[5], nullptr);
  EXPECT_EQ(q.Allocated(), 6u);
  for (auto* x : n) FrameQueue::Recycle(x);
  EXPECT_EQ(q.FreeCount(), 6u);
}

TEST(FrameQueue, FramesComeOutInTheOrderPushed) {
  FrameQueue q("audio");
  FrameNode* n[3];
  for (int i = 0; i < 3; ++i) {
    n[i] = q.Acquire();
    n[i]->info.FrameNumber = uint32_t(i);
    q.PushBack(n[i]);
  }
  EXPECT_EQ(q.Count(), 3u);
  EXPECT_EQ(q.PopFront(false), n[0]);  // looked at, left waiting
  EXPECT_EQ(q.Count(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(q.PopFront(true), n[i]);
    EXPECT_EQ(q.Current(), n[i]);
    // Taking a node out also unlinks it, while it remains Current.
    EXPECT_FALSE(n[i]->queueLink.Linked());
  }
  EXPECT_EQ(q.Count(), 0u);
  EXPECT_EQ(q.PopFront(true), nullptr);
  q.PushBack(nullptr);
  FrameQueue::Recycle(nullptr);
  for (auto* x : n) FrameQueue::Recycle(x);
  // Three nodes returned plus two that never left; the null calls added nothing.
  EXPECT_EQ(q.FreeCount(), 5u);
}

TEST(FrameQueue, ClearedNodesAreAcquiredAgainOldestFirstAndZeroed) {
  FrameQueue q("video");
  FrameNode* n[5];
  // With spares left, Acquire could hand out an untouched node and the checks below would prove
  // nothing about cleared ones.
  for (auto*& x : n) x = q.Acquire();  // the free list is now empty
  n[0]->info.FrameLength = 7;
  n[1]->info.ErrorFlags = 0x20;
  q.PushBack(n[0]);
  q.PushBack(n[1]);
  q.Clear();
  EXPECT_EQ(q.Count(), 0u);
  EXPECT_EQ(q.Current(), nullptr);
  FrameNode* a = q.Acquire();
  FrameNode* b = q.Acquire();
  EXPECT_EQ(a, n[0]);
  EXPECT_EQ(b, n[1]);
  const FSX_FrameInfo zero{};
  // memcmp also compares padding, so the reset has to cover the whole record and not just the two
  // fields set above.
  EXPECT_EQ(std::memcmp(&a->info, &zero, sizeof zero), 0);
  EXPECT_EQ(std::memcmp(&b->info, &zero, sizeof zero), 0);
  EXPECT_EQ(q.Allocated(), 5u);
  for (int i = 2; i < 5; ++i) FrameQueue::Recycle(n[i]);
  FrameQueue::Recycle(a);
  FrameQueue::Recycle(b);
}

// A node waiting in the other queue goes back to the free list of the queue
// that made it, whether it is recycled or the other queue is cleared.
TEST(FrameQueue, NodesGoBackToTheQueueThatMadeThem) {
  FrameQueue video("video"), audio("audio");
  // Each round takes two nodes from audio. If they did not return, its five spares would run out
  // in the third round and Allocated would grow.
  for (int round = 0; round < 100; ++round) {
    FrameNode* a = audio.Acquire();
    FrameNode* b = audio.Acquire();
    video.PushBack(a);
    video.PushBack(b);
    EXPECT_EQ(video.Count(), 2u);
    audio.PushBack(b);  // moves: counted once, in its new queue
    EXPECT_EQ(video.Count(), 1u);
    EXPECT_EQ(audio.Count(), 1u);
    // The node is still linked in audio here, so Recycle has to unlink it first, which the count
    // shows.
    FrameQueue::Recycle(b);
    EXPECT_EQ(audio.Count(), 0u);
    video.Clear();
  }
  EXPECT_EQ(audio.Allocated(), 5u);
  EXPECT_EQ(audio.FreeCount(), 5u);
  EXPECT_EQ(video.Allocated(), 5u);
  EXPECT_EQ(video.FreeCount(), 5u);
}

TEST(FrameInfo, LayoutOfTheRecord) {
  constexpr bool wide = sizeof(void*) == 8;
  EXPECT_EQ(sizeof(FSX_FrameInfo), wide ? 104u : 92u);
  // With 64-bit pointers each pointer takes 8 bytes on an 8-byte boundary.
  auto at = [&](size_t off32) -> size_t {
    // Offsets below 20 agree, as FrameStart at 16 is already 8-aligned. FrameLength moves from 20
    // to 24 behind the wider pointer, Payload from 24 to 32 after four padding bytes, and
    // everything from PayloadLength on by 12, so 28 becomes 40.
    if (!wide || off32 < 20) return off32;
    if (off32 < 24) return off32 + 4;
    if (off32 < 28) return off32 + 8;
    return off32 + 12;
  };
  EXPECT_EQ(offsetof(FSX_FrameInfo, MediaType), at(0));
  EXPECT_EQ(offsetof(FSX_FrameInfo, SubType), at(4));
  EXPECT_EQ(offsetof(FSX_FrameInfo, StreamType), at(8));
  EXPECT_EQ(offsetof(FSX_FrameInfo, Codec), at(12));
  EXPECT_EQ(offsetof(FSX_FrameInfo, FrameStart), at(16));
  EXPECT_EQ(offsetof(FSX_FrameInfo, FrameLength), at(20));
  EXPECT_EQ(offsetof(FSX_FrameInfo, Payload), at(24));
  EXPECT_EQ(offsetof(FSX_FrameInfo, PayloadLength), at(28));
  EXPECT_EQ(offsetof(FSX_FrameInfo, FrameNumber), at(32));
  EXPECT_EQ(offsetof(FSX_FrameInfo, ScanMode), at(36));
  EXPECT_EQ(offsetof(FSX_FrameInfo, FrameRate), at(40));
  EXPECT_EQ(offsetof(FSX_FrameInfo, CodecVariant), at(41));
  EXPECT_EQ(offsetof(FSX_FrameInfo, Width), at(42));
  EXPECT_EQ(offsetof(FSX_FrameInfo, Height), at(44));
  EXPECT_EQ(offsetof(FSX_FrameInfo, SampleRate), at(46));
  EXPECT_EQ(offsetof(FSX_FrameInfo, BitsPerSample), at(48));
  EXPECT_EQ(offsetof(FSX_FrameInfo, Channels), at(49));
  EXPECT_EQ(offsetof(FSX_FrameInfo, Year), at(50));
  EXPECT_EQ(offsetof(FSX_FrameInfo, Month), at(52));
  EXPECT_EQ(offsetof(FSX_FrameInfo, Day), at(54));
  EXPECT_EQ(offsetof(FSX_FrameInfo, Hour), at(56));
  EXPECT_EQ(offsetof(FSX_FrameInfo, Minute), at(58));
  EXPECT_EQ(offsetof(FSX_FrameInfo, Second), at(60));
  EXPECT_EQ(offsetof(FSX_FrameInfo, Timestamp), at(64));
  EXPECT_EQ(offsetof(FSX_FrameInfo, Millisecond), at(68));
  EXPECT_EQ(offsetof(FSX_FrameInfo, ExtValue1), at(72));
  EXPECT_EQ(offsetof(FSX_FrameInfo, ExtValue2), at(76));
  EXPECT_EQ(offsetof(FSX_FrameInfo, ExtValue3), at(80));
  EXPECT_EQ(offsetof(FSX_FrameInfo, IntraFlag), at(84));
  EXPECT_EQ(offsetof(FSX_FrameInfo, ErrorFlags), at(88));
  // Offsets and sizes cannot reveal signedness, so it is checked on its own.
  EXPECT_TRUE(std::is_signed_v<decltype(FSX_FrameInfo::Timestamp)>);
}
