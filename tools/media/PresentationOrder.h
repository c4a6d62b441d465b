// Presentation and decoding stamps for pictures that come in the order they
// are coded, each at the time of its frame slot, with no stamps of their own
// (AVI files and the recorder formats), as a player needs them: a picture is
// decoded at its own slot's time and shown at the time of the slot its place
// in presentation order gives it, delayed by the stream's reordering depth
// (the most pictures coded before one that are shown after it), so that
// none is shown before it is decoded. A stream without B-pictures keeps its
// times. The picture with the k-th smallest DisplayKey is shown at the time
// of slot k + depth; the user's time of a picture ('at') is that of slot k.
//
// Pictures wait until enough later ones are in to know their place (16, as
// many as H.264 may reorder); their bytes are kept meanwhile.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "tools/media/Packets.h"

namespace media {

class PresentationOrder {
 public:
  using Sink = std::function<void(const Picture&)>;

  // A picture with its slot time in dts (its at and pts are set here) and
  // its key; intervalUs: the slot interval, for slots past the last known.
  void Push(const Picture& p, int64_t key, int64_t intervalUs, const Sink& sink);
  // Hands out every picture still waiting.
  void Flush(const Sink& sink);

 private:
  struct Waiting {
    Picture picture;
    std::vector<uint8_t> bytes;
    int64_t key;
  };
  void Emit(const Sink& sink);
  int64_t SlotTime(int64_t index) const;

  static constexpr size_t kWindow = 16;
  std::deque<Waiting> m_waiting;        // in coded order, from index m_next
  std::deque<int64_t> m_shownKeys;      // keys of the last pictures handed out
  std::deque<int64_t> m_slots;          // slot times from index m_slotsFrom on
  int64_t m_next = 0, m_slotsFrom = 0;  // coded index of the first waiting picture, of m_slots' first
  int64_t m_depth = 0, m_interval = 40000;
};

}  // namespace media
