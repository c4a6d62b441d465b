/*
 * Turns the library's numeric codes into the words the tool prints and accepts. Numbers without a
 * name still give readable text, mostly by showing the number itself. FormatTitle falls back on
 * FormatName, FlagWords joins what FlagNames finds, and KindNames lists words that KindName
 * returns, so each pair has to be changed together.
 */
#include "Names.h"

#include <fmt/format.h>

namespace cli {

std::string FormatName(uint32_t streamType, Container container) {
  // The container wins over the stream type: whatever number an AVI file carries, it is named
  // "avi".
  if (container == Container::Avi) return "avi";
  switch (streamType) {
    case 1: return "avi";
    case 3: return "jxnk";
    case 4: return "start-code";
    case 5: return "block";
    case 7: return "mpeg-ps";
    case 8: return "jxmf";
    // 0 gives "unknown", while an unlisted number stays visible: 9 gives "type-9".
    default: return streamType ? fmt::format("type-{}", streamType) : "unknown";
  }
}

std::string FormatTitle(uint32_t streamType, Container container) {
  if (container == Container::Avi || streamType == 1) return "AVI";
  switch (streamType) {
    case 3: return "JXNK frames";
    case 4: return "start-code frames (00 00 01 F0..FE)";
    case 5: return "block stream (00 00 01 F2)";
    case 7: return "MPEG-2 program stream";
    case 8: return "JXMF frames";
    default: return FormatName(streamType, container);
  }
}

const char* MediaName(uint32_t mediaType) {
  switch (mediaType) {
    case FSX_MEDIA_VIDEO: return "video";
    case FSX_MEDIA_AUDIO: return "audio";
    case FSX_MEDIA_AUX: return "aux";
    // Any value other than the three above counts as damaged, not only FSX_MEDIA_DAMAGED.
    default: return "damaged";
  }
}

std::string KindName(const FSX_FrameInfo& f) {
  switch (f.MediaType) {
    case FSX_MEDIA_VIDEO:
      switch (f.SubType) {
        case 0: return "key";
        case 1: return "predicted";
        case 2: return "bidirectional";
        default: return fmt::format("video-{}", f.SubType);
      }
    case FSX_MEDIA_AUDIO: return "audio";
    case FSX_MEDIA_AUX:
      switch (f.SubType) {
        case 7: return "ivs";
        case 4: return "text";
        case 5: return "jpeg";
        case 6: return "bmp";
        default: return "aux";
      }
    default: return "damaged";
  }
}

const std::vector<std::string>& KindNames() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const std::vector<std::string> names = {"key", "predicted", "bidirectional", "audio", "ivs",
                                                 "text", "jpeg", "bmp", "aux", "damaged"};
  return names;
}

std::string CodecName(const FSX_FrameInfo& f, Container container) {
  if (f.MediaType == FSX_MEDIA_VIDEO) {
    // The library says the codec was not recognised: the number it gives
    // is only a placeholder.
    if ((f.ErrorFlags & FSX_ERR_CODEC) && f.ErrorFlags != FSX_ERR_NO_PAYLOAD) return "unknown";
    switch (f.Codec) {
      case 1: return "mpeg4";
      case 2: return "vendor-2";
      // Codec number 3 has two meanings, so the container has to decide.
      case 3: return container == Container::Avi ? "mjpeg" : "vendor-3";
      case 4: return "h264";
      case 5: return "unknown";
      default: return fmt::format("video-{}", f.Codec);
    }
  }
  if (f.MediaType == FSX_MEDIA_AUDIO) return fmt::format("audio-{}", f.Codec);
  if (f.MediaType == FSX_MEDIA_AUX && f.SubType == 5) return "jpeg";
  return "-";
}

std::vector<std::string> FlagNames(uint32_t flags) {
  // Compared as a whole value before any bit is tested; otherwise it would be split into the names
  // of the bits it contains.
  if (flags == FSX_ERR_NO_PAYLOAD) return {"no-payload"};
  static const struct {
    uint32_t bit;
    const char* name;
  } bits[] = {
      {FSX_ERR_LENGTH, "length"},           {FSX_ERR_HEADER_SUM, "header-checksum"},
      {FSX_ERR_PAYLOAD_SUM, "payload-checksum"}, {FSX_ERR_SKIPPED, "skipped"},
      {FSX_ERR_MALFORMED, "malformed"},     {FSX_ERR_SEQUENCE, "sequence-gap"},
      {FSX_ERR_PICTURE_SUM, "picture-checksum"}, {FSX_ERR_RECORD_SUM, "record-checksum"},
      {FSX_ERR_CODEC, "unknown-codec"},
  };
  std::vector<std::string> out;
  uint32_t known = 0;
  for (const auto& b : bits) {
    known |= b.bit;
    if (flags & b.bit) out.emplace_back(b.name);
  }
  // Bits outside the table are reported together as one last entry, so none is lost.
  if (flags & ~known) out.push_back(fmt::format("other-0x{:x}", flags & ~known));
  return out;
}

std::string FlagWords(uint32_t flags) {
  if (!flags) return "-";
  // Bits no format sets: the value itself says more than a row of names.
  constexpr uint32_t kKnown = 0x7FCu;
  if (flags != FSX_ERR_NO_PAYLOAD && (flags & ~kKnown)) return fmt::format("0x{:08x}", flags);
  std::string s;
  for (const std::string& n : FlagNames(flags)) {
    if (!s.empty()) s += ',';
    s += n;
  }
  return s;
}

std::string FrameTime(const FSX_FrameInfo& f, char separator) {
  // Year 0 stands for "no time" and gives an empty string, which callers can test.
  if (!f.Year) return {};
  return fmt::format("{:04}-{:02}-{:02}{}{:02}:{:02}:{:02}.{:03}", f.Year, f.Month, f.Day, separator, f.Hour,
                     f.Minute, f.Second, f.Millisecond);
}

bool HasWallClock(uint32_t streamType, Container container) {
  // AVI is recognised by its container, the other two formats by stream type: 3 is jxnk, 7 is
  // mpeg-ps.
  return container != Container::Avi && streamType != 3 && streamType != 7;
}

// Always three decimals: 6.04 gives "6.040 s".
std::string ElapsedText(double seconds) { return fmt::format("{:.3f} s", seconds); }

}  // namespace cli
