#include "installer/source_dir.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

TEST(SourceDir, IsTheDirectoryOfTheInstallersOwnPath) {
  struct Case {
    const char* own_path;
    const char* want;
  };
  const Case cases[] = {
      {"/opt/morvane/mvinstall", "/opt/morvane/"},
      {"/mvinstall", "/"},
      {"", ""},  // not known: the working directory
      {"mvinstall", ""},
      {"/a.b/mvinstall.bin", "/a.b/"},
      {"/een/heel/erg/lange/map/met/veel/meer/dan/zevenenzestig/tekens/erin/mvinstall",
       "/een/heel/erg/lange/map/met/veel/meer/dan/zevenenzestig/tekens/erin/"},  // not cut
      // DOS separators are name characters on the host.
      {"/opt/mv/setup:1", "/opt/mv/"},
      {"/opt/mv\\x/mvinstall", "/opt/mv\\x/"},
      {"/opt/mv/a\\b", "/opt/mv/"},
      {"C:mvinstall", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SourceDirFromOwnPath(c.own_path), c.want) << c.own_path;
}

TEST(SourceDir, HostPathIsShownInCodePage437) {
  struct Case {
    std::string host;
    std::string shown;
  };
  const Case cases[] = {
      {"/tmp/mv/", "/tmp/mv/"},
      {"/home/jos\xC3\xA9/", "/home/jos\x82/"},  // é
      {"/\xE2\x94\x8C/", "/\xDA/"},              // a box corner
      {"/\xE4\xB8\xAD/", "/?/"},                 // no code page 437 form
      {"/\xFF\xC3/",
       "/?"
       "?/"},  // not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(HostPathForDisplay(c.host), c.shown) << c.host;
}

}  // namespace
}  // namespace mv
