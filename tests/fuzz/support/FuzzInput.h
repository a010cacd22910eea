#pragma once
// Helpers of the fuzz targets: taking fields from the input bytes, a scratch folder for the
// files a target writes, and a failure that every build reports (libFuzzer's and the replay
// test's): an input that breaks a target's check aborts, so that the fuzzer keeps it.

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace KorFuzz {

/// Reads fields from the front of the input; past its end every field reads as zero and
/// every byte run as empty, so a target never needs to check the length.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
  uint32_t U32() { return static_cast<uint32_t>(U16() | (static_cast<uint32_t>(U16()) << 16)); }
  uint64_t U64() { return U32() | (static_cast<uint64_t>(U32()) << 32); }
  /// Up to `count` bytes (fewer at the end of the input).
  std::string_view Bytes(std::size_t count) {
    const std::size_t n = count < size_ - pos_ ? count : size_ - pos_;
    std::string_view out(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return out;
  }
  /// Everything not read yet.
  std::string_view Rest() { return Bytes(size_ - pos_); }
  std::size_t Left() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

/// A folder of this process's own, in memory where the system has /dev/shm (the targets
/// write a file or two per input), else under the temporary folder; removed at exit. A
/// fuzzer that stops at a crash cannot remove its folder: the next one removes the folders
/// of processes that no longer run.
class ScratchDir {
 public:
  ScratchDir() {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    RemoveStale(base);
    path_ = base / (std::string(kPrefix) + std::to_string(static_cast<long>(::getpid())));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::filesystem::path File(const std::string& name) const { return path_ / name; }

 private:
  static constexpr const char* kPrefix = "kor-fuzz-files-";

  static void RemoveStale(const std::filesystem::path& base) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_directory(ec) || name.rfind(kPrefix, 0) != 0) continue;
      const std::string pid = name.substr(std::strlen(kPrefix));
      if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
      if (::kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH) {
        std::filesystem::remove_all(entry.path(), ec);
      }
    }
  }

  std::filesystem::path path_;
};

/// The one scratch folder of the process.
inline ScratchDir& Scratch() {
  static ScratchDir dir;
  return dir;
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// Reports a broken check with the input's own words and aborts (the fuzzer keeps the
/// input; the replay test fails).
[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

inline void Check(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

}  // namespace KorFuzz

/// Fails with the condition's text and `message` when `cond` is false; the message is built
/// only then, so checks in loops cost nothing.
#define KOR_CHECK(cond, message)                                       \
  do {                                                                 \
    if (!(cond)) KorFuzz::Fail(std::string(#cond) + ": " + (message)); \
  } while (0)
