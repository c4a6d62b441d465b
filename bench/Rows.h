// The row makers of bench/compare.
#pragma once

#include "Harness.h"

namespace bench {

Comparison Crc32Row();
Comparison WordSumRow();
Comparison SyncScanRow();
Comparison StartCodeScanRow();

}  // namespace bench
