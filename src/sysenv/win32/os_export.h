// os_export.h - how the module marks the one function it exports. On Windows
// the export list is the module's .def file, so the mark is empty.
#ifndef SYSENV_WIN32_OS_EXPORT_H
#define SYSENV_WIN32_OS_EXPORT_H

#define OS_EXPORT

#endif  // SYSENV_WIN32_OS_EXPORT_H
