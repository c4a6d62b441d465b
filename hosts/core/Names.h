// Words for the numbers of a frame record: formats, kinds, codecs, flags,
// times. The names users see (in the tool's text and JSON, the element's
// tags), keyed by the values of Format.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framesift.h"
#include "hosts/core/Format.h"

namespace hosts {

// Short stable name of a stream type ("jxmf", "start-code", "avi", ...).
std::string FormatName(uint32_t streamType, Container container);
// The same in words for people ("JXMF frames", "AVI").
std::string FormatTitle(uint32_t streamType, Container container);
// "video", "audio", "aux", "damaged".
const char* MediaName(uint32_t mediaType);
// The frame's kind: "key", "predicted", "bidirectional", "audio", "ivs",
// "text", "jpeg", "bmp", "aux", "damaged".
std::string KindName(const FSX_FrameInfo& f);
// Codec of the frame in words: "h264", "mpeg4", "mjpeg", "audio-14", ...
std::string CodecName(const FSX_FrameInfo& f, Container container);
// The names of the ErrorFlags bits set ("no-payload" for all bits).
std::vector<std::string> FlagNames(uint32_t flags);
// The same joined with commas; "-" when clean.
std::string FlagWords(uint32_t flags);
// Local date and time of the frame, "2024-03-09 14:30:10.040"; empty when
// the frame carries no date.
std::string FrameTime(const FSX_FrameInfo& f, char separator = ' ');
// A packed date-time of an index entry (second, minute, hour, day, month,
// year - 2000 in 6, 6, 5, 5, 4, 6 bits from bit 0) as "2024-03-09
// 14:30:10"; empty for 0.
std::string UnpackedTime(uint32_t packed);
// Whether the format's frames carry the date and time of the recording. AVI
// files and JXNK frames carry none (what the library fills in counts from
// 1970), nor do program streams (the library counts from 2010): their rows
// show the seconds from the start instead (ElapsedClock).
bool HasWallClock(uint32_t streamType, Container container);
// Seconds from the start as rows show them: "10.440 s".
std::string ElapsedText(double seconds);
// Every name --kind accepts.
const std::vector<std::string>& KindNames();

}  // namespace hosts
