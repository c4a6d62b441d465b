extern "C" {
#include <libavformat/avformat.h>
}

#include "bench/Checks.h"

#include <cstring>

#include "bench/Taken.h"
#include "framesift.h"

namespace bench {
namespace {

// Compares a stream handed out piece by piece with the peer's bytes.
struct Follower {
  // Held by reference, so the peer's vector has to outlive the Follower.
  const std::vector<uint8_t>& want;
  // Bytes matched so far. It grows only after a piece has matched in full, so it never exceeds
  // want.size() and the subtractions below cannot wrap.
  size_t at = 0;
  bool differs = false;
  void Add(const uint8_t* p, size_t n) {
    if (differs) return;
    // The length test comes first to keep memcmp inside `want`. A piece of no bytes always
    // matches, and p may then be null.
    if (n > want.size() - at || (n && std::memcmp(p, want.data() + at, n) != 0))
      differs = true;
    else
      at += n;
  }
  // What is wrong: empty when the bytes so far are the peer's and at most
  // `carried` bytes of the peer's are missing at the end.
  std::string Why(const char* what, uint64_t carried) const {
    // `at` stays at the start of the piece that failed, so the first differing byte may lie
    // further on.
    if (differs) return std::string(what) + " differs from the peer's after " + std::to_string(at) + " bytes";
    // With 1000 bytes wanted and 900 matched, 100 carried bytes pass and 99 do not.
    if (want.size() - at > carried)
      return std::string(what) + ": " + std::to_string(at) + " bytes where the peer has " +
             std::to_string(want.size()) + " (" + std::to_string(carried) + " carried)";
    return {};
  }
};

}  // namespace

Verdict CheckRecorderStream(const RecorderStream& s, size_t piece) {
  FSX_HANDLE h = nullptr;
  if (FSX_CreateStream(0, &h) != 0) return Verdict::Wrong("no handle");
  size_t i = 0;
  std::string why;
  const Taken t = PushAndTake(h, s.bytes.data(), s.bytes.size(), piece, [&](const FSX_FrameInfo& f) {
    // Only the first mismatch is kept. Damaged entries do not use up a written frame.
    if (!why.empty() || f.MediaType == FSX_MEDIA_DAMAGED) return;
    if (i >= s.frames.size()) {
      why = "more frames than were written";
      return;
    }
    const WrittenFrame& w = s.frames[i];
    // The index moves on before the comparison, so `i` ends as the number of frames matched up,
    // the failing one included.
    const std::string at = "frame " + std::to_string(i++) + ": ";
    // Lengths are compared before contents, so memcmp runs only over a length both sides agree on.
    if (f.FrameLength != w.length || !f.FrameStart || std::memcmp(f.FrameStart, &s.bytes[w.offset], w.length) != 0)
      why = at + "not the bytes written";
    else if (f.PayloadLength != w.payloadLength || !f.Payload ||
             std::memcmp(f.Payload, &s.bytes[w.payloadOffset], w.payloadLength) != 0)
      why = at + "not the payload written";
  });
  // Has to be read while the handle still exists.
  const uint32_t carried = CarriedBytes(h);
  FSX_Destroy(h);
  if (!t.Problems().empty()) return Verdict::Wrong(t.Problems());
  if (!why.empty()) return Verdict::Wrong(why);
  // Counts the written frames that start before the carried tail. With 1000 bytes, 100 carried and
  // frames at 0, 400 and 900, the last gives 900 + 100 = 1000, which is not below 1000, so 2 are
  // expected. Adding instead of subtracting avoids wrapping below zero.
  size_t expected = 0;
  while (expected < s.frames.size() && s.frames[expected].offset + carried < s.bytes.size()) ++expected;
  if (i != expected)
    return Verdict::Wrong("took " + std::to_string(i) + " frames of the " + std::to_string(expected) +
                          " written before the carried bytes");
  return Verdict::Ok(t.Digest());
}

PeerStreams ReadPeerStreams(const std::string& path) {
  PeerStreams s;
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) != 0) {
    s.error = "libavformat cannot open " + path;
    return s;
  }
  // No early return here: the error keeps the read loop from running, and the packet and context
  // are still freed below.
  if (avformat_find_stream_info(ctx, nullptr) < 0) s.error = "libavformat finds no streams in " + path;
  // A missing stream gives a negative index, which no packet carries, so its bytes stay empty.
  const int video = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int audio = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  AVPacket* pkt = av_packet_alloc();
  while (s.error.empty() && av_read_frame(ctx, pkt) >= 0) {
    if (pkt->stream_index == video) {
      s.video.insert(s.video.end(), pkt->data, pkt->data + pkt->size);
      if (pkt->size) s.videoPackets.push_back(static_cast<uint32_t>(pkt->size));
    } else if (pkt->stream_index == audio) {
      s.audio.insert(s.audio.end(), pkt->data, pkt->data + pkt->size);
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&ctx);
  return s;
}

Verdict CheckContainer(const uint8_t* p, size_t n, size_t piece, const PeerStreams& peer, bool framesArePackets) {
  if (!peer.error.empty()) return Verdict::Wrong(peer.error);
  FSX_HANDLE h = nullptr;
  if (FSX_CreateStream(0, &h) != 0) return Verdict::Wrong("no handle");
  Follower video{peer.video}, audio{peer.audio};
  std::vector<uint32_t> frames;
  const Taken t = PushAndTake(h, p, n, piece, [&](const FSX_FrameInfo& f) {
    // A frame without payload adds no bytes to its stream, but a video one still enters `frames`
    // with length 0.
    const uint8_t* payload = f.ErrorFlags == FSX_ERR_NO_PAYLOAD ? nullptr : f.Payload;
    const uint32_t length = payload ? f.PayloadLength : 0;
    if (f.MediaType == FSX_MEDIA_VIDEO) {
      video.Add(payload, length);
      frames.push_back(length);
    } else if (f.MediaType == FSX_MEDIA_AUDIO) {
      audio.Add(payload, length);
    }
  });
  const uint32_t carried = CarriedBytes(h);
  FSX_Destroy(h);
  if (!t.Problems().empty()) return Verdict::Wrong(t.Problems());
  // The carried count is one total, not split by stream, so each stream may fall short by up to
  // all of it.
  for (const std::string& why : {video.Why("video", carried), audio.Why("audio", carried)})
    if (!why.empty()) return Verdict::Wrong(why);
  if (framesArePackets) {
    // Sizes {5, 7} against packets {5, 7, 9} reach 2 and pass, as packets left over are no error
    // here; {5, 8} stops at 1 and fails.
    size_t same = 0;
    while (same < frames.size() && same < peer.videoPackets.size() && frames[same] == peer.videoPackets[same]) ++same;
    if (same < frames.size())
      return Verdict::Wrong("video frame " + std::to_string(same) + " is not the peer's packet " +
                            std::to_string(same));
  }
  return Verdict::Ok(t.Digest());
}

}  // namespace bench
