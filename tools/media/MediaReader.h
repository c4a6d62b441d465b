// A recording read as pictures and audio packets on one time line, for
// remux, snapshot, sheet and check --decode.
//
// Pictures are the video frames the library hands out, except in program
// streams, whose frames are packs: there the PES packets of the packs are
// gathered and cut into pictures here, each with the time stamps of the
// packet it begins in (both stamps, so B-pictures keep their order). Times
// are µs from the first picture: the program stream's time stamps less the
// first picture's (audio that begins before it comes out before 0), or the
// Timeline of the frames' slots (the exact rate, date-times, gaps), with the
// presentation stamps that PresentationOrder gives pictures coded out of
// order. An MPEG-4 chunk of an AVI file that packs a B-VOP behind its P-VOP
// (DivX, XviD) is unpacked: the B-VOP takes the slot of the empty VOP that
// follows it, which is left out.
//
// Unless damaged frames are kept, a damaged frame is left out, and so are
// the predicted pictures after it up to the next key picture (they would be
// decoded from a picture that is not there); pictures before the first key
// picture are left out too. Every frame left out is counted, with why.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/core/AnnexBWriter.h"
#include "hosts/core/Rate.h"
#include "hosts/core/Recording.h"
#include "tools/media/AudioFormat.h"
#include "tools/media/DisplayKey.h"
#include "tools/media/Mpeg4Vop.h"
#include "tools/media/MpegAudioFramer.h"
#include "tools/media/Packets.h"
#include "tools/media/PresentationOrder.h"
#include "tools/media/Timeline.h"
#include "tools/media/UnitParser.h"

namespace media {

// What was left out, and why.
struct LeftOut {
  uint64_t damaged = 0;       // frames with damage flags, or refused headers
  uint64_t afterDamage = 0;   // predicted pictures after a damaged one, before the next key picture
  uint64_t beforeKey = 0;     // pictures before the first key picture
  uint64_t unknownVideo = 0;  // pictures of a codec remux does not write
  uint64_t audio = 0;         // audio frames whose codec is not known
  uint64_t damagedData = 0;   // stretches of damaged bytes between frames
  uint64_t data = 0;          // frames that are neither video nor audio (IVS, JPEG pictures, text, private data)
  uint64_t placeholders = 0;  // the empty VOPs that held the slots of packed B-VOPs
  uint64_t unslotted = 0;     // packed VOPs that found no slot (their empty VOP missing)
};

class MediaReader {
 public:
  struct Options {
    hosts::Rate rate;  // the user's picture rate (unknown: none)
    bool keepDamaged = false;
    std::string audioCodec;  // the user's audio codec (a name AudioCodec takes)
  };
  using PictureSink = std::function<void(const Picture&)>;
  using AudioSink = std::function<void(const AudioPacket&)>;
  using FrameSink = std::function<void(const hosts::Frame&)>;

  MediaReader(const std::string& path, const Options& o);
  // Reads a recording the caller holds (and may look at meanwhile).
  MediaReader(hosts::Recording& recording, const Options& o);
  ~MediaReader();

  // every, when given, sees every frame of the recording first.
  void Read(const PictureSink& onPicture, const AudioSink& onAudio, const FrameSink& every = {});

  // The audio's format; known from the start for AVI files, else from the
  // first audio frame. AudioDecided(): what becomes of the audio is settled
  // (its format is known and the name given checked, or it is left out).
  const AudioFormat& Audio() const { return m_audio; }
  bool AudioDecided() const { return m_audioDecided && !m_checking; }
  // What the user's --audio-codec changed, to be said ("" for nothing).
  const std::string& AudioNote() const { return m_audioNote; }
  const LeftOut& Left() const { return m_left; }
  const hosts::Recording& Source() const { return m_recording; }
  bool RateGuessed() const { return m_timeline.RateGuessed() && !m_programStream; }
  // The picture rate as last used (a program stream's stamps', where they give one).
  hosts::Rate PictureRate() const;
  // The picture's time as its frames show it (a date-time), or as seconds
  // from the first picture where they show none.
  std::string TimeText(const Picture& p) const;

 private:
  void Start(const hosts::Frame& fr);
  void Video(const hosts::Frame& fr, const PictureSink& onPicture);
  void Slotted(const uint8_t* p, size_t n, const FSX_FrameInfo& f, uint64_t offset, int64_t slot,
               const PictureSink& onPicture);
  void Audio(const hosts::Frame& fr, const AudioSink& onAudio);
  void ProgramVideo(const hosts::Frame& fr, const PictureSink& onPicture);
  void ProgramAudio(const hosts::Frame& fr, const AudioSink& onAudio);
  void ProgramPicture(const UnitParser::Unit& u, const PictureSink& onPicture);
  // The audio codec to write once the file's own is known (null: none).
  void DecideAudio(const AudioFormat& own, const FSX_FrameInfo& f);
  // The user's codec against the first payload bytes.
  void CheckAudio(const uint8_t* p, size_t n, bool end);
  // The left-out rules; true when the picture goes on.
  bool Admit(bool damaged, bool key);
  void EmitAudio(const uint8_t* p, size_t n, int64_t us, int64_t samples, const AudioSink& onAudio);
  void EmitStamped(const uint8_t* p, size_t n, int64_t pts, int64_t samples, const AudioSink& onAudio);
  void FlushHeld(const AudioSink& onAudio);
  int64_t ProgramUs(int64_t pts);
  int64_t Interval() const;

  Options m_options;
  std::unique_ptr<hosts::Recording> m_own;
  hosts::Recording& m_recording;
  Timeline m_timeline;
  bool m_started = false, m_avi = false, m_programStream = false;
  AudioFormat m_audio;
  bool m_audioDecided = false, m_checking = false;
  std::vector<uint8_t> m_checkBytes;  // the first audio bytes, until the user's codec is checked
  std::string m_audioNote;
  LeftOut m_left;
  bool m_seenKey = false, m_broken = false;
  int64_t m_lastSlot = 0;    // the slot time of the last picture (audio without times goes there)
  int64_t m_audioNext = -1;  // where the next audio packet goes when it carries no time; -1 not yet
  std::unique_ptr<MpegAudioFramer> m_audioFramer;  // MPEG audio
  // Formats of slots: the coded-order keys, the presentation stamps, and a
  // B-VOP packed behind the picture before (its bytes and record).
  DisplayKey m_keys;
  PresentationOrder m_order;
  struct Deferred {
    std::vector<uint8_t> bytes;
    FSX_FrameInfo info;
    uint64_t offset;
  };
  std::optional<Deferred> m_packed;
  Mpeg4Vop m_vops;
  // H.264 of AVI files in length-prefixed NAL units, as Annex B.
  hosts::AnnexBWriter m_annexB;
  bool m_annexBConfigured = false;
  std::vector<uint8_t> m_converted;
  // Program streams.
  struct Pack {
    FSX_FrameInfo info;
    uint64_t offset;
  };
  std::unique_ptr<UnitParser> m_videoParser;
  AVCodecID m_psCodec = AV_CODEC_ID_NONE;
  std::deque<Pack> m_packs;  // the packs whose pictures the parser has not handed out yet
  int64_t m_packSerial = 0;  // tag of the next pack (its index)
  int64_t m_psInterval = 40000;
  int64_t m_firstSeen = AV_NOPTS_VALUE, m_lastPts = 0, m_wraps = 0;
  // Audio that came before the first picture's stamp was known.
  struct Held {
    std::vector<uint8_t> bytes;
    int64_t pts, samples;
  };
  std::deque<Held> m_held;
  // Decoding time of the last picture, how long after decoding stamped
  // pictures are shown, and the latest time a picture is shown at.
  int64_t m_lastDts = 0, m_delay = 0, m_latest = 0;
  struct Anchor {
    int64_t us = 0;
    int order = 0;
    bool valid = false;
  } m_anchor;  // the last stamped picture, or IDR picture
};

}  // namespace media
