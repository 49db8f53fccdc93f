// records.h - what the host records from a filter: tokens and error reports.
#ifndef HOST_RECORDS_H
#define HOST_RECORDS_H

#include <cstdint>
#include <string>

#include "tstr/host.h"

namespace tstrhost {

/// One call of the error callback.
struct ErrorRecord {
  int32_t level = 0;
  std::string message;  // empty, with messageNull set, for a null message
  bool messageNull = false;

  bool operator==(const ErrorRecord&) const = default;
};

/// One token as it arrived at putToken. Every byte is copied on arrival,
/// because the payload goes away when the token is handed back.
struct RecordedToken {
  int16_t kind = 0;
  bool isNull = false;  // putToken received a null token
  bool made = false;    // owner == the stream's self: made by the filter
  uint8_t flags = 0;
  TstrWord owner = 0;
  std::string text;        // copy of text/textLen (made tokens, or any non-null text)
  std::string name;        // made FIELD/ZONE/ZONEATTR: dataA as a string
  std::string value;       // made FIELD/ZONEATTR: dataD as a string
  bool nameNull = false;   // dataA was null where a name belongs
  bool valueNull = false;  // dataD was null where a value belongs
  TstrWord dataA = 0, dataB = 0, dataC = 0, dataD = 0;
  uint32_t textLen = 0;
  bool textNull = true;      // the text pointer was null
  bool textIsDataB = false;  // TEXT: text == dataB and textLen == dataA
};

/// A record of a token the filter made: every field, and copies of its text,
/// name and value, read while the token is still alive.
RecordedToken recordMadeToken(const TstrToken& token);
/// A record of a token the filter did not make: every field, and a copy of
/// its text when `readText` (only while the token is known to be alive).
RecordedToken recordPassedToken(const TstrToken& token, bool readText);

}  // namespace tstrhost

#endif  // HOST_RECORDS_H
