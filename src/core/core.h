// core.h - the filter's base: the per-stream xmlCbs context and its records,
// counted memory and its owners, reports and the debug log, token making and
// release, the zone stack and the pending field values. It knows contexts,
// memory and tokens, not documents or rules.
#ifndef CORE_CORE_H
#define CORE_CORE_H

#include "core/ascii.h"
#include "core/bytes.h"
#include "core/fields.h"
#include "core/grow_buffer.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/report.h"
#include "core/status.h"
#include "core/token.h"
#include "core/xmlcbs.h"
#include "core/zone_stack.h"

#endif  // CORE_CORE_H
