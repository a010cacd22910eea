#pragma once
// The benchmarks' numpy baselines: a python script run with /usr/bin/python3 in the same run,
// reporting its own timings, and the numbers it writes back for the comparison.
//
//   auto timings = KorTest::RunPythonTimings(dir, code, {dataPath, outPath});
//   if (timings.count("seconds") == 0) { /* no baseline: python3 or numpy is missing */ }

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace KorTest {

/// Writes `code` as a script into `dir` and runs it with `arguments` (each quoted). Every line
/// it prints as "<name> <seconds>" with seconds above 0 is returned by name; any other line
/// goes to stderr. Empty when python3 did not run or printed no timing.
inline std::map<std::string, double> RunPythonTimings(const TempDir& dir, const std::string& code,
                                                      const std::vector<std::string>& arguments) {
  const std::filesystem::path script = dir.file("baseline.py");
  if (std::FILE* f = std::fopen(script.c_str(), "w")) {
    std::fputs(code.c_str(), f);
    std::fclose(f);
  }
  // OPENBLAS_CORETYPE / OPENBLAS_L2_SIZE may be set on this machine; unset for this command only.
  std::string command = "env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE /usr/bin/python3 '" +
                        script.string() + "'";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  command += " 2>&1";
  std::map<std::string, double> timings;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, p) != nullptr) {
      char name[64];
      double value = 0;
      if (std::sscanf(line, "%63s %lf", name, &value) == 2 && value > 0) {
        timings[name] = value;
      } else {
        std::fprintf(stderr, "numpy baseline: %s", line);
      }
    }
    ::pclose(p);
  }
  return timings;
}

/// The first `count` little-endian int64 values of file `path`; empty when it holds fewer.
inline std::vector<int64_t> ReadInt64File(const std::filesystem::path& path, std::size_t count) {
  std::vector<int64_t> values(count);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return {};
  const bool complete = std::fread(values.data(), sizeof(int64_t), count, f) == count;
  std::fclose(f);
  if (!complete) values.clear();
  return values;
}

}  // namespace KorTest
