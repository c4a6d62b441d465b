/*
 * Checks a stream handle's life through the C API.
 */
#include <gtest/gtest.h>

#include "framesift.h"

TEST(Smoke, CreateAndDestroyAStream) {
  FSX_HANDLE h = nullptr;
  ASSERT_EQ(FSX_CreateStream(0, &h), 0);
  EXPECT_EQ(FSX_Destroy(h), 0);
  // A handle already destroyed must be refused with an error.
  EXPECT_EQ(FSX_Destroy(h), -17);
}
