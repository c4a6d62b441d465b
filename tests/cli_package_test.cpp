// cpack -G DEB packs the library, the header, the CMake and pkg-config files
// and the framesift tool; unpacked into a scratch root, the tool runs from
// there on the library beside it.
// The tool is built for POSIX hosts only.
#ifndef _WIN32

#include <gtest/gtest.h>

#include "cli_run.h"

namespace fsxtest::cli {
namespace {

TEST(CliPackage, DebianPackageHoldsEverythingAndTheToolRuns) {
  FSX_NEED_CLI();
  if (!OnPath("dpkg-deb") || !OnPath("cpack")) GTEST_SKIP() << "dpkg-deb or cpack is missing";
  if (sizeof(void*) == 4) GTEST_SKIP() << "the package's dependencies are worked out for the host's own word size";
  fs::path out = Scratch() / "package";
  fs::create_directories(out);
  Result pack = RunShell("cd " + Quote(FRAMESIFT_BINARY_DIR) + " && cpack -G DEB -B " + Quote(out.string()));
  ASSERT_EQ(pack.status, 0) << pack.out << pack.err;
  fs::path deb;
  for (const auto& e : fs::directory_iterator(out))
    if (e.path().extension() == ".deb") deb = e.path();
  ASSERT_FALSE(deb.empty()) << pack.out;

  fs::path root = Scratch() / "root";
  Result unpack = RunShell("dpkg-deb -x " + Quote(deb.string()) + " " + Quote(root.string()));
  ASSERT_EQ(unpack.status, 0) << unpack.err;
  fs::path tool = root / "usr/bin/framesift";
  bool haveLibrary = false, havePc = false, haveConfig = false;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string name = e.path().filename().string();
    haveLibrary |= name.rfind("libframesift.so.", 0) == 0;
    havePc |= name == "framesift.pc";
    haveConfig |= name == "framesift-config.cmake";
  }
  EXPECT_TRUE(fs::exists(tool));
  EXPECT_TRUE(fs::exists(root / "usr/include/framesift.h"));
  EXPECT_TRUE(haveLibrary);
  EXPECT_TRUE(havePc);
  EXPECT_TRUE(haveConfig);

  // The unpacked tool finds the unpacked library (and not the build tree's).
  Result libs = RunShell("env -u LD_LIBRARY_PATH ldd " + Quote(tool.string()));
  EXPECT_NE(libs.out.find((root / "usr").string()), std::string::npos) << libs.out;
  Result info = RunShell("env -u LD_LIBRARY_PATH " + Quote(tool.string()) + " info --json " +
                         Quote(Sample("jxmf-clean.jxmf").string()));
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(Json::parse(info.out)["format"], "jxmf");
}

// The tool's own commands load no media library: only remux, snapshot and
// sheet need libavformat and friends, and they run in framesift-media (a
// hundred libraries, 25 MB of memory at start-up).
TEST(CliPackage, TheToolLoadsNoMediaLibrary) {
  FSX_NEED_CLI();
  if (!OnPath("readelf")) GTEST_SKIP() << "readelf is missing";
  Result needed = RunShell("readelf -d " + Quote(CliPath()));
  ASSERT_EQ(needed.status, 0) << needed.err;
  EXPECT_NE(needed.out.find("libframesift"), std::string::npos) << needed.out;
  for (const char* lib : {"libavformat", "libavcodec", "libswscale", "libavutil"})
    EXPECT_EQ(needed.out.find(lib), std::string::npos) << lib << " in\n" << needed.out;
}

}  // namespace
}  // namespace fsxtest::cli

#endif  // _WIN32
