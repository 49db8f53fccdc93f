// filter_contender.cpp - the filter module, loaded and driven like a host:
// one driver, one stream with the benchmark's rules, one service per document.
#include <memory>

#include "contenders.h"
#include "counting_stream.h"
#include "tstr_host.h"

namespace bench {

namespace {

// Declaration order matters here. The driver is made from the module and the stream from both, and
// destruction runs in reverse: stream, driver, module. The initialisers use `module_` because the
// parameter has been moved from by then, and the module passed in must not be null.
class FilterContender final : public Contender {
 public:
  FilterContender(std::unique_ptr<tstrhost::FilterModule> module, const char* label, bool hold)
      : label_(label),
        hold_(hold),
        module_(std::move(module)),
        driver_(std::make_unique<tstrhost::Driver>(*module_)),
        stream_(std::make_unique<CountingStream>(*module_, *driver_)) {}

  // The constructor cannot report a failure, so this must be called once before run. It checks the
  // stages in the order they were made and stops at the first bad one, so TstrInit is tried only
  // on a stream that TstrNew accepted.
  bool ready(const std::string& styleDir, std::string* error) {
    if (driver_->newStatus() != TSTR_STATUS_OK) {
      *error = "DriverNew failed with " + std::to_string(driver_->newStatus());
      return false;
    }
    // TstrNew has a success status of its own, not TSTR_STATUS_OK.
    if (stream_->newStatus() != TSTR_STATUS_NEW_OK) {
      *error = "TstrNew failed with " + std::to_string(stream_->newStatus());
      return false;
    }
    const int16_t init = stream_->init(styleDir.c_str());
    if (init != TSTR_STATUS_OK) {
      *error = "TstrInit of " + styleDir + " failed with " + std::to_string(init);
      return false;
    }
    return true;
  }

  const char* name() const override { return label_; }

  PassCount run(const Workload& workload) override {
    PassCount count;
    // The stream counts over its whole life, so a pass is the difference: 500 before and 800 after
    // give 300 tokens.
    const uint64_t before = stream_->madeTokens();
    if (!workload.path.empty()) {
      count.documents = 1;
      // Holding is not switched on for a file, so its tokens go back one at a time even with
      // `hold_` set.
      count.failed = stream_->serviceFile(workload.path.c_str()) == TSTR_STATUS_OK ? 0 : 1;
    } else {
      stream_->setHolding(hold_);
      for (std::string_view doc : workload.documents) {
        ++count.documents;
        // A failed document is counted and the pass goes on with the same stream.
        if (stream_->serviceText(doc) != TSTR_STATUS_OK) ++count.failed;
        // Handing back here keeps at most one document's tokens held at a time.
        if (hold_) stream_->releaseHeld();
      }
      stream_->setHolding(false);
    }
    count.tokens = stream_->madeTokens() - before;
    driver_->clearErrors();  // parse errors of the conformance suite would pile up
    return count;
  }

 private:
  // Not owned: the text must outlive the contender, as a string literal does.
  const char* label_;
  bool hold_;  // the document's tokens are kept until it ends
  std::unique_ptr<tstrhost::FilterModule> module_;
  std::unique_ptr<tstrhost::Driver> driver_;
  std::unique_ptr<CountingStream> stream_;
};

}  // namespace

std::unique_ptr<Contender> makeFilter(std::unique_ptr<tstrhost::FilterModule> module,
                                      const std::string& styleDir, std::string* error,
                                      const char* label, bool hold) {
  auto filter = std::make_unique<FilterContender>(std::move(module), label, hold);
  // On failure `filter` goes out of scope and takes the stream, driver and module with it; `error`
  // has been filled in by then.
  if (!filter->ready(styleDir, error)) return nullptr;
  return filter;
}

std::unique_ptr<Contender> makeFilter(const std::string& modulePath, const std::string& styleDir,
                                      std::string* error, const char* label, bool hold) {
  auto module = tstrhost::FilterModule::load(modulePath, error);
  if (module == nullptr) return nullptr;
  return makeFilter(std::move(module), styleDir, error, label, hold);
}

}  // namespace bench
