// framesift view where framesift-media, which holds its web server, is not
// built (the 32-bit and Windows builds) says so; where it is, its options
// are checked by the tool before it runs.
#include "cli_run.h"

#ifndef _WIN32

namespace fsxtest::cli {
namespace {

TEST(CliView, SaysSoWhereItsServerIsNotBuilt) {
  FSX_NEED_CLI();
  const Result help = RunCli({"view", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("browser"), std::string::npos);
  EXPECT_EQ(RunCli({"view"}).status, 2);
  EXPECT_EQ(RunCli({"view", "--port", "70000", Sample("jxmf-clean.jxmf").string()}).status, 2);
  EXPECT_EQ(RunCli({"view", "--audio-codec", "aac", Sample("jxmf-clean.jxmf").string()}).status, 2);
#ifndef FRAMESIFT_CLI_MEDIA
  const Result r = RunCli({"view", Sample("jxmf-clean.jxmf").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(OneLineNaming(r, "view needs framesift-media, which this build leaves out"));
#endif
}

}  // namespace
}  // namespace fsxtest::cli

#endif  // _WIN32
