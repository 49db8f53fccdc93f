// os_export.h - how the module marks the one function it exports: default
// visibility, against the build's hidden default.
#ifndef SYSENV_POSIX_OS_EXPORT_H
#define SYSENV_POSIX_OS_EXPORT_H

#define OS_EXPORT __attribute__((visibility("default")))

#endif  // SYSENV_POSIX_OS_EXPORT_H
