#pragma once
// An output file written at explicit offsets through one descriptor, with a write buffer
// that turns many small appends into few large writes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace Korvantis {

/// Appends go to the end offset (set at open); WriteAt writes elsewhere and must not reach
/// into the appended range still in the buffer. Every operation returns 0 or an errno
/// value. Not thread-safe.
class BufferedFile {
 public:
  /// Bytes collected before they are written.
  static constexpr std::size_t kBufferBytes = 1 << 20;
  /// Appends of this many bytes or more are not copied: they go to the file directly, in one
  /// gathered write with what the buffer holds. (Smaller ones are gathered: many writes of a
  /// hundred kilobytes cost the file system more than one copy into the buffer.)
  static constexpr std::size_t kDirectBytes = kBufferBytes / 4;

  BufferedFile() = default;
  ~BufferedFile();
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  /// Creates or empties `nativePath` (truncate) or opens the existing file as it is.
  int Open(const std::string& nativePath, bool truncate);
  /// Creates `nativePath`, which must not exist yet (EEXIST when it does): nothing that is
  /// already there is ever overwritten.
  int OpenNew(const std::string& nativePath);
  bool IsOpen() const { return mFd >= 0; }
  /// Cuts or extends the file to `size` bytes and puts the end offset there.
  int Resize(uint64_t size);
  /// Puts the end offset at `offset` (the next append lands there).
  void SetEnd(uint64_t offset) { mEnd = offset; }
  uint64_t End() const { return mEnd; }

  int Append(const void* data, std::size_t count) {
    return AppendToBuffer(data, count) ? 0 : AppendOutOfLine(data, count);
  }
  /// The common case of Append, inline (many small appends a second): copies the bytes into
  /// the buffer when they are fewer than kDirectBytes and fit without a write. False, with
  /// nothing done, otherwise.
  bool AppendToBuffer(const void* data, std::size_t count) {
    if (mFd < 0 || count >= kDirectBytes || mBuffered + count > kBufferBytes) return false;
    std::memcpy(mBuffer.get() + mBuffered, data, count);
    mBuffered += count;
    mEnd += count;
    return true;
  }
  /// `count` bytes of buffer space at the end offset, at most kBufferBytes; the caller fills
  /// them and the end offset moves past them. Null with the errno in `error` when the
  /// flush that makes room fails.
  unsigned char* AppendSpace(std::size_t count, int& error) {
    // The common case inline: room in the buffer.
    if (mFd >= 0 && mBuffered + count <= kBufferBytes) {
      error = 0;
      unsigned char* space = mBuffer.get() + mBuffered;
      mBuffered += count;
      mEnd += count;
      return space;
    }
    return AppendSpaceAfterFlush(count, error);
  }
  /// Bytes AppendSpace hands out before it has to write the buffer.
  std::size_t SpaceLeft() const { return mBuffer ? kBufferBytes - mBuffered : 0; }
  int WriteAt(uint64_t offset, const void* data, std::size_t count);
  /// One piece of a gathered write.
  struct Piece {
    const void* data;
    std::size_t count;
  };
  /// Writes the pieces back to back at `offset`, in one system call for up to 1024 pieces
  /// where the system takes them all at once; the same rule as WriteAt. written = the bytes
  /// that reached the file, also on failure.
  int WritePiecesAt(uint64_t offset, const Piece* pieces, std::size_t count,
                    uint64_t* written = nullptr);
  int Flush();
  /// Flushes and closes; the descriptor is released even when the flush fails.
  int Close();

 private:
  unsigned char* AppendSpaceAfterFlush(std::size_t count, int& error);
  int AppendOutOfLine(const void* data, std::size_t count);
  int WriteFully(uint64_t offset, const unsigned char* data, std::size_t count);
  int OpenWithFlags(const std::string& nativePath, int flags);

  int mFd = -1;
  uint64_t mEnd = 0;  ///< offset of the next appended byte
  std::unique_ptr<unsigned char[]> mBuffer;
  std::size_t mBuffered = 0;  ///< bytes in the buffer; they belong at mEnd - mBuffered
};

}  // namespace Korvantis
