// write-demo-recordings <directory> [stimuli]: the demo's spike, event and CSC files (see
// DemoRecordings.h) in <directory>, created when missing; 180 stimuli (about three minutes)
// unless told otherwise. Exit status 0 on success.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "DemoRecordings.h"
#include "text/KorText.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s <directory> [stimuli]\n", argv[0]);
    return 2;
  }
  const int stimuli = argc == 3 ? std::atoi(argv[2]) : 180;
  if (stimuli < 1) {
    std::fprintf(stderr, "%s: the number of stimuli must be at least 1\n", argv[0]);
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(argv[1], ec);
  const std::wstring error =
      Demo::WriteDemoRecordings(Korvantis::Text::Utf8ToWide(argv[1]), stimuli);
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s\n", argv[0], Korvantis::Text::WideToUtf8(error).c_str());
    return 1;
  }
  return 0;
}
