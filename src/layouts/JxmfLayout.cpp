#include "layouts/JxmfLayout.h"

#include "layouts/RecordCodes.h"

namespace fsx::jxmf {

uint32_t AuxSubType(uint8_t b) {
  switch (b) {
    case 0: return 255;
    case 5: return SubType::Ivs;
    case 8: return 12;
    case 9: return 13;
    case 10: return 10;
    case 11: return 9;
    default: return 0;
  }
}

uint32_t Kind55SubType(uint8_t b) {
  switch (b) {
    case 0x52: return 259;
    case 0x53: return 260;
    case 0x54: return 261;
    case 0x80: return 257;
    case 0x81: return 258;
    case 0xFF: return 256;
    default: return 262;
  }
}

uint32_t PictureSubType(uint32_t tag) {
  switch (tag) {
    case 0x54455854u: return SubType::Text;  // "TEXT"
    case 0x4A504547u: return SubType::Jpeg;  // "JPEG"
    case 0x424D5020u: return SubType::Bmp;   // "BMP "
    default: return 0;
  }
}

}  // namespace fsx::jxmf
