#pragma once
// Runs a numpy baseline of a plot benchmark: a python script written next to the benchmark's
// files, run by /usr/bin/python3 (with this machine's OpenBLAS tuning variables unset for that
// command only). The script prints "seconds <value>" for its best time; every other line it
// prints goes to stderr as a note.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

/// Writes `code` to `script`, runs it with `arguments` (each quoted) and returns the seconds
/// it printed, or -1 when python3, numpy or the script failed.
inline double RunNumpySeconds(const std::filesystem::path& script, const std::string& code,
                              const std::vector<std::string>& arguments) {
  std::ofstream(script) << code;
  std::string command =
      "env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE /usr/bin/python3 '" + script.string() + "'";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  command += " 2>&1";
  double seconds = -1.0;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, p) != nullptr) {
      double value = 0;
      if (std::sscanf(line, "seconds %lf", &value) == 1 && value > 0) {
        seconds = value;
      } else {
        std::fprintf(stderr, "numpy baseline: %s", line);
      }
    }
    if (::pclose(p) != 0) seconds = -1.0;
  }
  return seconds;
}
