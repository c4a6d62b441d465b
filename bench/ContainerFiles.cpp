// The program-stream and AVI inputs: a ten-second clip of a moving test
// picture with noise (so that frames vary in size as camera pictures do),
// encoded once by ffmpeg and repeated by stream copy to the size asked for;
// GStreamer's mpegpsmux and our program-stream writer take the repeated
// elementary streams as they are.
extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <cstdlib>

#include "bench/Inputs.h"
#include "support/PsWriter.h"

namespace bench {
namespace {

int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string Quote(const std::string& s) { return "'" + s + "'"; }

struct Recipe {
  const char* clip;    // the ten-second clip
  const char* encode;  // ffmpeg's options for it
  const char* suffix;  // of the repeated file
  const char* parser;  // GStreamer's parser of it
};

const char* const kPsAudio = "-c:a mp2 -ar 48000 -ac 1 -b:a 64k";
const char* const kAviAudio = "-c:a pcm_alaw -ar 8000 -ac 1";

Recipe RecipeOf(Container kind) {
  switch (kind) {
    case Container::PsRecorderH264:
    case Container::PsFfmpegH264:
    case Container::PsGstH264:
      return {"clip-ps-h264.vob", "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -b:v 4M -g 25 -bf 0", "",
              "h264parse"};
    case Container::PsRecorderMpeg4:
    case Container::PsFfmpegMpeg4:
    case Container::PsGstMpeg4: return {"clip-ps-mpeg4.vob", "-c:v mpeg4 -b:v 4M -g 25 -bf 0", "", "mpeg4videoparse"};
    case Container::AviH264:
      return {"clip-h264.avi", "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -b:v 4M -g 25 -bf 0", "-h264.avi",
              nullptr};
    case Container::AviMpeg4: return {"clip-mpeg4.avi", "-c:v mpeg4 -b:v 4M -g 25 -bf 0", "-mpeg4.avi", nullptr};
    case Container::AviMjpeg: return {"clip-mjpeg.avi", "-c:v mjpeg -q:v 6", "-mjpeg.avi", nullptr};
  }
  return {};
}

std::string Suffix(Container kind) {
  switch (kind) {
    case Container::PsRecorderH264: return "-recorder-h264.mpg";
    case Container::PsRecorderMpeg4: return "-recorder-mpeg4.mpg";
    case Container::PsFfmpegH264: return "-ffmpeg-h264.vob";
    case Container::PsFfmpegMpeg4: return "-ffmpeg-mpeg4.vob";
    case Container::PsGstH264: return "-gst-h264.mpg";
    case Container::PsGstMpeg4: return "-gst-mpeg4.mpg";
    default: return RecipeOf(kind).suffix;
  }
}

// Rewrites a program stream in the recorder layout: each picture behind a
// pack header of its own (with a system header before key pictures), in
// PES packets of stream 0xE0 with its time stamp on the first; each audio
// packet on stream 0xC0 opening a pack of its own; an end code last.
bool WriteRecorderLayout(const std::string& from, const std::string& to) {
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, from.c_str(), nullptr, nullptr) != 0) return false;
  FILE* out = std::fopen(to.c_str(), "wb");
  bool ok = out && avformat_find_stream_info(ctx, nullptr) >= 0;
  AVPacket* pkt = av_packet_alloc();
  constexpr size_t kMaxPes = 65000;
  while (ok && pkt && av_read_frame(ctx, pkt) >= 0) {
    const AVStream* st = ctx->streams[pkt->stream_index];
    const bool video = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    const bool audio = st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    if ((video || audio) && pkt->size > 0) {
      const int64_t pts = pkt->pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(pkt->pts, st->time_base, {1, 90000});
      fsxtest::PsWriter w;
      w.Pack(video && (pkt->flags & AV_PKT_FLAG_KEY));
      for (size_t at = 0, n = static_cast<size_t>(pkt->size); at < n; at += kMaxPes) {
        const size_t k = std::min(kMaxPes, n - at);
        const fsxtest::PsWriter::Bytes part(pkt->data + at, pkt->data + at + k);
        if (at == 0)
          w.Pes(video ? 0xE0 : 0xC0, part, static_cast<uint32_t>(pts & 0xFFFFFFFF));
        else
          w.Pes(video ? 0xE0 : 0xC0, part);
      }
      ok = std::fwrite(w.Data().data(), 1, w.Size(), out) == w.Size();
    }
    av_packet_unref(pkt);
  }
  static const uint8_t kEnd[4] = {0x00, 0x00, 0x01, 0xB9};
  if (out) ok = std::fwrite(kEnd, 1, 4, out) == 4 && ok;
  if (out) ok = std::fclose(out) == 0 && ok;
  av_packet_free(&pkt);
  avformat_close_input(&ctx);
  return ok;
}

}  // namespace

bool IsProgramStream(Container kind) {
  return kind != Container::AviH264 && kind != Container::AviMpeg4 && kind != Container::AviMjpeg;
}

std::string ContainerFile(Container kind, uint64_t total, std::string* error) {
  const std::string dir = WorkDir();
  const Recipe r = RecipeOf(kind);
  const std::string clip = dir + "/" + r.clip;
  const std::string path = dir + "/loop" + std::to_string(total >> 20) + "m" + Suffix(kind);
  if (FileSize(path) != 0) return path;
  const std::string format = IsProgramStream(kind) ? "-f vob " : "-f avi ";
  if (!FileSize(clip) != 0 && Run("ffmpeg -hide_banner -y -f lavfi -i testsrc2=size=704x576:rate=25 -f lavfi -i "
                                  "sine=frequency=440:sample_rate=48000 -t 10 -vf noise=alls=12:allf=t " +
                                  std::string(r.encode) + " " + (IsProgramStream(kind) ? kPsAudio : kAviAudio) + " " +
                                  format + Quote(clip)) != 0) {
    *error = std::string("ffmpeg could not make ") + r.clip;
    return {};
  }
  const uint64_t clipSize = FileSize(clip);
  if (!clipSize) {
    *error = "no clip";
    return {};
  }
  const uint64_t loops = (total + clipSize - 1) / clipSize;
  // The file is written under another name first (the extension stays: ffmpeg
  // picks its muxer by it), so that a file of the final name is whole.
  const std::string part = dir + "/part-" + path.substr(dir.size() + 1);
  bool made = false;
  switch (kind) {
    case Container::PsRecorderH264:
    case Container::PsRecorderMpeg4: {
      const std::string ff = ContainerFile(
          kind == Container::PsRecorderH264 ? Container::PsFfmpegH264 : Container::PsFfmpegMpeg4, total, error);
      made = !ff.empty() && WriteRecorderLayout(ff, part);
      if (!made && error->empty()) *error = "cannot write " + path;
      break;
    }
    case Container::PsGstH264:
    case Container::PsGstMpeg4: {
      // The repeated clip in Matroska, so that the muxer gets every time stamp.
      const std::string mkv = dir + "/part-gst.mkv";
      made = Run("ffmpeg -hide_banner -y -stream_loop " + std::to_string(loops - 1) + " -i " + Quote(clip) +
                 " -map 0 -c copy -f matroska " + Quote(mkv)) == 0 &&
             Run("gst-launch-1.0 -q filesrc location=" + Quote(mkv) + " ! matroskademux name=d d.video_0 ! queue ! " +
                 r.parser + " ! mpegpsmux name=m ! filesink location=" + Quote(part) +
                 " d.audio_0 ! queue ! mpegaudioparse ! m.") == 0;
      std::remove(mkv.c_str());
      if (!made) *error = "GStreamer's mpegpsmux could not make " + path + " (gst-launch-1.0 and its plugins needed)";
      break;
    }
    default:
      made = Run("ffmpeg -hide_banner -y -stream_loop " + std::to_string(loops - 1) + " -i " + Quote(clip) +
                 " -map 0 -c copy " + format + Quote(part)) == 0;
      if (!made) *error = std::string("ffmpeg could not repeat ") + r.clip;
      break;
  }
  if (!made || std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    if (error->empty()) *error = "cannot write " + path;
    return {};
  }
  return path;
}

}  // namespace bench
