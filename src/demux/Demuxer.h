// Demuxer: the base of every stream parser.
//
// The base owns the input loop that every framed format shares. The host's
// bytes arrive in pieces of any size; the loop treats them as one logical
// stream: the bytes carried from the previous piece (at the start of the
// stream buffer) followed by the new piece. It finds sync marks through a
// 32-bit accumulator of the last four bytes, asks the format to parse the
// header behind each mark, collects the frame, lets the format check it, and
// queues it. Frames that lie wholly inside one piece point into the host's
// bytes; a frame that straddles pieces is copied once into the stream buffer.
// Bytes that belong to no frame become damaged-data frames.
//
// Every decision depends only on the bytes of the logical stream, never on
// where the host split them: when a step needs bytes that have not arrived,
// the loop waits for them (the bytes stay carried) instead of judging early.
// A search that ran into the end of a piece goes on in the next one as if
// the stream had come whole: a run of skipped bytes stays open (carried)
// until the next sync mark or the end of the data, so its damaged-data
// records are the same at every split, and fewer than 16 carried bytes are
// searched when the search had already passed them.
//
// Room: the buffer holds capacity + 4 bytes. A frame of the capacity or more
// is given up (lengths 0, the length bit) and the search goes on after its
// sync mark. Frames of this call that point into the buffer must stay valid,
// so a frame that begins behind them and does not fit goes on in a side area
// of twice the buffer (allocated once, when first needed); only when that
// cannot be had is it given up the same way. Nothing is written outside the
// buffer, the side area or the host's bytes.
//
// A format supplies the hooks: IsSync (and a faster FindSync), ParseHeader,
// which answers the one question the loop asks about the bytes behind a
// sync mark (need more, skip n, not a frame, or a frame: its record, header
// length and the bytes to its end), and, where it has them, AcceptPayload,
// Verify, TrailerLength, LookAhead with WaitsForLookAhead, and EndCall. The
// loop's state is its own; a format learns where it is in the stream from
// the question (its stream offset) and from CallStart, CallEnd and Draining.
// The AVI and block demuxers still run loops of their own (Input and
// ParseAll), carrying through the base's carried bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/LocalTimeCache.h"
#include "demux/FrameQueue.h"
#include "framesift.h"
#include "layouts/ByteReader.h"

namespace fsx {

// What ParseHeader found behind a sync mark.
enum class Parse : uint8_t {
  NeedMore,  // the header is not complete in the bytes at hand
  Frame,     // a frame: its record is m_current, its header and length in the answer
  Reject,    // not a frame start: the search resumes right after the sync mark
  Skip,      // bytes of no frame and no damage (the answer's header): the search resumes after them
};

// The bytes in front of the loop behind a sync mark, for ParseHeader.
struct HeaderBytes {
  const uint8_t* at;  // the first byte after the sync mark
  size_t available;   // the contiguous bytes at hand from there
  uint32_t sync;      // the accumulator at the mark (its last four bytes)
  uint64_t offset;    // the stream offset of `at`
  ByteReader Reader() const { return ByteReader(at, available); }
};

// ParseHeader's answer. Frame: the `header` bytes after the sync mark are
// the frame's header, and `needed` bytes after them end it. Skip: the
// `header` bytes after the mark are passed over.
struct HeaderAnswer {
  uint32_t header = 0;
  uint32_t needed = 0;
};

class Demuxer {
 public:
  Demuxer(uint8_t* buffer, uint32_t capacity);
  virtual ~Demuxer();
  Demuxer(const Demuxer&) = delete;
  Demuxer& operator=(const Demuxer&) = delete;

  // ---- format hooks --------------------------------------------------
  // Whether the accumulator (last four bytes, earliest most significant)
  // now ends a sync mark. The answer may depend only on the last
  // SyncLength() bytes: a search restarts with an emptied accumulator
  // (0xFFFFFFFF) after every frame and at the start of every call.
  virtual bool IsSync(uint32_t accumulator) const = 0;
  // The question a format answers about the bytes behind a sync mark. On
  // Frame: a node was acquired (AcquireFrame), FrameStart/FrameLength/
  // Payload/PayloadLength are filled, and the answer tells the header's
  // length after the mark and the bytes from there to the frame's end. A
  // Frame with a null Payload and needed 0 is handed out at once as a frame
  // without payload (ErrorFlags all set) and the search resumes right after
  // its sync mark. Skip: the answer's header bytes after the mark belong to
  // no frame and are no damage (a format's filler or records of streams it
  // does not cut). NeedMore, Reject and Skip must leave nothing acquired.
  virtual Parse ParseHeader(const HeaderBytes& in, HeaderAnswer* out) {
    (void)in;
    (void)out;
    return Parse::Reject;
  }
  virtual bool CheckEnd() { return true; }
  // True when the payload is acceptable as it stands; false with
  // *outLength < length when the frame must end outLength bytes into it.
  // mode 0: a partial payload (TrimPartial), 1: the whole payload. While a
  // frame grows over several pieces, mode 0 is asked only about the bytes
  // not yet searched (with the last kTrimOverlap bytes of the previous
  // search again in front), so a cut must follow from a mark inside the
  // bytes given, as a search for an embedded sync mark does; answers in mode
  // 0 and 1 must agree, or frames would depend on the host's split.
  virtual bool AcceptPayload(const uint8_t* payload, uint32_t length, uint32_t* outLength, int mode);
  // The check of a whole payload (AcceptPayload in mode 1) of a frame that
  // grew over several pieces, whose first `searched` bytes the mode-0 checks
  // of error mode 2 have already searched without a cut (the bytes from
  // `searched` on were not all searched). A format whose mode-1 check is
  // that same search may go on from there instead of searching the payload
  // again; the default checks the whole payload.
  virtual bool AcceptSearchedPayload(const uint8_t* payload, uint32_t length, uint32_t searched, uint32_t* outLength);
  virtual uint32_t SyncLength() const { return 4; }
  // Bytes after a frame that the format wants to see before it accepts the
  // frame (0: none). At the end of a whole-file parse fewer may exist.
  virtual uint32_t LookAhead() const { return 0; }
  // At the end of a push, for a frame complete at hand but for the bytes
  // after it that LookAhead asks for: whether it must wait for them (true),
  // or is accepted whole now, as it will be whatever follows (false; the
  // bytes after it stay carried, to be searched for the next frame).
  // payload: the carried copy of its payload (null for none).
  virtual bool WaitsForLookAhead(const FSX_FrameInfo& frame, const uint8_t* payload) const {
    (void)frame;
    (void)payload;
    return true;
  }
  virtual int Verify(FSX_FrameInfo* frame);
  virtual uint32_t TrailerLength() const { return 0; }

  // After the loop took the bytes of a call: endOfData for a whole-file
  // parse (nothing follows them), ok when no step failed.
  virtual void EndCall(bool endOfData, bool ok) {
    (void)endOfData;
    (void)ok;
  }

  // ---- operations ------------------------------------------------------
  // length when the bytes were taken; -13 for null data or length 0; -1
  // when the demuxer cannot go on (it is then given up by its owner).
  virtual int Input(const uint8_t* data, uint32_t length);
  // The whole of a file in one call: as Input, and the end of the data is
  // the end of the stream (nothing is left waiting for more bytes; a frame
  // cut short by the end is reported as damaged data). 0, or -1.
  virtual int ParseAll(const uint8_t* data, size_t length);
  // Finds the next sync mark in p[0, n), shifting bytes into *acc: answers
  // the index just past the byte that completed it, or 0 when there is none.
  // The default asks IsSync after every byte; formats may search faster but
  // must find exactly the same positions.
  virtual size_t FindSync(const uint8_t* p, size_t n, uint32_t* acc) const;
  virtual int SetErrorMode(int mode);
  virtual FSX_FrameInfo* NextVideo();
  virtual FSX_FrameInfo* NextKeyFrame();
  virtual FSX_FrameInfo* NextAudio();
  virtual FSX_FrameInfo* NextAny();
  virtual bool SetKey(const void* key);
  // mode 2: nothing; any other mode: drop carried bytes and waiting frames.
  virtual int Reset(int mode);
  // Before a whole-file parse on this demuxer (FSX_ParseFile): drops the
  // carried bytes and the waiting frames, which point into bytes about to
  // go (a host that parses the carried bytes as a file hands them in
  // again). A format keeps what it holds of the stream so far in memory of
  // its own, so that a file that continues the stream finishes it. Default:
  // Reset(1).
  virtual void PrepareFile() { Reset(1); }

  // Bytes carried to the next input (FSX_GetRemainData).
  int RemainData(uint8_t* target, uint32_t* inOutLength) const;
  // The frames waiting in the audio queue (kind 2) or the video queue: as
  // many as the matching hand-out gives.
  virtual uint32_t FrameCount(int kind) const;
  uint32_t Carried() const { return m_carried; }
  // Whether memory ran out since the last call (a frame node, the side
  // area, a buffer of the format's own): frames may then be missing from
  // what the input gave, and the demuxer must be given up. Clears it.
  virtual bool TakeStarved();
  uint32_t Capacity() const { return m_capacity; }
  int ErrorMode() const { return m_errorMode; }

  // SampleRate from a rate code, then BitsPerSample from the frame's Codec
  // (which the caller sets first): 8 for codecs 7 and 30, else 16.
  static void SetAudioFormat(FSX_FrameInfo* frame, uint8_t rateCode);

  FrameQueue& VideoQueue() { return m_video; }
  FrameQueue& AudioQueue() { return m_audio; }

 protected:
  // ---- helpers for formats ---------------------------------------------
  // A zeroed node from the audio queue (audio true) or the video queue; it
  // becomes m_current. Null when out of memory (ParseHeader then answers
  // NeedMore).
  FSX_FrameInfo* AcquireFrame(bool audio);
  // Gives m_current's node back to its free list.
  void DropCurrent();
  // The bytes at hand for CheckEnd: m_available bytes from m_readPos (none
  // when m_available is not positive).
  ByteReader AtHand() const { return ByteReader(m_readPos, m_available > 0 ? static_cast<size_t>(m_available) : 0); }
  // Puts m_current on its media queue and the arrival list (Queue step).
  virtual int Queue();
  // The time completion of a video frame (hand-out).
  void CompleteVideoTime(FSX_FrameInfo* f);
  void StampWithClock(FSX_FrameInfo* f);
  // Sets the date fields and Timestamp of f from a local time; the date
  // fields stay as they are when the conversion fails.
  void SetFromClock(FSX_FrameInfo* f, int64_t clock);
  // Appends a node to the arrival-order list.
  void AppendArrival(FrameNode* node);
  // The frames on the arrival list whose pointers lie in [from, from + n]
  // point to the same places from `to` (bytes moved to a larger buffer).
  void MoveFramePointers(const uint8_t* from, size_t n, const uint8_t* to);
  // Clears both queues and the arrival list.
  void ClearQueues();
  // ---- where the loop is in the stream ------------------------------------
  // Stream offsets count the bytes pushed since the last reset. Inside a
  // call: the offset of the first byte at hand (the first carried byte) and
  // the offset just past the call's piece.
  bool InCall() const { return m_inCall; }
  uint64_t CallStart() const { return m_fed - m_callJoin; }
  uint64_t CallEnd() const { return m_fed + m_callLength; }
  // The call is a whole-file parse: nothing follows its bytes.
  bool Draining() const { return m_callDraining; }
  // For FindSync: the stream offset of the first byte it is given.
  uint64_t SearchOffset() const { return m_searchOffset; }
  // The carried bytes (Carried() of them), where the next call takes them from.
  const uint8_t* CarriedBytes() const { return (m_tailInSide ? m_side.get() : m_buffer) + m_tailOffset; }

  // Converts a 64-bit time to the record's 32-bit Timestamp: its low 32
  // bits, so that a host reading the field as unsigned has it right until
  // 2106.
  static int32_t ToTimestamp(int64_t t) { return static_cast<int32_t>(static_cast<uint32_t>(t)); }

  // Payload bytes searched again in front of the new ones when a growing
  // frame's partial payload is checked (marks up to 16 bytes long).
  static constexpr uint32_t kTrimOverlap = 15;

  // ---- state -----------------------------------------------------------
  uint8_t* m_buffer;  // the stream buffer (capacity + 4 bytes), shared
  uint32_t m_capacity;
  const uint8_t* m_readPos = nullptr;  // for CheckEnd: the first byte after the frame
  int64_t m_available = 0;             // bytes from m_readPos in this region
  uint32_t m_accumulator = 0xFFFFFFFFu;
  FSX_FrameInfo* m_current = nullptr;
  int m_errorMode = 1;
  uint32_t m_formatWord = 0;  // kept for the formats; 0 on Reset
  bool m_starved = false;     // memory ran out (TakeStarved); formats set it too

  FrameQueue m_video{"video"};
  FrameQueue m_audio{"audio"};
  FrameLink m_arrival;  // sentinel of the arrival-order list

  // Time state (survives Reset).
  uint32_t m_rate = 0;
  uint16_t m_milliseconds = 0;
  int64_t m_clock = 0;
  uint16_t m_lastSecond = 0;
  uint32_t m_lastVideoType = 0;
  // Calendar conversions: m_clock's local date, and the formats' dates.
  LocalTimeCache m_calendar;

  // Carried bytes between calls: m_carried bytes at m_buffer + m_tailOffset
  // (moved to m_buffer when the next call starts, unless they are an
  // unfinished frame that stays where it is); when the loop's m_frameOpen,
  // they begin with that frame (its header parsed, m_current set, m_needed
  // bytes missing); otherwise they are a tail to be scanned again (a sync
  // mark with an incomplete header, or the last bytes of a piece). The
  // demuxers with loops of their own (AVI, blocks) carry through these too.
  uint32_t m_carried = 0;
  uint32_t m_tailOffset = 0;
  // The carried tail holds a run of skipped bytes that no sync mark has
  // ended yet: the run goes on in the next call as if the stream had come
  // whole. Its bytes from m_runFrom on are not reported yet (those before
  // it were, in a record of the cut length); the search goes on from
  // m_runScanFrom (a mark may begin in the last bytes searched).
  bool m_runPending = false;
  uint32_t m_runFrom = 0;
  uint32_t m_runScanFrom = 0;
  // Runs of skipped bytes are reported in records of at most this many
  // bytes, cut at multiples of it from the run's first byte: a long run
  // gives the same records whatever the host's split, and what a call
  // carries of an open run stays shorter than it.
  uint32_t DamageCut() const { return m_capacity / 2; }
  // Side area: a frame that begins in the carried bytes but does not fit
  // in the buffer behind the bytes a call must keep is completed here, and
  // a tail that does not fit waits here for the next call (m_tailInSide:
  // the carried bytes are at m_side + m_tailOffset). Everything a call keeps
  // in it lies in the carried bytes (at most the capacity + 4) except the
  // last frame (below the capacity, with its look-ahead), so twice the
  // buffer always holds it. Allocated the first time it is needed, kept
  // until the demuxer goes.
  std::unique_ptr<uint8_t[]> m_side;
  uint8_t* SideArea();
  size_t SideSize() const;
  bool m_tailInSide = false;
  // Queues a damaged-data record of the bytes [start, start + length) with
  // the flags (0x20 skipped bytes, 0x24 a frame cut short). False when no
  // node can be had.
  bool EmitDamage(const uint8_t* start, size_t length, uint32_t flags);

 private:
  class Pass;
  friend class Pass;
  int Run(const uint8_t* data, size_t length, bool draining);
  // A carried frame that waits only for its look-ahead bytes, handed out
  // when the format does not need them (WaitsForLookAhead).
  void ReleaseWithheld();

  // The stream offsets (see CallStart): bytes pushed before this call's
  // piece, bytes carried into it, its piece's length.
  uint64_t m_fed = 0;
  uint32_t m_callJoin = 0;
  size_t m_callLength = 0;
  bool m_inCall = false;
  bool m_callDraining = false;
  uint64_t m_searchOffset = 0;

  // The loop's own carry state.
  uint32_t m_pendingFlags = 0;  // error flags the frame in progress takes when it is finished
  bool m_frameOpen = false;
  uint32_t m_openLength = 0;         // bytes of the open frame, lookahead not counted
  uint32_t m_openPayloadOffset = 0;  // Payload - FrameStart of the open frame
  uint32_t m_trimFrom = 0;           // payload bytes of the open frame already searched
  // Part of the open run (m_runPending) was reported already, so the mark
  // that ends it closes a record even when no skipped byte lies before that
  // mark.
  bool m_runReported = false;
  // The carried tail was carried after the search had passed its start
  // (a sync mark with an incomplete header, or the bytes that may begin
  // one): the next call searches it even when fewer than 16 bytes are at
  // hand, as the search of the whole stream would have gone on.
  bool m_scanPending = false;
  // Short runs of carried bytes reported as damaged data during a call.
  uint8_t m_spill[64] = {};
  // The copy of a header that cannot be kept anywhere.
  uint8_t m_headerCopy[1024] = {};
  // FinishFrame: payload check, Verify, flags. Answers the bytes cut off the
  // end of the frame. searched: as in AcceptSearchedPayload (0: none).
  uint32_t FinishCurrent(uint32_t searched = 0);
  void GiveUpCurrent();

  uint32_t m_needed = 0;          // the open frame's bytes from the loop's read position to its end
  uint32_t m_sync = 0xFFFFFFFFu;  // the accumulator at the last sync mark asked about
};

}  // namespace fsx
