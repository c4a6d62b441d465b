/*
 * Turns packed RGB pixels into the bytes of a PNG, JPEG or BMP file, and copies one picture into
 * another. The extension alone picks the format: KindOf maps it, Encode chooses encoder and pixel
 * layout by it, Convert has libswscale fill the frame, and libavcodec makes the whole file in
 * memory. Write opens the output only once those bytes exist, so a failed encoding does not
 * truncate a file already there.
 */
#include "tools/media/Image.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "hosts/core/Failure.h"
#include "hosts/core/OutputFile.h"

namespace media {

using namespace hosts;

namespace {

enum class Kind { Png, Jpeg, Bmp, None };

// A name without a dot gives an empty extension and so None; only A to Z are folded, whatever the
// locale.
Kind KindOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ext == "png") return Kind::Png;
  if (ext == "jpg" || ext == "jpeg") return Kind::Jpeg;
  if (ext == "bmp") return Kind::Bmp;
  return Kind::None;
}

// The encoder's frame: the pixels in the layout the format takes (RGB for
// PNG, BGR for BMP, full-range YUV 4:2:0 for JPEG), made by libswscale.
struct Converted {
  AVFrame* frame = av_frame_alloc();
  ~Converted() { av_frame_free(&frame); }
};

bool Convert(const Image& image, AVPixelFormat format, bool fullRange, AVFrame* frame) {
  frame->format = format;
  frame->width = image.width;
  frame->height = image.height;
  if (av_frame_get_buffer(frame, 0) < 0) return false;
  SwsContext* sws = sws_getContext(image.width, image.height, AV_PIX_FMT_RGB24, image.width, image.height, format,
                                   SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!sws) return false;
  if (fullRange) {
    int* inv = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    sws_getColorspaceDetails(sws, &inv, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation);
    // Only the destination range changes, to 1 for full range; the other settings go back as they
    // were read.
    sws_setColorspaceDetails(sws, inv, srcRange, table, 1, brightness, contrast, saturation);
  }
  const uint8_t* planes[4] = {image.rgb.data(), nullptr, nullptr, nullptr};
  // Rows of rgb have no padding: a picture 240 pixels wide has a stride of 720 bytes.
  const int strides[4] = {image.width * 3, 0, 0, 0};
  sws_scale(sws, planes, strides, 0, image.height, frame->data, frame->linesize);
  sws_freeContext(sws);
  return true;
}

}  // namespace

void Image::Paste(const Image& from, int x, int y) {
  // A source with fewer bytes than its size calls for is not pasted, as the row copies would read
  // past its end.
  if (from.rgb.size() < static_cast<size_t>(from.width) * static_cast<size_t>(from.height) * 3) return;
  for (int row = 0; row < from.height; ++row) {
    const int ty = y + row;
    if (ty < 0 || ty >= height) continue;
    // Clips the row to this picture: 100 pixels pasted at x = -20 into a width of 240 give x0 = 0
    // and x1 = 80, so 80 pixels are copied from source column 20 on.
    const int x0 = std::max(0, x), x1 = std::min(width, x + from.width);
    if (x1 <= x0) continue;
    std::memcpy(
        At(x0, ty),
        &from.rgb[(static_cast<size_t>(row) * static_cast<size_t>(from.width) + static_cast<size_t>(x0 - x)) * 3],
        static_cast<size_t>(x1 - x0) * 3);
  }
}

void Image::CheckName(const std::string& path, bool force) {
  if (KindOf(path) == Kind::None) throw Failure(kExitUsage, path + ": give a .png, .jpg or .bmp name");
  RefuseToReplace(path, force);
}

std::vector<uint8_t> Image::Encode(const std::string& name) const {
  const Kind kind = KindOf(name);
  // A name of Kind::None falls through to PNG here; CheckName is where such names are refused.
  const AVCodecID id = kind == Kind::Jpeg ? AV_CODEC_ID_MJPEG : kind == Kind::Bmp ? AV_CODEC_ID_BMP : AV_CODEC_ID_PNG;
  const AVPixelFormat format = kind == Kind::Jpeg  ? AV_PIX_FMT_YUV420P
                               : kind == Kind::Bmp ? AV_PIX_FMT_BGR24
                                                   : AV_PIX_FMT_RGB24;
  const AVCodec* codec = avcodec_find_encoder(id);
  AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVPacket* packet = av_packet_alloc();
  Converted converted;
  bool ok = c && packet && converted.frame;
  if (ok) {
    c->width = width;
    c->height = height;
    c->pix_fmt = format;
    // The encoder needs a time base to open, though a single picture has no timing.
    c->time_base = {1, 25};
    if (kind == Kind::Jpeg) {
      c->color_range = AVCOL_RANGE_JPEG;  // full-range YUV, as JPEG files are
      c->flags |= AV_CODEC_FLAG_QSCALE;
      c->global_quality = FF_QP2LAMBDA * 2;  // a quantiser of 2: near the picture decoded
    }
    ok = avcodec_open2(c, codec, nullptr) >= 0 && Convert(*this, format, kind == Kind::Jpeg, converted.frame);
  }
  if (ok) {
    // With the QSCALE flag the JPEG encoder takes its quantiser from the frame, so the context's
    // value is copied over.
    converted.frame->quality = c->global_quality;
    // The null frame ends the stream, so an encoder that holds pictures back still gives out its
    // packet.
    ok = avcodec_send_frame(c, converted.frame) >= 0 && avcodec_send_frame(c, nullptr) >= 0 &&
         avcodec_receive_packet(c, packet) >= 0;
  }
  std::vector<uint8_t> bytes;
  if (ok) bytes.assign(packet->data, packet->data + packet->size);
  av_packet_free(&packet);
  avcodec_free_context(&c);
  return bytes;
}

void Image::Write(const std::string& path, bool force) const {
  RefuseToReplace(path, force);  // one made while the recording was read
  const std::vector<uint8_t> bytes = Encode(path);
  std::string failure;
  if (bytes.empty()) {
    failure = path + ": cannot encode the picture";
  } else if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the test so that the file is closed even after a short write; it also
    // reports errors in flushing buffered bytes.
    if (std::fclose(f) != 0 || !written) failure = path + ": write failed: " + std::strerror(errno);
  } else {
    failure = path + ": cannot create: " + std::strerror(errno);
  }
  if (!failure.empty()) throw Failure(kExitInput, failure);
}

}  // namespace media
