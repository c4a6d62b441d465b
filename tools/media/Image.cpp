/*
 * Copies one RGB picture into another, clipped at the borders, and encodes a picture to PNG in
 * memory with libavcodec, so that the file is created only after the encoding has succeeded.
 */
#include "Image.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "Cli.h"

namespace cli::media {

void Image::Paste(const Image& from, int x, int y) {
  for (int row = 0; row < from.height; ++row) {
    const int ty = y + row;
    if (ty < 0 || ty >= height) continue;
    // Columns of this picture that get covered; x0 - x source pixels are cut on the left. With x =
    // -10, a source 40 wide and a target 100 wide, columns 0 to 30 are filled from source pixel 10
    // on.
    const int x0 = std::max(0, x), x1 = std::min(width, x + from.width);
    if (x1 <= x0) continue;
    std::memcpy(At(x0, ty), &from.rgb[(static_cast<size_t>(row) * static_cast<size_t>(from.width) + static_cast<size_t>(x0 - x)) * 3],
                static_cast<size_t>(x1 - x0) * 3);
  }
}

void Image::WritePng(const std::string& path) const {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  bool ok = c && frame && packet;
  if (ok) {
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_RGB24;
    c->time_base = {1, 25};
    ok = avcodec_open2(c, codec, nullptr) >= 0;
  }
  if (ok) {
    frame->format = AV_PIX_FMT_RGB24;
    frame->width = width;
    frame->height = height;
    frame->data[0] = const_cast<uint8_t*>(rgb.data());
    frame->linesize[0] = width * 3;
    // The null frame starts draining, so an encoder that delays its output still gives up the one
    // packet at once.
    ok = avcodec_send_frame(c, frame) >= 0 && avcodec_send_frame(c, nullptr) >= 0 &&
         avcodec_receive_packet(c, packet) >= 0;
  }
  std::string failure;
  if (!ok) {
    failure = path + ": cannot encode the PNG picture";
  } else if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    const bool written = std::fwrite(packet->data, 1, static_cast<size_t>(packet->size), f) ==
                         static_cast<size_t>(packet->size);
    if (std::fclose(f) != 0 || !written) failure = path + ": write failed: " + std::strerror(errno);
  } else {
    failure = path + ": cannot create: " + std::strerror(errno);
  }
  // These calls accept null, so they also serve a partial set-up; the throw waits until they are
  // done.
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  if (!failure.empty()) throw Failure(kExitInput, failure);
}

}  // namespace cli::media
