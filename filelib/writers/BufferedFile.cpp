#include "writers/BufferedFile.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <new>

namespace Korvantis {

BufferedFile::~BufferedFile() {
  if (mFd >= 0) Close();
}

int BufferedFile::Open(const std::string& nativePath, bool truncate) {
  return OpenWithFlags(nativePath, O_WRONLY | O_CLOEXEC | O_CREAT | (truncate ? O_TRUNC : 0));
}

int BufferedFile::OpenNew(const std::string& nativePath) {
  return OpenWithFlags(nativePath, O_WRONLY | O_CLOEXEC | O_CREAT | O_EXCL);
}

int BufferedFile::OpenWithFlags(const std::string& nativePath, int flags) {
  if (mFd >= 0) Close();
  if (!mBuffer) {
    mBuffer.reset(new (std::nothrow) unsigned char[kBufferBytes]);
    if (!mBuffer) return ENOMEM;
  }
  int fd = ::open(nativePath.c_str(), flags, 0666);
  if (fd < 0) return errno;
  mFd = fd;
  mEnd = 0;
  mBuffered = 0;
  return 0;
}

int BufferedFile::Resize(uint64_t size) {
  if (int rc = Flush(); rc != 0) return rc;
  if (::ftruncate(mFd, static_cast<off_t>(size)) != 0) return errno;
  mEnd = size;
  return 0;
}

int BufferedFile::WriteFully(uint64_t offset, const unsigned char* data, std::size_t count) {
  while (count > 0) {
    ssize_t n = ::pwrite(mFd, data, count, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    data += n;
    count -= static_cast<std::size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return 0;
}

int BufferedFile::Flush() {
  if (mFd < 0) return EBADF;
  if (mBuffered == 0) return 0;
  int rc = WriteFully(mEnd - mBuffered, mBuffer.get(), mBuffered);
  // On failure the buffered bytes are dropped and the end offset goes back to where they
  // began, so that what is appended next follows the last bytes known to be written (the
  // caller reports the failure).
  if (rc != 0) mEnd -= mBuffered;
  mBuffered = 0;
  return rc;
}

int BufferedFile::AppendOutOfLine(const void* data, std::size_t count) {
  if (mFd < 0) return EBADF;
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (count >= kDirectBytes) {
    // What the buffer holds and the new bytes in one gathered write: nothing is copied.
    const Piece pieces[2] = {{mBuffer.get(), mBuffered}, {bytes, count}};
    const uint64_t at = mEnd - mBuffered;
    uint64_t written = 0;
    const int rc = WritePiecesAt(at, pieces, 2, &written);
    // On failure the end goes back to the last byte known to be in the file, as Flush does.
    mEnd = rc == 0 ? mEnd + count : at + std::min<uint64_t>(written, mBuffered);
    mBuffered = 0;
    return rc;
  }
  if (int rc = Flush(); rc != 0) return rc;
  std::memcpy(mBuffer.get(), bytes, count);
  mBuffered = count;
  mEnd += count;
  return 0;
}

unsigned char* BufferedFile::AppendSpaceAfterFlush(std::size_t count, int& error) {
  error = 0;
  if (mFd < 0 || count > kBufferBytes) {
    error = mFd < 0 ? EBADF : EINVAL;
    return nullptr;
  }
  if (mBuffered + count > kBufferBytes) {
    error = Flush();
    if (error != 0) return nullptr;
  }
  unsigned char* space = mBuffer.get() + mBuffered;
  mBuffered += count;
  mEnd += count;
  return space;
}

int BufferedFile::WriteAt(uint64_t offset, const void* data, std::size_t count) {
  if (mFd < 0) return EBADF;
  return WriteFully(offset, static_cast<const unsigned char*>(data), count);
}

int BufferedFile::WritePiecesAt(uint64_t offset, const Piece* pieces, std::size_t count,
                                uint64_t* written) {
  if (written != nullptr) *written = 0;
  if (mFd < 0) return EBADF;
  constexpr std::size_t kMaxPieces = 1024;  // IOV_MAX on Linux
  iovec vectors[kMaxPieces];
  std::size_t first = 0;  // first piece not yet wholly written
  std::size_t skip = 0;   // bytes of it already written
  while (first < count) {
    std::size_t n = 0;
    for (std::size_t i = first; i < count && n < kMaxPieces; ++i, ++n) {
      const std::size_t done = i == first ? skip : 0;
      vectors[n].iov_base =
          const_cast<unsigned char*>(static_cast<const unsigned char*>(pieces[i].data) + done);
      vectors[n].iov_len = pieces[i].count - done;
    }
    const ssize_t wrote = ::pwritev(mFd, vectors, static_cast<int>(n), static_cast<off_t>(offset));
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (wrote == 0 && vectors[0].iov_len > 0) return EIO;
    offset += static_cast<uint64_t>(wrote);
    if (written != nullptr) *written += static_cast<uint64_t>(wrote);
    // Move past what was written.
    auto left = static_cast<std::size_t>(wrote);
    while (first < count && left >= pieces[first].count - skip) {
      left -= pieces[first].count - skip;
      ++first;
      skip = 0;
    }
    skip += left;
  }
  return 0;
}

int BufferedFile::Close() {
  if (mFd < 0) return EBADF;
  int rc = Flush();
  if (::close(mFd) != 0 && rc == 0 && errno != EINTR) rc = errno;
  mFd = -1;
  mBuffered = 0;
  return rc;
}

}  // namespace Korvantis
