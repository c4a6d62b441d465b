#include "layouts/BlockLayout.h"

#include "layouts/PictureSizes.h"

namespace fsx::block {

bool PlausibleHeader(uint8_t rate, uint8_t size0, uint8_t size1) {
  static constexpr uint32_t kWidths[] = {704, 352, 176, 600, 720};
  const uint16_t size = static_cast<uint16_t>(size0 + 256u * size1);
  const uint32_t r = rate >> 3;
  return OneOf(WidthOf(size), kWidths) && OneOf(HeightOf(size), kRecorderHeights) && r >= 1 && r <= 100;
}

}  // namespace fsx::block
