// FSX_SKIP_ON_WINDOWS("why"): the first statement of a test that cannot run
// on Windows (it needs a POSIX service, or a behaviour the Windows C
// runtime does not have). The test is reported as skipped with the reason;
// on other systems the macro does nothing.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#define FSX_SKIP_ON_WINDOWS(why) GTEST_SKIP() << "not on Windows: " << (why)
#else
#define FSX_SKIP_ON_WINDOWS(why) static_cast<void>(0)
#endif
