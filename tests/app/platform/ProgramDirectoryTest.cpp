/*
 * Table tests of two path resolvers. They read a ProgramDirectoryInputs value instead of the real
 * environment, and a callback answers whether the executable directory is writable, so no case
 * touches the file system. ResolveProgramDirectory picks one directory. ResolveRescueDirectories
 * returns an ordered list marked own or not. Empty or relative inputs count as unset, and trailing
 * slashes are dropped.
 */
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
  // Precedence traced by the rows: a non-empty TESSAVUE_HOME comes first. Next is the executable
  // directory when it is known and writable, then an absolute XDG_CONFIG_HOME plus tessavue, and
  // last home plus .config/tessavue, where a root home gives /.config/tessavue.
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
    // The callback copies the row's flag, so every path asked about in one case gets the same
    // answer.
    in.isWritable = [writable](const std::string&) { return writable; };
    EXPECT_EQ(ResolveProgramDirectory(in), c.expected);
  }
}

// Where a setup the close could not save goes instead, in the order tried: the user's state
// directory first (made when missing), then the temporary directories.
TEST(ResolveRescueDirectories, RuleTable) {
  struct Case {
    std::string label;
    std::optional<std::string> state, home, tmp;
    std::vector<RescueDirectory> expected;
  };
  // In these rows own is true only for the state directory under XDG_STATE_HOME or home. An empty
  // home adds no state entry, and a TMPDIR that equals /tmp after trimming is listed once.
  const std::vector<Case> cases = {
      {"XDG_STATE_HOME, then TMPDIR, then /tmp",
       "/st/",
       "/home/u",
       "/scratch/",
       {{L"/st/tessavue", true}, {L"/scratch", false}, {L"/tmp", false}}},
      {"no XDG_STATE_HOME: ~/.local/state",
       std::nullopt,
       "/home/u",
       std::nullopt,
       {{L"/home/u/.local/state/tessavue", true}, {L"/tmp", false}}},
      {"relative XDG_STATE_HOME and TMPDIR are ignored",
       "rel/state",
       "/home/u/",
       "rel/tmp",
       {{L"/home/u/.local/state/tessavue", true}, {L"/tmp", false}}},
      {"empty XDG_STATE_HOME is unset",
       "",
       "/home/u",
       "",
       {{L"/home/u/.local/state/tessavue", true}, {L"/tmp", false}}},
      {"home is the root",
       std::nullopt,
       "/",
       std::nullopt,
       {{L"/.local/state/tessavue", true}, {L"/tmp", false}}},
      {"no home: the temporary directories only",
       std::nullopt,
       std::nullopt,
       "/scratch",
       {{L"/scratch", false}, {L"/tmp", false}}},
      {"TMPDIR is /tmp: once", std::nullopt, "", "/tmp/", {{L"/tmp", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ProgramDirectoryInputs in;
    in.xdgStateHome = c.state;
    in.home = c.home;
    in.tmpDir = c.tmp;
    const std::vector<RescueDirectory> got = ResolveRescueDirectories(in);
    // Sizes are asserted first so the loop never indexes past either vector, and streaming i names
    // the failing position.
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].path, c.expected[i].path) << i;
      EXPECT_EQ(got[i].own, c.expected[i].own) << i;
    }
  }
}

}  // namespace
