#pragma once
// A file read and written by position through one descriptor (pread/pwrite), as the
// session-index and subject files use it: no shared file position, so a failed operation
// leaves nothing behind that a later one must clear.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Korvantis {

/// Owns one descriptor. Every operation returns 0 or an errno value unless stated otherwise.
/// Not thread-safe: the owner serialises its calls.
class ReadWriteFile {
 public:
  /// What identifies the file's contents between two looks: its size and its last
  /// modification (nanoseconds). Any write, by this or another descriptor, changes it.
  struct ContentStamp {
    int64_t size = -1;
    int64_t modifiedNs = 0;
    bool operator==(const ContentStamp&) const = default;
  };

  ReadWriteFile() = default;
  ~ReadWriteFile();
  ReadWriteFile(const ReadWriteFile&) = delete;
  ReadWriteFile& operator=(const ReadWriteFile&) = delete;
  /// Takes over `other`'s descriptor; `other` is closed afterwards.
  ReadWriteFile& operator=(ReadWriteFile&& other) noexcept;

  /// Opens `nativePath` for reading and writing, creating it empty (never truncating) when
  /// `create` is set; closes any file opened before. With `readOnlyFallback`, a file that
  /// may not be written (permissions, read-only file system) is opened for reading only.
  int Open(const std::string& nativePath, bool create, bool readOnlyFallback);
  void Close();
  bool IsOpen() const { return mFd >= 0; }
  bool IsWritable() const { return mFd >= 0 && mWritable; }

  /// Current size in bytes, or -1 with the errno in `error`.
  int64_t Size(int& error) const;
  int Stamp(ContentStamp& stamp) const;

  /// Reads up to `count` bytes at `offset`, retrying after interrupts and short reads until
  /// the count is reached or the file ends. Returns the bytes read (fewer only at the end of
  /// the file), or -1 with the errno in `error`.
  int64_t ReadAt(uint64_t offset, void* buffer, std::size_t count, int& error) const;
  /// Writes all `count` bytes at `offset` (extending the file as needed).
  int WriteAt(uint64_t offset, const void* data, std::size_t count);
  /// Cuts the file to `size` bytes (after a failed write, to drop what part of it landed).
  int Truncate(uint64_t size);

  /// True when `nativePath` names an existing regular file (directories do not count).
  static bool IsRegularFile(const std::string& nativePath);
  /// The system's text for an errno value.
  static std::wstring ErrorText(int error);

 private:
  int mFd = -1;
  bool mWritable = false;
};

}  // namespace Korvantis
