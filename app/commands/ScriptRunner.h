#pragma once
// The two halves of the command language see each other only through these interfaces: the
// script processor runs each command line of a script through a CommandLineRunner (the
// command interpreter), and the interpreter's "-ProcessConfigurationFile" runs a script
// through a ScriptRunner (the script processor). Each half is built and tested on its own.
//
// UI thread only.

#include <string>

/// What a script's command lines run through.
class CommandLineRunner {
 public:
  /// The result of a line whose server could not be reached ("-ConnectToServer"): the line
  /// failed and said so, but a script goes on without the server.
  static constexpr int kServerNotReached = 1;

  virtual ~CommandLineRunner() = default;
  /// Runs one command line: 0 for success, kServerNotReached, or another value for a failure
  /// that stops the script (already reported). `reply` receives the command's reply text.
  virtual int ProcessCommandString(const std::wstring& commandLine, std::wstring& reply) = 0;
};

/// What a command runs a script through.
class ScriptRunner {
 public:
  virtual ~ScriptRunner() = default;
  /// Runs the script `fileName`: 0 when it ran to its end or to "-Break", -1 otherwise
  /// (reported).
  virtual int ProcessFile(const std::wstring& fileName) = 0;
};
