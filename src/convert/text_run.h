// text_run.h - conversion of one complete run of character data.
#ifndef CONVERT_TEXT_RUN_H
#define CONVERT_TEXT_RUN_H

#include <cstddef>

#include "core/xmlcbs.h"

/// Whether a run arriving now would be converted (an element is open and
/// nothing is failing or skipped); otherwise it is dropped.
bool textRunWanted(const xmlCbs* context);

/// Converts one run: `copy` is a counted block holding the run and a NUL,
/// which the function takes over (it becomes the token's payload or is released).
void convertTextRun(xmlCbs* context, char* copy, size_t length);

#endif  // CONVERT_TEXT_RUN_H
