/*
 * Creates a uniquely named directory under the system temp path through mkdtemp, which fills in
 * the X's in place, and removes it recursively on destruction, ignoring errors.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace KorTest {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kortest-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace KorTest
