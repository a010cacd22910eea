#pragma once
// Where the program keeps its log files and its saved configuration ("LastTessavue.cfg").

#include <functional>
#include <optional>
#include <string>

/// What the rule looks at; the real values come from ProgramDirectoryInputs::FromProcess().
struct ProgramDirectoryInputs {
  std::optional<std::string> tessavueHome;   ///< $TESSAVUE_HOME
  std::optional<std::string> xdgConfigHome;  ///< $XDG_CONFIG_HOME
  std::optional<std::string> home;           ///< $HOME, else the account's home directory
  std::string executableDirectory;           ///< directory of /proc/self/exe; empty if unknown
  /// Whether the program may create files in a directory.
  std::function<bool(const std::string&)> isWritable;

  static ProgramDirectoryInputs FromProcess();
};

/// The program directory, without a trailing '/' (UTF-8 on disk, wide inside the program):
/// $TESSAVUE_HOME when set and not empty; else the executable's directory when it is
/// writable; else $XDG_CONFIG_HOME/tessavue when $XDG_CONFIG_HOME is an absolute path; else
/// ~/.config/tessavue. Pure: creates nothing.
std::wstring ResolveProgramDirectory(const ProgramDirectoryInputs& inputs);

/// ResolveProgramDirectory() of this process, with the directory created when missing.
/// Nothing when it cannot be created (the caller reports it).
std::optional<std::wstring> ProgramDirectory();
