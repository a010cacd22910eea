/*
 * Wraps one POSIX descriptor opened read-only. Open and Close manage it, Size asks fstat, and
 * every read goes through ReadFully's pread loop at an explicit offset. Failures come back as
 * errno values, which ErrorText turns into text.
 */
#include "readers/ReadOnlyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "text/KorText.h"

namespace Korvantis {

ReadOnlyFile::~ReadOnlyFile() { Close(); }

int ReadOnlyFile::Open(const std::string& nativePath) {
  Close();
  int fd;
  do {
    fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  // A failed open that left errno at 0 is still reported as a failure, as EIO, because 0 means
  // success to callers.
  if (fd < 0) return errno != 0 ? errno : EIO;
  mFd = fd;
  return 0;
}

void ReadOnlyFile::Close() {
  if (mFd >= 0) {
    ::close(mFd);  // nothing was written: a close error loses no data
    mFd = -1;
  }
}

int64_t ReadOnlyFile::Size(int& error) const {
  error = 0;
  struct stat st {};
  if (mFd < 0) {
    error = EBADF;
    return -1;
  }
  if (::fstat(mFd, &st) != 0) {
    error = errno;
    return -1;
  }
  return static_cast<int64_t>(st.st_size);
}

int64_t ReadOnlyFile::ReadAt(uint64_t offset, void* buffer, std::size_t count, int& error) const {
  return ReadFully(mFd, offset, buffer, count, error);
}

int64_t ReadOnlyFile::ReadFully(int fd, uint64_t offset, void* buffer, std::size_t count,
                                int& error) {
  error = 0;
  if (fd < 0) {
    error = EBADF;
    return -1;
  }
  // off_t is signed, so an offset above INT64_MAX would turn negative in the pread cast below.
  if (offset > static_cast<uint64_t>(INT64_MAX)) {
    error = EINVAL;
    return -1;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return -1;
    }
    // A zero return stops the loop early. A read running past the end therefore returns only the
    // bytes gathered, e.g. 40 of 100 requested, with error left at 0.
    if (n == 0) break;  // end of file
    done += static_cast<std::size_t>(n);
  }
  return static_cast<int64_t>(done);
}

void ReadOnlyFile::AdviseRandomAccess(bool random) const {
  if (mFd >= 0) ::posix_fadvise(mFd, 0, 0, random ? POSIX_FADV_RANDOM : POSIX_FADV_NORMAL);
}

std::wstring ReadOnlyFile::ErrorText(int error) {
  char buf[256];
  // GNU strerror_r returns the text, which may or may not live in buf.
  const char* text = ::strerror_r(error, buf, sizeof buf);
  return Text::Latin1ToWide(text, std::strlen(text));
}

}  // namespace Korvantis
