// Writes a line of text into a picture with a small built-in pixel font
// (5 x 7 dots a character): digits, '-', ':', '.', '+', ' ' and 's', what the
// times under a contact sheet's pictures need.
#pragma once

#include <string>

#include "tools/media/Image.h"

namespace media {

// Pixels a character takes across at a scale, its gap included.
inline constexpr int kCaptionAdvance = 6;
inline constexpr int kCaptionHeight = 7;

// Draws text with its top left corner at (x, y), each dot scale x scale
// pixels, the characters that fit in width pixels; characters the font
// lacks are left blank.
void DrawCaption(Image& image, int x, int y, const std::string& text, int scale, uint8_t grey, int width);

}  // namespace media
