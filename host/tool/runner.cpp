// runner.cpp - streams on worker threads, results handed on in input order.
#include "runner.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace fltxml {
namespace {

// How far the workers may run ahead of the document being handed on, per
// stream: bounds the results held in memory.
constexpr std::size_t kAheadPerStream = 4;
constexpr auto kProgressTick = std::chrono::milliseconds(100);

// The shared state of one run.
class Schedule {
 public:
  Schedule(std::size_t total, std::size_t ahead) : results_(total), ahead_(ahead) {}

  // The next document for a worker, or nothing when all are taken.
  std::optional<std::size_t> take() {
    std::unique_lock<std::mutex> lock(mutex_);
    roomForMore_.wait(lock, [this] {
      return next_ >= results_.size() || next_ < handedOn_ + ahead_;
    });
    if (next_ >= results_.size()) return std::nullopt;
    return next_++;
  }

  void finish(std::size_t index, DocumentResult&& result) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      bytesDone_ += result.bytes;
      ++done_;
      results_[index] = std::move(result);
    }
    resultReady_.notify_one();
  }

  // Waits for document `index`; keeps the progress line alive meanwhile.
  DocumentResult await(std::size_t index, Progress& progress) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!results_[index].has_value()) {
      resultReady_.wait_for(lock, kProgressTick);
      progress.update(done_, results_.size(), bytesDone_);
    }
    DocumentResult result = std::move(*results_[index]);
    results_[index].reset();
    ++handedOn_;
    lock.unlock();
    roomForMore_.notify_all();
    return result;
  }

 private:
  std::mutex mutex_;
  std::condition_variable roomForMore_;
  std::condition_variable resultReady_;
  std::vector<std::optional<DocumentResult>> results_;
  std::size_t ahead_;
  std::size_t next_ = 0;
  std::size_t handedOn_ = 0;
  std::size_t done_ = 0;
  uint64_t bytesDone_ = 0;
};

// One document; a failure of the host itself (out of memory) fails only it.
DocumentResult convertGuarded(tstrhost::Stream& stream, const ToolOptions& options,
                              const Input& input) {
  try {
    return convertDocument(stream, options, input);
  } catch (const std::exception& error) {
    DocumentResult result;
    result.name = input.name;
    result.failure = std::string("host failure: ") + error.what();
    return result;
  }
}

}  // namespace

StreamPool::StreamPool(const tstrhost::FilterModule& module, const ToolDriver& driver,
                       unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    streams_.push_back(std::make_unique<tstrhost::Stream>(module, driver.handle()));
    const int16_t status = streams_.back()->newStatus();
    if (status != TSTR_STATUS_NEW_OK && newStatus_ == TSTR_STATUS_NEW_OK) newStatus_ = status;
  }
}

int16_t StreamPool::init(const char* styleDir, std::vector<tstrhost::ErrorRecord>* errors) {
  int16_t result = TSTR_STATUS_OK;
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    std::vector<tstrhost::ErrorRecord> reports;
    int16_t status = TSTR_STATUS_OK;
    {
      ErrorCapture capture(&reports);
      status = styleDir != nullptr ? streams_[i]->init(styleDir) : streams_[i]->init(nullptr);
    }
    if (i == 0 && errors != nullptr) *errors = std::move(reports);
    if (status != TSTR_STATUS_OK && result == TSTR_STATUS_OK) result = status;
  }
  return result;
}

void convertAll(StreamPool& pool, const ToolOptions& options, const std::vector<Input>& inputs,
                const ResultSink& sink, Progress& progress) {
  Schedule schedule(inputs.size(), kAheadPerStream * pool.size());
  std::vector<std::thread> workers;
  workers.reserve(pool.size());
  for (std::size_t i = 0; i < pool.size(); ++i) {
    workers.emplace_back([&schedule, &options, &inputs, &stream = pool.at(i)] {
      while (const std::optional<std::size_t> index = schedule.take()) {
        schedule.finish(*index, convertGuarded(stream, options, inputs[*index]));
      }
    });
  }
  for (std::size_t index = 0; index < inputs.size(); ++index) {
    sink(schedule.await(index, progress));
  }
  for (std::thread& worker : workers) worker.join();
}

}  // namespace fltxml
