/*
 * Turns the numeric fields of frame records and index entries into the fixed words and date texts
 * that users see. Each function is a pure lookup or formatter without shared state, apart from the
 * constant list in KindNames. Numbers without a word of their own mostly keep their value in the
 * text, as in "type-9", so that unfamiliar input can still be told apart. FormatTitle falls back
 * on FormatName, and FlagWords joins what FlagNames returns.
 */
#include "hosts/core/Names.h"

#include <cstdio>

namespace hosts {

namespace {

std::string Numbered(const char* prefix, uint32_t n) { return prefix + std::to_string(n); }

}  // namespace

std::string FormatName(uint32_t streamType, Container container) {
  // The container decides first: in an AVI file the stream type is not looked at.
  if (container == Container::Avi) return "avi";
  switch (streamType) {
    case 1: return "avi";
    case kStreamJxnk: return "jxnk";
    case kStreamStartCode: return "start-code";
    case kStreamBlock: return "block";
    case kStreamProgram: return "mpeg-ps";
    case kStreamJxmf: return "jxmf";
    default: return streamType ? Numbered("type-", streamType) : "unknown";
  }
}

std::string FormatTitle(uint32_t streamType, Container container) {
  if (container == Container::Avi || streamType == 1) return "AVI";
  switch (streamType) {
    case kStreamJxnk: return "JXNK frames";
    case kStreamStartCode: return "start-code frames (00 00 01 F0..FE)";
    case kStreamBlock: return "block stream (00 00 01 F2)";
    case kStreamProgram: return "MPEG-2 program stream";
    case kStreamJxmf: return "JXMF frames";
    default: return FormatName(streamType, container);
  }
}

const char* MediaName(uint32_t mediaType) {
  switch (mediaType) {
    case FSX_MEDIA_VIDEO: return "video";
    case FSX_MEDIA_AUDIO: return "audio";
    case FSX_MEDIA_AUX: return "aux";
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
        default: return Numbered("video-", f.SubType);
      }
    case FSX_MEDIA_AUDIO: return "audio";
    case FSX_MEDIA_AUX:
      switch (f.SubType) {
        case 7: return "ivs";
        case 4: return "text";
        case 5: return "jpeg";
        case 6: return "bmp";
        // Unlike video subtypes, other aux subtypes lose their number here.
        default: return "aux";
      }
    default: return "damaged";
  }
}

// Keep this in step with the fixed words KindName returns; its numbered names, such as "video-5",
// have no entry. The list is built once, so the reference stays valid.
const std::vector<std::string>& KindNames() {
  static const std::vector<std::string> names = {"key",  "predicted", "bidirectional", "audio", "ivs",
                                                 "text", "jpeg",      "bmp",           "aux",   "damaged"};
  return names;
}

std::string CodecName(const FSX_FrameInfo& f, Container container) {
  if (f.MediaType == FSX_MEDIA_VIDEO) {
    // The library says the codec was not recognised: the number it gives
    // is only a placeholder.
    if ((f.ErrorFlags & FSX_ERR_CODEC) && f.ErrorFlags != FSX_ERR_NO_PAYLOAD) return "unknown";
    switch (f.Codec) {
      case kVideoMpeg4: return "mpeg4";
      case kVideoVendor2: return "vendor-2";
      // One codec number has two meanings: Motion JPEG inside AVI, a vendor's codec elsewhere.
      case kVideoMjpeg: return container == Container::Avi ? "mjpeg" : "vendor-3";
      case kVideoH264: return "h264";
      case kVideoUnknown: return "unknown";
      default: return Numbered("video-", f.Codec);
    }
  }
  if (f.MediaType == FSX_MEDIA_AUDIO) return Numbered("audio-", f.Codec);
  if (f.MediaType == FSX_MEDIA_AUX && f.SubType == 5) return "jpeg";
  return "-";
}

std::vector<std::string> FlagNames(uint32_t flags) {
  // Must come before the table, or a value with all bits set would list each name in it.
  if (flags == FSX_ERR_NO_PAYLOAD) return {"no-payload"};
  static const struct {
    uint32_t bit;
    const char* name;
  } bits[] = {
      {FSX_ERR_LENGTH, "length"},
      {FSX_ERR_HEADER_SUM, "header-checksum"},
      {FSX_ERR_PAYLOAD_SUM, "payload-checksum"},
      {FSX_ERR_SKIPPED, "skipped"},
      {FSX_ERR_MALFORMED, "malformed"},
      {FSX_ERR_SEQUENCE, "sequence-gap"},
      {FSX_ERR_PICTURE_SUM, "picture-checksum"},
      {FSX_ERR_RECORD_SUM, "record-checksum"},
      {FSX_ERR_CODEC, "unknown-codec"},
  };
  std::vector<std::string> out;
  uint32_t known = 0;
  for (const auto& b : bits) {
    known |= b.bit;
    if (flags & b.bit) out.emplace_back(b.name);
  }
  // Bits outside the table share one entry: a leftover 0x80000000 becomes "other-0x80000000".
  if (flags & ~known) {
    char other[24];
    std::snprintf(other, sizeof other, "other-0x%x", static_cast<unsigned>(flags & ~known));
    out.emplace_back(other);
  }
  return out;
}

std::string FlagWords(uint32_t flags) {
  if (!flags) return "-";
  // Bits no format sets: the value itself says more than a row of names.
  constexpr uint32_t kKnown = 0x7FCu;
  // 0x800 lies outside the mask, so it is shown as "0x00000800". The no-payload value also has
  // bits outside it, hence the exception that lets it reach FlagNames.
  if (flags != FSX_ERR_NO_PAYLOAD && (flags & ~kKnown)) {
    char value[16];
    std::snprintf(value, sizeof value, "0x%08x", static_cast<unsigned>(flags));
    return value;
  }
  std::string s;
  for (const std::string& n : FlagNames(flags)) {
    if (!s.empty()) s += ',';
    s += n;
  }
  return s;
}

std::string FrameTime(const FSX_FrameInfo& f, char separator) {
  // Year 0 marks a frame without a date.
  if (!f.Year) return {};
  char s[48];
  std::snprintf(s, sizeof s, "%04u-%02u-%02u%c%02u:%02u:%02u.%03u", unsigned{f.Year}, unsigned{f.Month},
                unsigned{f.Day}, separator, unsigned{f.Hour}, unsigned{f.Minute}, unsigned{f.Second},
                unsigned{f.Millisecond});
  return s;
}

std::string UnpackedTime(uint32_t packed) {
  if (!packed) return {};
  char s[32];
  // 0x60D2E78A splits into 24, 3, 9, 14, 30 and 10, giving "2024-03-09 14:30:10". The year is the
  // top 6 bits and needs no mask, so it spans 2000 to 2063. Fields are not range-checked: a month
  // of 0 prints as "00".
  std::snprintf(s, sizeof s, "%04u-%02u-%02u %02u:%02u:%02u", 2000 + (packed >> 26), (packed >> 22) & 0xF,
                (packed >> 17) & 0x1F, (packed >> 12) & 0x1F, (packed >> 6) & 0x3F, packed & 0x3F);
  return s;
}

bool HasWallClock(uint32_t streamType, Container container) {
  // Types not named here count as dated, so a new format without dates has to be added.
  return container != Container::Avi && streamType != kStreamJxnk && streamType != kStreamProgram;
}

std::string ElapsedText(double seconds) {
  char s[48];
  std::snprintf(s, sizeof s, "%.3f s", seconds);
  return s;
}

}  // namespace hosts
