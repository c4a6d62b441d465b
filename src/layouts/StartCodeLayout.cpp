#include "layouts/StartCodeLayout.h"

#include "layouts/PictureSizes.h"

namespace fsx::startcode {

bool PlausibleKey(uint8_t rateScan, uint8_t width, uint8_t height) {
  static constexpr uint32_t kWidths[] = {704, 352, 176, 600, 720, 640, 160};
  const uint32_t rate = rateScan & 0x1Fu;
  return OneOf(width * 8u, kWidths) && OneOf(height * 8u, kRecorderHeights) && rate >= 1 && rate <= 100;
}

}  // namespace fsx::startcode
