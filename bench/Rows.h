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
Comparison PsH264DemuxRow();
Comparison AviH264DemuxRow();
Comparison AviMpeg4DemuxRow();
Comparison PsCheckRow();
Comparison AviCheckRow();
Comparison IndexRow();

// compare --report: memory, start-up and scaling of the framesift tool.
int RunReport(const Options& opt);
// The part of the report on whole files (FileReport.cpp).
void RunFileReport(const Options& opt);

}  // namespace bench
