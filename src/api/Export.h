// Included by the units that define the exports, before framesift.h: only
// the 21 functions get default visibility (everything else is hidden).
#pragma once

#ifdef FRAMESIFT_H
#error "api/Export.h must be included before framesift.h"
#endif

#if defined(_WIN32)
#define FSX_API __declspec(dllexport)
#elif defined(__i386__)
// 32-bit callers may keep only 4-byte stack alignment.
#define FSX_API __attribute__((visibility("default"), force_align_arg_pointer))
#else
#define FSX_API __attribute__((visibility("default")))
#endif

#include "framesift.h"
