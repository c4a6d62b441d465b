// The row makers of bench/compare.
#pragma once

#include "Harness.h"

namespace bench {

Comparison Crc32Row();
Comparison WordSumRow();
Comparison SyncScanRow();
Comparison StartCodeScanRow();
Comparison JxmfDemuxRow();
Comparison StartCodeDemuxRow();
Comparison PsDemuxRow();
Comparison AviH264DemuxRow();
Comparison AviMpeg4DemuxRow();
Comparison PsCheckRow();
Comparison AviCheckRow();
Comparison IndexRow();

}  // namespace bench
