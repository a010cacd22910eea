#pragma once
// What the session fuzz targets share: an input is a file image followed by a few operation
// bytes, the last byte saying how many (0..32); the image is written to one scratch file per
// process (in memory where /dev/shm exists) under the extension the reader requires.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace SessionFuzz {

struct Input {
  const uint8_t* image = nullptr;
  std::size_t imageSize = 0;
  const uint8_t* ops = nullptr;
  std::size_t opCount = 0;
};

inline Input Split(const uint8_t* data, std::size_t size) {
  Input in;
  if (size == 0) return in;
  const std::size_t wanted = data[size - 1] % 33;
  const std::size_t ops = wanted < size ? wanted : size - 1;
  in.image = data;
  in.imageSize = size - 1 - ops;
  in.ops = data + in.imageSize;
  in.opCount = ops;
  return in;
}

/// The scratch file's path for `extension`, the same for every input of this process.
inline const std::string& ScratchPath(const char* extension) {
  static const std::string path = [extension] {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    if (tmp == nullptr && ::access("/dev/shm", W_OK) == 0) dir = "/dev/shm";
    std::string p = dir + "/kor-fuzz-" + std::to_string(::getpid()) + extension;
    std::atexit([] { ::unlink(ScratchPath("").c_str()); });
    return p;
  }();
  return path;
}

/// Replaces the scratch file's contents with the image; false when that fails.
inline bool WriteImage(const std::string& path, const Input& in) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < in.imageSize) {
    const ssize_t n = ::write(fd, in.image + done, in.imageSize - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return done == in.imageSize;
}

/// Reads every byte of [p, p + n): a record handed out must be wholly inside its buffer.
inline uint8_t Touch(const void* p, std::size_t n) {
  const auto* bytes = static_cast<const volatile uint8_t*>(p);
  uint8_t x = 0;
  for (std::size_t i = 0; i < n; ++i) x ^= bytes[i];
  return x;
}

// ---- Seeds --------------------------------------------------------------------------------

using Bytes = std::vector<unsigned char>;

/// The bytes of the file that `write` (given the path as a wide string) leaves at `scratch`;
/// the scratch file is removed before and after.
template <class Write>
Bytes WrittenImage(const std::string& scratch, Write&& write) {
  std::remove(scratch.c_str());
  write(std::wstring(scratch.begin(), scratch.end()));
  std::ifstream in(scratch, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(scratch.c_str());
  return bytes;
}

/// Writes the seed `name` into `dir`: the image, then the operation bytes and their count.
inline void WriteSeed(const std::string& dir, const char* name, Bytes image, const Bytes& ops) {
  image.insert(image.end(), ops.begin(), ops.end());
  image.push_back(static_cast<unsigned char>(ops.size()));
  std::ofstream(dir + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
}

}  // namespace SessionFuzz
