#pragma once
// A temporary directory for one test, removed with everything in it when the object dies.

#include <filesystem>
#include <string>

namespace KorTest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// Path of `name` inside the directory.
  std::filesystem::path file(const std::string& name) const { return path_ / name; }
  /// The same as a wide string, as the library's calls take paths.
  std::wstring wfile(const std::string& name) const { return file(name).wstring(); }

 private:
  std::filesystem::path path_;
};

}  // namespace KorTest
