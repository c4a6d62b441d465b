// framesift snapshot IN --at TIME -o out.png: the key picture at or before a
// time, decoded.
#include <fmt/format.h>

#include "hosts/commands/MediaOptions.h"
#include "hosts/core/Failure.h"
#include "hosts/core/InputFile.h"
#include "tools/media/MediaReader.h"
#include "tools/media/PictureDecoder.h"
#include "tools/media/TimeSpec.h"

namespace media {

using namespace hosts;

// Reads the recording once from the start and keeps only the newest key picture that qualifies, so
// nothing is decoded until the read is over and just one picture is.
int RunSnapshot(const SnapshotOptions& o) {
  NeedFile(o.input, "snapshot");
  const TimeSpec at = TimeSpec::Parse(o.at, "--at");
  Image::CheckName(o.output, o.force);
  MediaReader reader(o.input, {});
  // The last key picture at or before the time, with its headers.
  PictureDecoder decoder;
  std::vector<uint8_t> bytes;
  AVCodecID codec = AV_CODEC_ID_NONE;
  std::string when;
  bool first = true, past = false;
  reader.Read(
      [&](const Picture& p) {
        // Checked on the first picture, before any comparison: frames without a date have the key
        // 0, so each would count as before the date-time and the recording's last key picture
        // would be taken.
        if (first) at.NeedDates(p.info, reader.Source().Name());
        first = false;
        if (past || !p.key) return;
        if (at.Compare(p.at, p.info) > 0) {
          past = true;
          return;
        }
        decoder.Remember(p.codec, p.data, p.size);
        // Copied because decoding waits until after the read; each later match replaces the bytes,
        // codec and time text together, so the three always belong to the same picture.
        bytes.assign(p.data, p.data + p.size);
        codec = p.codec;
        when = reader.TimeText(p);
      },
      [](const AudioPacket&) {});
  if (bytes.empty()) throw Failure(kExitInput, reader.Source().Name() + ": no key picture at or before " + o.at);
  Image image;
  if (!decoder.Decode(codec, bytes.data(), bytes.size(), o.width, &image))
    throw Failure(kExitInput, reader.Source().Name() + ": the key picture of " + when + " does not decode");
  image.Write(o.output, o.force);
  fmt::print("{}: {}x{}, the key picture of {}\n", o.output, image.width, image.height, when);
  return kExitClean;
}

}  // namespace media
