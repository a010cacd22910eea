/*
 * Works out, from environment variables, the account's home, the executable's location and a
 * writability check, where the program directory and the rescue directories are. FromProcess
 * gathers these inputs, the two Resolve functions apply the rules to them without touching the
 * disk, and ProgramDirectory joins the first two and creates the directory.
 */
#include "platform/ProgramDirectory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "text/KorText.h"

namespace {

std::optional<std::string> Env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

ProgramDirectoryInputs ProgramDirectoryInputs::FromProcess() {
  ProgramDirectoryInputs in;
  in.tessavueHome = Env("TESSAVUE_HOME");
  in.xdgConfigHome = Env("XDG_CONFIG_HOME");
  in.xdgStateHome = Env("XDG_STATE_HOME");
  in.tmpDir = Env("TMPDIR");
  in.home = Env("HOME");
  // An empty $HOME is treated like an unset one, and the password database is asked instead; if
  // that lookup fails, home stays as it was.
  if (!in.home || in.home->empty()) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
      in.home = std::string(found->pw_dir);
    }
  }
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // If the link cannot be read, executableDirectory stays empty and the executable rule is
  // skipped.
  if (!ec) in.executableDirectory = exe.parent_path().string();
  // Creating a file in a directory needs both write and search permission on it.
  in.isWritable = [](const std::string& dir) { return access(dir.c_str(), W_OK | X_OK) == 0; };
  return in;
}

std::wstring ResolveProgramDirectory(const ProgramDirectoryInputs& in) {
  using Korvantis::Text::Utf8ToWide;
  if (in.tessavueHome && !in.tessavueHome->empty()) {
    return Utf8ToWide(StripTrailingSlashes(*in.tessavueHome));
  }
  if (!in.executableDirectory.empty() && in.isWritable && in.isWritable(in.executableDirectory)) {
    return Utf8ToWide(StripTrailingSlashes(in.executableDirectory));
  }
  // The XDG rule: a relative $XDG_CONFIG_HOME is invalid and ignored.
  if (in.xdgConfigHome && !in.xdgConfigHome->empty() && in.xdgConfigHome->front() == '/') {
    return Utf8ToWide(StripTrailingSlashes(*in.xdgConfigHome) + "/tessavue");
  }
  // With no usable home the result is "/tmp/.config/tessavue"; "/home/u/" gives
  // "/home/u/.config/tessavue".
  std::string home = in.home && !in.home->empty() ? StripTrailingSlashes(*in.home) : "/tmp";
  // For a home of "/", clearing it avoids a doubled slash: the result is "/.config/tessavue".
  if (home == "/") home.clear();
  return Utf8ToWide(home + "/.config/tessavue");
}

std::vector<RescueDirectory> ResolveRescueDirectories(const ProgramDirectoryInputs& in) {
  using Korvantis::Text::Utf8ToWide;
  const auto absolute = [](const std::optional<std::string>& path) {
    return path && !path->empty() && path->front() == '/';
  };
  std::vector<RescueDirectory> directories;
  const auto add = [&directories](const std::string& path, bool own) {
    const std::wstring wide = Utf8ToWide(path);
    for (const RescueDirectory& known : directories) {
      // Paths are compared after stripping, so a $TMPDIR of "/tmp/" matches the final "/tmp" and
      // that directory is listed once.
      if (known.path == wide) return;
    }
    directories.push_back({wide, own});
  };
  // The XDG rule, as for the configuration: a relative $XDG_STATE_HOME is ignored.
  if (absolute(in.xdgStateHome)) {
    add(StripTrailingSlashes(*in.xdgStateHome) + "/tessavue", true);
  } else if (absolute(in.home)) {
    std::string home = StripTrailingSlashes(*in.home);
    if (home == "/") home.clear();
    add(home + "/.local/state/tessavue", true);
  }
  if (absolute(in.tmpDir)) {
    const std::string tmp = StripTrailingSlashes(*in.tmpDir);
    add(tmp, false);
  }
  add("/tmp", false);
  return directories;
}

std::optional<std::wstring> ProgramDirectory() {
  std::wstring dir = ResolveProgramDirectory(ProgramDirectoryInputs::FromProcess());
  std::error_code ec;
  std::filesystem::create_directories(Korvantis::Text::PathToNative(dir), ec);
  // An existing directory is not an error for create_directories; only a failure to create it
  // gives nothing.
  if (ec) return std::nullopt;
  return dir;
}
