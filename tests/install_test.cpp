// Installs the current build tree into a temporary prefix and builds a
// plain C host against it, once through find_package(framesift) and once
// through pkg-config, then runs both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The name goes into the shell command unquoted, so it must be a plain word; the answer is the
// exit status alone.
bool OnPath(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Keeps spaces and dollar signs literal for the shell. The string must hold no single quote, which
// would end the quoting early.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

class Install : public testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("cmake")) GTEST_SKIP() << "cmake is not on PATH";
    // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/framesift-install-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_prefix = pattern;
  }
  void TearDown() override {
    // gtest calls TearDown even after a skip or a failed SetUp; the prefix is still empty then and
    // there is nothing to remove.
    if (!m_prefix.empty()) fs::remove_all(m_prefix);
  }
  // Runs a shell command with its output in a log; the log is the message
  // of a failure.
  ::testing::AssertionResult Run(const std::string& command) {
    const std::string log = m_prefix + "/command.log";
    const int rc = std::system((command + " >" + Quote(log) + " 2>&1").c_str());
    if (rc == 0) return ::testing::AssertionSuccess();
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    return ::testing::AssertionFailure() << command << "\n" << text.str();
  }
  std::string m_prefix;
};

TEST_F(Install, CHostBuildsAgainstTheInstalledTreeBothWays) {
  const std::string libdir = m_prefix + "/" FRAMESIFT_INSTALL_LIBDIR;
  ASSERT_TRUE(Run("cmake --install " + Quote(FRAMESIFT_BINARY_DIR) + " --prefix " + Quote(m_prefix)));
  for (const std::string& f :
       {m_prefix + "/include/framesift.h", libdir + "/libframesift.so", libdir + "/libframesift.a",
        libdir + "/cmake/framesift/framesift-config.cmake", libdir + "/pkgconfig/framesift.pc"})
    EXPECT_TRUE(fs::exists(f)) << f;

  const std::string source = FRAMESIFT_SOURCE_DIR "/tests/host";
  const std::string build = m_prefix + "/host-build";
  ASSERT_TRUE(
      Run("cmake -S " + Quote(source) + " -B " + Quote(build) + " -G Ninja" +
          " -DCMAKE_MAKE_PROGRAM=" + Quote(FRAMESIFT_MAKE_PROGRAM) + " -DCMAKE_C_COMPILER=" + Quote(FRAMESIFT_HOST_CC) +
          " -DCMAKE_CXX_COMPILER=" + Quote(FRAMESIFT_HOST_CXX) + " -DCMAKE_C_FLAGS=" + Quote(FRAMESIFT_HOST_CFLAGS) +
          " -DCMAKE_CXX_FLAGS=" + Quote(FRAMESIFT_HOST_CFLAGS) + " -DCMAKE_PREFIX_PATH=" + Quote(m_prefix)));
  ASSERT_TRUE(Run("cmake --build " + Quote(build)));
  EXPECT_TRUE(Run(Quote(build + "/host_shared")));
  EXPECT_TRUE(Run(Quote(build + "/host_static")));

  if (!OnPath("pkg-config")) {
    std::cout << "pkg-config is not on PATH: that half is not run\n";
    return;
  }
  const std::string exe = m_prefix + "/host-pc";
  ASSERT_TRUE(Run("PKG_CONFIG_PATH=" + Quote(libdir + "/pkgconfig") + " " + Quote(FRAMESIFT_HOST_CC) + " " +
                  FRAMESIFT_HOST_CFLAGS + " -std=c11 -pedantic -Wall -Wextra -Werror " + Quote(source + "/host.c") +
                  " $(PKG_CONFIG_PATH=" + Quote(libdir + "/pkgconfig") + " pkg-config --cflags --libs framesift)" +
                  " -Wl,-rpath," + libdir + " -o " + Quote(exe)));
  EXPECT_TRUE(Run(Quote(exe)));
}

}  // namespace
