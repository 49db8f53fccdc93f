// source.cpp - reading a document into upstream tokens on demand.
#include "source.h"

#include <algorithm>
#include <cerrno>

#include "platform.h"
#include "tool_messages.h"

namespace fltxml {
namespace {

// Supplies a document to the filter one token per call of next: first the data, then at most one
// end token, then kNoMoreTokens. nextData chooses the token's form from the delivery option, and
// dataDone_ and endDone_ record how far the document has come. Except for file delivery, which
// passes on just the path, all bytes come through readSome, which also keeps the byte count and
// the recent standard input. Tokens point into the slot's payload, so the payload has to stay
// unchanged while its token is in use.
constexpr std::size_t kLineBlock = std::size_t{64} * 1024;

TstrWord asWord(const void* pointer) { return reinterpret_cast<TstrWord>(pointer); }

// Bytes that the filter reads from the file for `offset` and `count`.
uint64_t rangeBytes(int fd, int64_t offset, int64_t count) {
  platform::FileStatus status;
  if (!platform::statOpen(fd, &status)) return 0;
  const uint64_t size = status.size;
  // Clamping keeps the subtraction below from wrapping. With size 100, offset 30 and count 50, 70
  // bytes are available and 50 are returned; count 0 returns all 70, and offset 150 returns 0.
  const uint64_t start = std::min<uint64_t>(static_cast<uint64_t>(offset), size);
  const uint64_t available = size - start;
  return count > 0 ? std::min<uint64_t>(available, static_cast<uint64_t>(count)) : available;
}

}  // namespace

DocumentSource::DocumentSource(const ToolOptions& options, const Input& input, int fd,
                               DocumentWriter& writer, const std::atomic<bool>& stop)
    : options_(options), input_(input), fd_(fd), writer_(writer), stop_(stop) {}

int16_t DocumentSource::next(tstrhost::UpstreamSlot& slot) {
  // Checked once per token, so a read already under way is completed first.
  if (stop_.load(std::memory_order_relaxed)) return tstrhost::kStatusSourceStopped;
  if (!dataDone_) {
    bool delivered = false;
    const int16_t status = nextData(slot, &delivered);
    // An OK status with nothing delivered means the data has run out, and the same call goes on to
    // the end token.
    if (status != TSTR_STATUS_OK || delivered) return status;
  }
  return endToken(slot);
}

int16_t DocumentSource::nextData(tstrhost::UpstreamSlot& slot, bool* delivered) {
  switch (options_.delivery) {
    case Delivery::kFile: {
      const std::string& path = input_.path;
      slot.payload.assign(path.begin(), path.end());
      slot.payload.push_back('\0');
      slot.token.kind = TSTR_TOK_FILE;
      slot.token.dataA = asWord(slot.payload.data());
      slot.token.dataB = static_cast<TstrWord>(options_.offset);
      slot.token.dataC = static_cast<TstrWord>(options_.count);
      // The filter reads the file itself in this mode, so the count is worked out from the file
      // size.
      bytes_ = rangeBytes(fd_, options_.offset, options_.count);
      dataDone_ = true;
      *delivered = true;
      return TSTR_STATUS_OK;
    }
    case Delivery::kLines:
      return nextLine(slot, delivered);
    case Delivery::kWhole: {
      // The whole document in one token: read until the end, growing the block.
      slot.payload.clear();
      for (std::size_t got = 0;;) {
        // The request matches what is already held, so the block doubles: 64 KiB, then 64, 128 and
        // 256 more.
        const std::size_t want = std::max<std::size_t>(kLineBlock, slot.payload.size());
        if (!readSome(slot.payload, want, &got)) return TSTR_STATUS_FILE_ERROR;
        // readSome falls short only at the end of the input. A 100 KiB document fills the first 64
        // KiB request, gets 36 of the next 64, and stops; an empty one still yields a token of
        // size 0.
        if (got < want) break;
      }
      dataDone_ = true;
      break;
    }
    default: {
      const std::size_t want =
          options_.delivery == Delivery::kChunks ? options_.chunkSize : kStreamChunkSize;
      slot.payload.clear();
      std::size_t got = 0;
      if (!readSome(slot.payload, want, &got)) return TSTR_STATUS_FILE_ERROR;
      // A short last chunk is delivered as usual; the end is noticed by the following call, which
      // reads nothing.
      if (got == 0) {
        dataDone_ = true;
        return TSTR_STATUS_OK;
      }
      break;
    }
  }
  slot.token.kind = TSTR_TOK_TEXT;
  slot.token.dataB = asWord(slot.payload.data());
  slot.token.dataA = static_cast<TstrWord>(slot.payload.size());
  *delivered = true;
  return TSTR_STATUS_OK;
}

int16_t DocumentSource::nextLine(tstrhost::UpstreamSlot& slot, bool* delivered) {
  slot.payload.clear();
  // Tells an empty line from the end of the data: "a\n\nb" gives "a", an empty line and "b".
  bool any = false;
  for (;;) {
    if (linePos_ < lineBuffer_.size()) {
      const auto begin = lineBuffer_.begin() + static_cast<std::ptrdiff_t>(linePos_);
      const auto feed = std::find(begin, lineBuffer_.end(), '\n');
      // Appends, because a line may run over several blocks; the search goes on in the next block
      // until a line feed or the end.
      slot.payload.insert(slot.payload.end(), begin, feed);
      any = true;
      if (feed != lineBuffer_.end()) {
        linePos_ = static_cast<std::size_t>(feed - lineBuffer_.begin()) + 1;
        break;
      }
      linePos_ = lineBuffer_.size();
    }
    // Text after the last line feed is still delivered as a line, since `any` is set by then.
    if (lineEof_) break;
    lineBuffer_.clear();
    linePos_ = 0;
    std::size_t got = 0;
    if (!readSome(lineBuffer_, kLineBlock, &got)) return TSTR_STATUS_FILE_ERROR;
    if (got == 0) lineEof_ = true;
  }
  // Nothing left: a final line feed gives no empty line after it.
  if (!any) {
    dataDone_ = true;
    return TSTR_STATUS_OK;
  }
  // The text ends with a NUL: an empty line has textLen 0, which says "measure it".
  const auto length = slot.payload.size();
  slot.payload.push_back('\0');
  slot.token.kind = TSTR_TOK_LINE;
  // Taken after the NUL is added, as push_back may move the buffer.
  slot.token.text = slot.payload.data();
  slot.token.textLen = static_cast<uint32_t>(length);
  *delivered = true;
  return TSTR_STATUS_OK;
}

int16_t DocumentSource::endToken(tstrhost::UpstreamSlot& slot) {
  if (endDone_) return TokenSource::kNoMoreTokens;
  // Set before the choice below, so each later call reports that no tokens are left.
  endDone_ = true;
  switch (options_.end) {
    case tstrhost::End::kNull:
      return TokenSource::kNoMoreTokens;
    case tstrhost::End::kEod:
      slot.token.kind = TSTR_TOK_EOD;
      return TSTR_STATUS_OK;
    case tstrhost::End::kEofToken:
      break;
  }
  slot.token.kind = TSTR_TOK_EOF;
  return TSTR_STATUS_OK;
}

bool DocumentSource::readSome(tstrhost::ByteBuffer& out, std::size_t want, std::size_t* got) {
  *got = 0;
  if (input_.isStdin) writer_.flush();
  const std::size_t base = out.size();
  out.resize(base + want);
  // One read may return less than asked, as on a pipe, so it repeats until `want` is met or the
  // input ends.
  while (*got < want) {
    const long long n = platform::readSome(fd_, out.data() + base + *got, want - *got);
    if (n < 0) {
      readError_ = std::string(say::kCannotRead) + platform::errorText(errno);
      // Cuts off the unfilled tail; bytes from a failed call are not added to bytes_.
      out.resize(base + *got);
      return false;
    }
    if (n == 0) break;
    *got += static_cast<std::size_t>(n);
  }
  out.resize(base + *got);
  bytes_ += *got;
  if (input_.isStdin) keepRecent(out.data() + base, *got);
  return true;
}

void DocumentSource::keepRecent(const char* bytes, std::size_t length) {
  recent_.append(bytes, length);
  // Trimming waits until twice the limit is passed, so the kept 1 MiB is moved only after at least
  // another 1 MiB has arrived, not on every read.
  if (recent_.size() > 2 * kRecentBytes) {
    const std::size_t drop = recent_.size() - kRecentBytes;
    recent_.erase(0, drop);
    // Moves with the erased front, so recentStart_ plus an index into recent_ remains the offset
    // in the whole input.
    recentStart_ += drop;
  }
}

}  // namespace fltxml
