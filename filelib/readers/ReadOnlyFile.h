#pragma once
// A data file opened for reading by position. Reads never move a shared file position
// (pread), so a failed read leaves nothing behind that a later read must clear.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Korvantis {

/// Owns one read-only file descriptor. Not thread-safe: the owner serialises its calls.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  /// Opens `nativePath` for reading, closing any file opened before. Returns 0, or the
  /// errno of the failure.
  int Open(const std::string& nativePath);
  void Close();
  bool IsOpen() const { return mFd >= 0; }

  /// Current size in bytes, or -1 with the errno in `error`.
  int64_t Size(int& error) const;

  /// Reads up to `count` bytes at byte `offset` into `buffer`, retrying after interrupts and
  /// short reads until the count is reached or the file ends. Returns the bytes read (less
  /// than `count` only at the end of the file), or -1 with the errno in `error`.
  int64_t ReadAt(uint64_t offset, void* buffer, std::size_t count, int& error) const;
  /// The same on any descriptor `fd` (EBADF when it is negative).
  static int64_t ReadFully(int fd, uint64_t offset, void* buffer, std::size_t count, int& error);

  /// Tells the system that reads jump about (true) or run forward (false): no read-ahead
  /// while small reads hop through a large file, read-ahead again for the sector loads.
  /// Only a hint; nothing fails when the system ignores it.
  void AdviseRandomAccess(bool random) const;

  /// The system's text for an errno value, as failure lines quote it.
  static std::wstring ErrorText(int error);

 private:
  int mFd = -1;
};

}  // namespace Korvantis
