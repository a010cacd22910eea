#pragma once
// Where the program keeps its log files and its saved configuration ("LastTessavue.cfg"), and
// where a setup goes that the close could not save there.

#include <functional>
#include <optional>
#include <string>
#include <vector>

/// What the rule looks at; the real values come from ProgramDirectoryInputs::FromProcess().
struct ProgramDirectoryInputs {
  std::optional<std::string> tessavueHome;   ///< $TESSAVUE_HOME
  std::optional<std::string> xdgConfigHome;  ///< $XDG_CONFIG_HOME
  std::optional<std::string> xdgStateHome;   ///< $XDG_STATE_HOME
  std::optional<std::string> tmpDir;         ///< $TMPDIR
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

/// A directory a setup that the close could not save is saved in instead.
struct RescueDirectory {
  std::wstring path;  ///< without a trailing '/'
  /// The user's own: made (0700, with the parents it lacks) when missing, and used only while
  /// it is a directory of this user. Else it is used only as it is.
  bool own = false;
};

/// Where a setup that the close could not save in the program directory goes instead, in the
/// order tried: the user's state directory, $XDG_STATE_HOME/tessavue when that is an absolute
/// path, else ~/.local/state/tessavue (own; it outlasts a restart, where the temporary
/// directory is emptied at boot; none without a home); then $TMPDIR when it is an absolute
/// path; then /tmp (each once). Pure: creates nothing.
std::vector<RescueDirectory> ResolveRescueDirectories(const ProgramDirectoryInputs& inputs);
