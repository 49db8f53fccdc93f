// posix_compat.h - the few POSIX calls the tests use for their own set-up
// (temporary folders, status), on the Windows runtime library. Forced into
// every test program of the Windows builds by flt_test_program
// (cmake/test-platform.cmake); the filter and its environment layer never see
// it.
#ifndef TESTS_SUPPORT_WIN32_POSIX_COMPAT_H
#define TESTS_SUPPORT_WIN32_POSIX_COMPAT_H

#ifdef __cplusplus
#include <direct.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/utime.h>
#include <unistd.h>

/// Makes a new folder from a pattern ending in XXXXXX; returns the pattern, or null.
inline char* mkdtemp(char* pattern) {
  const size_t length = strlen(pattern);
  char* attempt = static_cast<char*>(malloc(length + 1));
  if (attempt == nullptr) return nullptr;
  for (int tries = 0; tries < 100; ++tries) {
    memcpy(attempt, pattern, length + 1);
    if (_mktemp_s(attempt, length + 1) != 0) break;
    if (_mkdir(attempt) == 0) {
      memcpy(pattern, attempt, length + 1);
      free(attempt);
      return pattern;
    }
  }
  free(attempt);
  return nullptr;
}

/// mkdir with a mode, which Windows does not keep.
inline int mkdir(const char* path, int /*mode*/) { return _mkdir(path); }

/// Sets the access and modification times (whole seconds, as _utime keeps them).
inline int utimes(const char* path, const struct timeval times[2]) {
  struct _utimbuf stamps;
  stamps.actime = times[0].tv_sec;
  stamps.modtime = times[1].tv_sec;
  return _utime(path, &stamps);
}

/// Sets an environment variable (always replaced) for this process and its children.
inline int setenv(const char* name, const char* value, int /*replace*/) {
  return _putenv_s(name, value);
}

/// Removes an environment variable: an empty value removes it on Windows.
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }

/// Windows has no user 0 that may read every file: no process runs as root.
inline int geteuid() { return 1; }

/// No links to tell apart: lstat is stat.
inline int lstat(const char* path, struct stat* status) { return stat(path, status); }
#endif

#endif  // TESTS_SUPPORT_WIN32_POSIX_COMPAT_H
