// A recording read as pictures and audio packets on one time line, for
// remux, snapshot and sheet.
//
// Pictures are the video frames the library hands out, except in program
// streams, whose frames are packs: there the PES packets of the packs are
// gathered and cut into pictures here, each with the time stamp of the
// packet it begins in (both stamps, so B-pictures keep their order). Times
// are µs from the first picture: the program stream's time stamps, or the
// Timeline of the frames' date-times and rate, which times pictures in the
// order they are coded.
//
// Unless damaged frames are kept, a damaged frame is left out, and so are
// the predicted pictures after it up to the next key picture (they would be
// decoded from a picture that is not there); pictures before the first key
// picture are left out too.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "AudioFormat.h"
#include "AviSlots.h"
#include "MpegAudioFramer.h"
#include "Recording.h"
#include "Timeline.h"
#include "UnitParser.h"

namespace cli::media {

struct Picture {
  const uint8_t* data;  // valid during the call only
  size_t size;
  AVCodecID codec;
  bool key;
  int64_t us;           // presentation time
  int64_t dtsUs;        // decoding time: us, but for program streams of B-pictures
  FSX_FrameInfo info;   // the record it came in (a program stream: the pack it begins in)
  uint64_t offset;      // of that record in the file
};

struct AudioPacket {
  const uint8_t* data;  // valid during the call only
  size_t size;
  int64_t us, durationUs;
};

// What was left out, and why.
struct LeftOut {
  uint64_t damaged = 0;       // frames with damage flags, or refused headers
  uint64_t afterDamage = 0;   // predicted pictures after a damaged one, before the next key picture
  uint64_t beforeKey = 0;     // pictures before the first key picture
  uint64_t unknownVideo = 0;  // pictures of a codec remux does not write
  uint64_t audio = 0;         // audio frames whose codec is not known
  uint64_t damagedData = 0;   // stretches of damaged bytes between frames
};

class MediaReader {
 public:
  struct Options {
    double rate = 0;           // frames a second where the recording does not say
    bool keepDamaged = false;
    std::string audioCodec;    // the codec of recorder audio
  };
  using PictureSink = std::function<void(const Picture&)>;
  using AudioSink = std::function<void(const AudioPacket&)>;

  MediaReader(const std::string& path, const Options& o);
  ~MediaReader();

  void Read(const PictureSink& onPicture, const AudioSink& onAudio);

  // The audio's format; known from the start for AVI files, else from the
  // first audio frame. AudioDecided(): what becomes of the audio is settled
  // (its format is known, or it is left out).
  const AudioFormat& Audio() const { return m_audio; }
  bool AudioDecided() const { return m_audioDecided; }
  const LeftOut& Left() const { return m_left; }
  const Recording& Source() const { return m_recording; }
  bool RateGuessed() const { return m_timeline.RateGuessed() && !m_programStream; }
  // µs between pictures, as last used.
  int64_t Interval() const { return m_programStream ? m_psInterval : m_timeline.Interval(); }
  // The picture's time as its frames show it (a date-time), or as seconds
  // from the start where they show none (program streams: their time stamps).
  std::string TimeText(const Picture& p) const;

 private:
  void Video(const Frame& fr, const PictureSink& onPicture);
  void Audio(const Frame& fr, const AudioSink& onAudio);
  void ProgramVideo(const Frame& fr, const PictureSink& onPicture);
  void ProgramAudio(const Frame& fr, const AudioSink& onAudio);
  void ProgramPicture(const UnitParser::Unit& u, const PictureSink& onPicture);
  // The left-out rules; true when the picture goes on.
  bool Admit(bool damaged, bool key);
  void EmitAudio(const uint8_t* p, size_t n, int64_t us, int64_t samples, const AudioSink& onAudio);
  int64_t ProgramUs(int64_t pts);

  Options m_options;
  Recording m_recording;
  Timeline m_timeline;
  bool m_avi = false, m_programStream = false;
  int64_t m_psInterval = 40000;  // program streams: µs between pictures, as last used
  std::unique_ptr<AviSlots> m_slots;  // AVI: the empty frame slots between pictures
  AudioFormat m_audio;
  bool m_audioDecided = false;
  LeftOut m_left;
  bool m_seenKey = false, m_broken = false;
  int64_t m_lastVideoUs = 0;
  int64_t m_audioNext = -1;  // where the next audio packet goes when it carries no time; -1 not yet
  // Program streams.
  struct Pack {
    FSX_FrameInfo info;
    uint64_t offset;
  };
  std::unique_ptr<UnitParser> m_videoParser;
  std::unique_ptr<MpegAudioFramer> m_audioFramer;  // MPEG audio
  AVCodecID m_psCodec = AV_CODEC_ID_NONE;
  std::deque<Pack> m_packs;  // the packs whose pictures the parser has not handed out yet
  int64_t m_packSerial = 0;  // tag of the next pack (its index)
  int64_t m_firstPts = AV_NOPTS_VALUE, m_lastPts = 0, m_wraps = 0;
  // Decoding time of the last picture, how long after decoding stamped
  // pictures are shown, and the latest time a picture is shown at.
  int64_t m_lastDts = 0, m_delay = 0, m_latest = 0;
  struct Anchor {
    int64_t us = 0;
    int order = 0;
    bool valid = false;
  } m_anchor;  // the last stamped picture, or IDR picture
};

}  // namespace cli::media
