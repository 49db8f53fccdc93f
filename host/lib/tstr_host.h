// tstr_host.h - our host library: loads a filter module, makes drivers and
// streams, scripts the stream ahead, records and renders what comes out.
#ifndef HOST_TSTR_HOST_H
#define HOST_TSTR_HOST_H

#include "driver.h"         // Driver, ErrorMode, ErrorLog
#include "filter_module.h"  // FilterModule, DriverEntries, readDriverTable
#include "records.h"        // RecordedToken, ErrorRecord
#include "render.h"         // renderTokens, renderToken, renderErrors, escapeBytes
#include "token_view.h"     // TokenView
#include "live_stream.h"    // LiveStream, TokenSource, TokenSink: the lean path
#include "made_tally.h"     // MadeTally: made tokens by kind
#include "stream.h"         // Stream, ReleasePolicy, HandBack
#include "upstream.h"       // Upstream, End, deliverWhole and the other scripts

#endif  // HOST_TSTR_HOST_H
