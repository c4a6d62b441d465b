// The row makers of bench/compare.
#pragma once

#include <vector>

#include "bench/Harness.h"

namespace bench {

Comparison Crc32Row();
Comparison WordSumRow();
Comparison SyncScanRow();
Comparison StartCodeScanRow();
Comparison JxmfDemuxRow();
Comparison StartCodeDemuxRow();
// Program streams in every layout, AVI files, the tool as a process.
std::vector<Comparison> ContainerRows();
Comparison IndexRow();
// N handles on N threads against one.
std::vector<Comparison> ThreadRows();

// compare --report: memory, start-up and scaling of the framesift tool.
int RunReport(const Options& opt);
// The part of the report on whole files (FileReport.cpp).
void RunFileReport(const Options& opt);

}  // namespace bench
