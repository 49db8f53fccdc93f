// failure_trigger.h - conversion failed at a marked place: the report for
// the CDATA reference &fail; (no entity of that name) arms a heap fault, so
// the allocation that keeps the reference as written fails and its run is
// lost with -22; conversion resumes at the next markup.
#ifndef TESTS_HARDENING_SUPPORT_FAILURE_TRIGGER_H
#define TESTS_HARDENING_SUPPORT_FAILURE_TRIGGER_H

#include <string>
#include <string_view>
#include <vector>

#include "hardening/support/harness.h"
#include "sysenv/os.h"

namespace hardening {

inline constexpr char kFailTrigger[] = "Can not find entity reference for fail.";

/// Records the reports; the trigger's report makes the next allocation fail.
inline int armOnTrigger(void* arg, int32_t level, const char* message) {
  auto* reports = static_cast<std::vector<tstrhost::ErrorRecord>*>(arg);
  reports->push_back({level, message != nullptr ? message : "", message == nullptr});
  if (message != nullptr && std::string_view(message) == kFailTrigger) osFaultHeap(1);
  return 0;
}

/// The listing of `doc` converted under `style` with the trigger armed:
/// tokens, then reports.
inline std::string convertWithTrigger(const std::string& style, const std::string& doc) {
  TempDir styleDir;
  styleDir.write("style.xml", style);
  tstrhost::Driver driver(linkedModule());
  tstrhost::Stream stream(linkedModule(), driver);
  EXPECT_EQ(stream.init(styleDir.path().string().c_str()), 0);

  auto* record = static_cast<FilterDriver*>(driver.handle());
  const FilterDriver kept = *record;
  std::vector<tstrhost::ErrorRecord> reports;
  record->errFunc = &armOnTrigger;
  record->errArg = &reports;
  stream.script(tstrhost::deliverWhole(doc));
  const int16_t status = stream.service();
  osFaultHeap(0);
  record->errFunc = kept.errFunc;
  record->errArg = kept.errArg;

  EXPECT_EQ(status, 0);
  EXPECT_EQ(zoneProblems(stream.tokens()), "");
  EXPECT_EQ(stream.ledgerProblems(), "");
  return tstrhost::renderTokens(stream.tokens()) + tstrhost::renderErrors(reports);
}

}  // namespace hardening

#endif  // TESTS_HARDENING_SUPPORT_FAILURE_TRIGGER_H
