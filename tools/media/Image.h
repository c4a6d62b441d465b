// A picture of 8-bit RGB pixels, row after row, and its file: PNG, JPEG or
// BMP, as the file's name asks (libavcodec's encoders).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace media {

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3 bytes

  Image() = default;
  Image(int w, int h, uint8_t grey)
      : width(w), height(h), rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, grey) {}
  uint8_t* At(int x, int y) {
    return &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
  }
  // Copies another picture in with its top left corner at (x, y), cut at the edges.
  void Paste(const Image& from, int x, int y);

  // Throws a usage Failure unless the name ends .png, .jpg, .jpeg or .bmp
  // (any case), and when a file of that name exists and force is not given:
  // asked before a recording is read for the picture.
  static void CheckName(const std::string& path, bool force);
  // Writes the picture in the format the name asks for; throws Failure.
  void Write(const std::string& path, bool force) const;
  // The picture's file in the format of a name ending .png, .jpg (.jpeg) or
  // .bmp; empty when it cannot be encoded.
  std::vector<uint8_t> Encode(const std::string& name) const;
};

}  // namespace media
