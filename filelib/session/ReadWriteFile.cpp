/*
 * Implements the positional file on POSIX calls that are retried after EINTR, reporting failures
 * as errno values. Open may fall back to a read-only descriptor, recorded in mWritable, which
 * WriteAt and Truncate check before touching the file.
 */
#include "session/ReadWriteFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "readers/ReadOnlyFile.h"

namespace Korvantis {

namespace {

int OpenRetrying(const std::string& path, int flags) {
  int fd;
  do {
    // The mode 0666, reduced by the umask, matters only when O_CREAT creates the file.
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

ReadWriteFile::~ReadWriteFile() { Close(); }

int ReadWriteFile::Open(const std::string& nativePath, bool create, bool readOnlyFallback) {
  // The old descriptor is closed first, so a failed open leaves the object closed.
  Close();
  int fd = OpenRetrying(nativePath, O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0));
  bool writable = true;
  // Only permission and read-only-filesystem errors fall back; others, such as a missing file, are
  // returned.
  if (fd < 0 && readOnlyFallback && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    fd = OpenRetrying(nativePath, O_RDONLY | O_CLOEXEC);
    writable = false;
  }
  // A zero errno is reported as EIO so that a failure never reads as success.
  if (fd < 0) return errno != 0 ? errno : EIO;
  mFd = fd;
  mWritable = writable;
  return 0;
}

ReadWriteFile& ReadWriteFile::operator=(ReadWriteFile&& other) noexcept {
  if (this != &other) {
    Close();
    mFd = other.mFd;
    mWritable = other.mWritable;
    // The source is left closed so its destructor does not close the descriptor taken over here.
    other.mFd = -1;
    other.mWritable = false;
  }
  return *this;
}

void ReadWriteFile::Close() {
  if (mFd >= 0) {
    // Every write went to the file when it was made (no buffer here): nothing is left to lose.
    ::close(mFd);
    mFd = -1;
  }
  mWritable = false;
}

int64_t ReadWriteFile::Size(int& error) const {
  ContentStamp stamp;
  error = Stamp(stamp);
  return error == 0 ? stamp.size : -1;
}

int ReadWriteFile::Stamp(ContentStamp& stamp) const {
  if (mFd < 0) return EBADF;
  struct stat st {};
  if (::fstat(mFd, &st) != 0) return errno;
  stamp.size = static_cast<int64_t>(st.st_size);
  // Seconds and nanoseconds in one count: 2 s and 5 ns give 2000000005.
  stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return 0;
}

int64_t ReadWriteFile::ReadAt(uint64_t offset, void* buffer, std::size_t count, int& error) const {
  return ReadOnlyFile::ReadFully(mFd, offset, buffer, count, error);
}

int ReadWriteFile::WriteAt(uint64_t offset, const void* data, std::size_t count) {
  if (mFd < 0) return EBADF;
  if (!mWritable) return EBADF;
  // Rejects a range whose end would pass INT64_MAX, the largest offset a signed off_t can address.
  if (offset > static_cast<uint64_t>(INT64_MAX) - count) return EFBIG;
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (count > 0) {
    ssize_t n = ::pwrite(mFd, bytes, count, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write of zero bytes would repeat forever, so it ends the loop as EIO.
    if (n == 0) return EIO;
    bytes += n;
    count -= static_cast<std::size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return 0;
}

int ReadWriteFile::Truncate(uint64_t size) {
  if (mFd < 0 || !mWritable) return EBADF;
  if (size > static_cast<uint64_t>(INT64_MAX)) return EFBIG;
  int rc;
  do {
    rc = ::ftruncate(mFd, static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : errno;
}

bool ReadWriteFile::IsRegularFile(const std::string& nativePath) {
  struct stat st {};
  return ::stat(nativePath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::wstring ReadWriteFile::ErrorText(int error) { return ReadOnlyFile::ErrorText(error); }

}  // namespace Korvantis
