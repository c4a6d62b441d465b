// The shared library exports exactly the 21 functions, under their plain
// names, and each can be found at run time.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "framesift.h"

namespace {

const std::set<std::string> kExports = {
    "FSX_CreateStream",  "FSX_CreateFile",        "FSX_Destroy",
    "FSX_InputData",     "FSX_GetNextFrame",      "FSX_GetNextAudio",
    "FSX_GetMediaFrame", "FSX_ClearBuffer",       "FSX_GetRemainData",
    "FSX_GetLastError",  "FSX_CreateFileIndexEx", "FSX_WaitForCreateIndexComplete",
    "FSX_ParseFile",     "FSX_GetIndexByOffset",  "FSX_ParseIvsFrame",
    "FSX_EnableError",   "FSX_GetFrameCount",     "FSX_Reset",
    "FSX_CallBack",      "FSX_CallBackEx",        "FSX_CallBackAndAES",
};

TEST(Symbols, DynamicSymbolTableHoldsExactlyTheExports) {
  ASSERT_EQ(kExports.size(), 21u);
  const std::string command = std::string("nm -D --defined-only '") + FRAMESIFT_SHARED_LIB + "' 2>&1";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::set<std::string> defined;
  std::string all;
  std::array<char, 512> line;
  while (std::fgets(line.data(), line.size(), p)) {
    all += line.data();
    std::istringstream fields(line.data());
    std::string address, type, name;
    if (fields >> address >> type >> name) defined.insert(name);
  }
  ASSERT_EQ(pclose(p), 0) << all;
  EXPECT_EQ(defined, kExports) << all;
}

TEST(Symbols, DlopenFindsEveryExport) {
  void* lib = dlopen(FRAMESIFT_SHARED_LIB, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const std::string& name : kExports) EXPECT_NE(dlsym(lib, name.c_str()), nullptr) << name;
  EXPECT_EQ(dlsym(lib, "_ZN3fsx13StreamManager8InstanceEv"), nullptr);  // internals stay hidden
  // The loaded copy works on its own.
  auto create = reinterpret_cast<int (*)(uint32_t, FSX_HANDLE*)>(dlsym(lib, "FSX_CreateStream"));
  auto destroy = reinterpret_cast<int (*)(FSX_HANDLE)>(dlsym(lib, "FSX_Destroy"));
  ASSERT_TRUE(create && destroy);
  FSX_HANDLE h = nullptr;
  ASSERT_EQ(create(0, &h), 0);
  EXPECT_EQ(destroy(h), 0);
  EXPECT_EQ(destroy(h), -17);
  // No dlclose: the process-wide handle table is never destroyed, so
  // unloading would orphan it.
}

}  // namespace
