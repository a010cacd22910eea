#include "platform/ProgramDirectory.h"

#include <gtest/gtest.h>

namespace {

TEST(ResolveProgramDirectory, RuleTable) {
  struct Case {
    std::string label;
    std::optional<std::string> tessavueHome, xdg, home;
    std::string exeDir;
    bool exeWritable;
    std::wstring expected;
  };
  const std::vector<Case> cases = {
      {"TESSAVUE_HOME wins", "/data/tv/", "/xdg", "/home/u", "/opt/tv/bin", true, L"/data/tv"},
      {"empty TESSAVUE_HOME is unset", "", std::nullopt, "/home/u", "/opt/tv/bin", true,
       L"/opt/tv/bin"},
      {"writable executable directory", std::nullopt, "/xdg", "/home/u", "/opt/tv/bin", true,
       L"/opt/tv/bin"},
      {"read-only executable directory: XDG", std::nullopt, "/xdg/", "/home/u", "/usr/bin", false,
       L"/xdg/tessavue"},
      {"relative XDG_CONFIG_HOME is ignored", std::nullopt, "rel/cfg", "/home/u", "/usr/bin", false,
       L"/home/u/.config/tessavue"},
      {"no XDG: ~/.config", std::nullopt, std::nullopt, "/home/u", "/usr/bin", false,
       L"/home/u/.config/tessavue"},
      {"executable directory unknown", std::nullopt, std::nullopt, "/home/u", "", true,
       L"/home/u/.config/tessavue"},
      {"home is the root", std::nullopt, std::nullopt, "/", "/usr/bin", false,
       L"/.config/tessavue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ProgramDirectoryInputs in;
    in.tessavueHome = c.tessavueHome;
    in.xdgConfigHome = c.xdg;
    in.home = c.home;
    in.executableDirectory = c.exeDir;
    const bool writable = c.exeWritable;
    in.isWritable = [writable](const std::string&) { return writable; };
    EXPECT_EQ(ResolveProgramDirectory(in), c.expected);
  }
}

}  // namespace
