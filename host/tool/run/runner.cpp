// runner.cpp - streams on worker threads, output handed on in input order.
#include "runner.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace fltxml {
namespace {

// How far the workers may run ahead of the document being printed, per
// stream: always kAheadPerStream documents; up to kFarAheadPerStream while
// the output held for them (in memory or in temporary files) stays under
// kHeldBytesPerStream. So one long document does not stall the other
// streams, and output that must wait stays bounded.
constexpr std::size_t kAheadPerStream = 2;
constexpr std::size_t kFarAheadPerStream = 64;
constexpr std::size_t kHeldBytesPerStream = OutputSlot::kMemoryLimit;
constexpr auto kProgressTick = std::chrono::milliseconds(100);

// The shared state of one run.
class Schedule {
 public:
  Schedule(std::size_t total, std::size_t streams, StandardOutput& out)
      : slots_(total),
        results_(total),
        ahead_(kAheadPerStream * streams),
        farAhead_(kFarAheadPerStream * streams),
        heldBudget_(kHeldBytesPerStream * streams),
        out_(out) {}

  // The next document for a worker and its slot, or nothing when all are
  // taken or the run stops.
  std::optional<std::size_t> take() {
    std::unique_lock<std::mutex> lock(mutex_);
    roomForMore_.wait(lock, [this] {
      return stop_.load() || next_ >= results_.size() || next_ < handedOn_ + ahead_ ||
             (next_ < handedOn_ + farAhead_ && held_.load() < heldBudget_);
    });
    if (stop_.load() || next_ >= results_.size()) return std::nullopt;
    slots_[next_] = std::make_unique<OutputSlot>(out_, &held_);
    changed_.notify_all();
    return next_++;
  }

  OutputSlot& slot(std::size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    return *slots_[index];
  }

  // Makes document `index`'s slot live: what it held is written, which may
  // make room for a worker.
  void goLive(std::size_t index) {
    slot(index).goLive();
    roomForMore_.notify_all();
  }

  void finish(std::size_t index, DocumentResult&& result) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      bytesDone_ += result.bytes;
      ++done_;
      results_[index] = std::move(result);
    }
    changed_.notify_all();
  }

  // Stops the run with `failure` (the first one counts).
  void stop(std::string failure) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!stop_.load()) failure_ = std::move(failure);
      stop_ = true;
    }
    roomForMore_.notify_all();
    changed_.notify_all();
  }
  const std::atomic<bool>& stopping() const { return stop_; }
  std::string failure() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
  }

  // Waits until document `index` has a slot (false when the run stopped first).
  bool awaitSlot(std::size_t index, Progress& progress) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (slots_[index] == nullptr && !stop_.load()) {
      changed_.wait_for(lock, kProgressTick);
      progress.update(done_, results_.size(), bytesDone_);
    }
    return slots_[index] != nullptr;
  }

  // Waits for document `index` to finish (false when the run stopped first).
  std::optional<DocumentResult> awaitResult(std::size_t index, Progress& progress) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!results_[index].has_value() && !stop_.load()) {
      changed_.wait_for(lock, kProgressTick);
      progress.update(done_, results_.size(), bytesDone_);
    }
    if (!results_[index].has_value()) return std::nullopt;
    std::optional<DocumentResult> result = std::move(results_[index]);
    results_[index].reset();
    slots_[index].reset();
    ++handedOn_;
    lock.unlock();
    roomForMore_.notify_all();
    return result;
  }

 private:
  std::mutex mutex_;
  std::condition_variable roomForMore_;
  std::condition_variable changed_;
  std::atomic<std::size_t> held_{0};  // bytes held by slots not yet live; outlives slots_
  std::vector<std::unique_ptr<OutputSlot>> slots_;
  std::vector<std::optional<DocumentResult>> results_;
  std::size_t ahead_;
  std::size_t farAhead_;
  std::size_t heldBudget_;
  StandardOutput& out_;
  std::size_t next_ = 0;
  std::size_t handedOn_ = 0;
  std::size_t done_ = 0;
  uint64_t bytesDone_ = 0;
  std::atomic<bool> stop_{false};
  std::string failure_;
};

// A formatter for one stream's documents; null, and the run stopped, when
// it cannot be made.
std::unique_ptr<Formatter> makeFormatter(Schedule& schedule, const FormatterFactory& formatters) {
  try {
    return formatters();
  } catch (const std::exception& error) {
    schedule.stop(std::string("host failure: ") + error.what());
    return nullptr;
  }
}

// Converts document `index` on `stream`. Nothing thrown here leaves: it
// stops the run instead, and the result says it was stopped.
DocumentResult convertOne(Schedule& schedule, tstrhost::LiveStream& stream,
                          const ToolOptions& options, const Input& input, Formatter& formatter,
                          std::size_t index) {
  DocumentResult result;
  try {
    result = convertDocument(stream, options, input, formatter, schedule.slot(index),
                             schedule.stopping());
  } catch (const OutputError& error) {
    schedule.stop(error.what());
    result.stopped = true;
  } catch (const std::exception& error) {
    schedule.stop(std::string("host failure: ") + error.what());
    result.stopped = true;
  } catch (...) {
    schedule.stop("host failure");
    result.stopped = true;
  }
  result.name = input.name;
  return result;
}

// One worker: documents until none is left or the run stops.
void work(Schedule& schedule, tstrhost::LiveStream& stream, const ToolOptions& options,
          const std::vector<Input>& inputs, const FormatterFactory& formatters) {
  const std::unique_ptr<Formatter> formatter = makeFormatter(schedule, formatters);
  if (formatter == nullptr) return;
  while (const std::optional<std::size_t> index = schedule.take()) {
    schedule.finish(*index,
                    convertOne(schedule, stream, options, inputs[*index], *formatter, *index));
  }
}

// The documents one after another on `stream`, on the calling thread: each
// one's output is live from the start and its result handed on when it ends,
// with no hand-over between threads.
void convertHere(Schedule& schedule, tstrhost::LiveStream& stream, const ToolOptions& options,
                 const std::vector<Input>& inputs, const FormatterFactory& formatters,
                 const ResultSink& sink, Progress& progress) {
  const std::unique_ptr<Formatter> formatter = makeFormatter(schedule, formatters);
  if (formatter == nullptr) return;
  while (const std::optional<std::size_t> index = schedule.take()) {
    schedule.goLive(*index);
    schedule.finish(*index,
                    convertOne(schedule, stream, options, inputs[*index], *formatter, *index));
    const std::optional<DocumentResult> result = schedule.awaitResult(*index, progress);
    if (!result.has_value()) break;
    if (!result->stopped) sink(*result);
  }
}

}  // namespace

StreamPool::StreamPool(const tstrhost::FilterModule& module, const ToolDriver& driver,
                       unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    streams_.push_back(std::make_unique<tstrhost::LiveStream>(module, driver.handle()));
    const int16_t status = streams_.back()->newStatus();
    if (status != TSTR_STATUS_NEW_OK && newStatus_ == TSTR_STATUS_NEW_OK) newStatus_ = status;
  }
}

int16_t StreamPool::init(const char* styleDir, std::vector<tstrhost::ErrorRecord>* errors) {
  // Every stream loads the style file for itself; the loads run side by
  // side, one thread each, so that a large file is paid for about once.
  struct Load {
    std::vector<tstrhost::ErrorRecord> reports;
    int16_t status = TSTR_STATUS_OK;
    std::exception_ptr failure;
  };
  std::vector<Load> loads(streams_.size());
  const auto load = [this, styleDir, &loads](std::size_t i) {
    try {
      ReportSink sink{&loads[i].reports};
      ErrorCapture capture(&sink);
      loads[i].status = streams_[i]->init(styleDir);
    } catch (...) {
      loads[i].failure = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(streams_.size());
  try {
    for (std::size_t i = 1; i < streams_.size(); ++i) threads.emplace_back(load, i);
  } catch (...) {
    for (std::thread& thread : threads) thread.join();
    throw;
  }
  if (!streams_.empty()) load(0);
  for (std::thread& thread : threads) thread.join();
  int16_t result = TSTR_STATUS_OK;
  for (std::size_t i = 0; i < loads.size(); ++i) {
    if (loads[i].failure) std::rethrow_exception(loads[i].failure);
    if (i == 0 && errors != nullptr) *errors = std::move(loads[i].reports);
    if (loads[i].status != TSTR_STATUS_OK && result == TSTR_STATUS_OK) result = loads[i].status;
  }
  return result;
}

RunOutcome convertAll(StreamPool& pool, const ToolOptions& options,
                      const std::vector<Input>& inputs, const FormatterFactory& formatters,
                      StandardOutput& out, const ResultSink& sink, Progress& progress) {
  Schedule schedule(inputs.size(), pool.size(), out);
  std::vector<std::thread> workers;
  workers.reserve(pool.size());
  try {
    if (pool.size() == 1 && !progress.shown()) {
      // One stream and no progress line to keep drawing while it works.
      convertHere(schedule, pool.at(0), options, inputs, formatters, sink, progress);
    } else {
      for (std::size_t i = 0; i < pool.size(); ++i) {
        workers.emplace_back(work, std::ref(schedule), std::ref(pool.at(i)), std::cref(options),
                             std::cref(inputs), std::cref(formatters));
      }
      for (std::size_t index = 0; index < inputs.size(); ++index) {
        if (!schedule.awaitSlot(index, progress)) break;
        schedule.goLive(index);
        const std::optional<DocumentResult> result = schedule.awaitResult(index, progress);
        if (!result.has_value()) break;
        if (!result->stopped) sink(*result);
      }
    }
  } catch (const OutputError& error) {
    schedule.stop(error.what());
  } catch (const std::exception& error) {
    schedule.stop(std::string("host failure: ") + error.what());
  }
  schedule.stop({});
  for (std::thread& worker : workers) worker.join();
  RunOutcome outcome;
  outcome.failure = schedule.failure();
  outcome.stopped = !outcome.failure.empty();
  return outcome;
}

}  // namespace fltxml
