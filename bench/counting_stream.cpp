// counting_stream.cpp - the counting host stream object.
#include "counting_stream.h"

namespace bench {

namespace {

template <typename T>
TstrWord asWord(T* pointer) {
  return reinterpret_cast<TstrWord>(pointer);
}

}  // namespace

// Only the driver's handle goes into the stream, so the Driver object must keep that handle valid
// for as long as this stream is used.
CountingStream::CountingStream(const tstrhost::FilterModule& module, const tstrhost::Driver& driver)
    : stream_(module, driver.handle()) {}

// The token carries the address and size of the caller's bytes, so `doc` must stay alive until the
// service returns.
int16_t CountingStream::serviceText(std::string_view doc) {
  document_.document = TstrToken{};
  document_.document.kind = TSTR_TOK_TEXT;
  document_.document.dataB = asWord(doc.data());
  document_.document.dataA = static_cast<TstrWord>(doc.size());
  return serviceOne();
}

int16_t CountingStream::serviceFile(const char* path) {
  document_.document = TstrToken{};
  document_.document.kind = TSTR_TOK_FILE;
  // A file token uses dataA for the address of the path, where a text token keeps its size; no
  // length goes along.
  document_.document.dataA = asWord(path);
  return serviceOne();
}

int16_t CountingStream::serviceOne() {
  // Starts the source over; left at its old count, it would answer the next service with
  // kNoMoreTokens at once.
  document_.delivered = 0;
  return stream_.service(document_, count_);
}

int16_t CountingStream::OneDocument::next(tstrhost::UpstreamSlot& slot) {
  switch (delivered++) {
    case 0: {
      // The slot's owner, with the document's kind and data.
      const TstrWord owner = slot.token.owner;
      // This copies the whole record, owner included, hence the saved value put back below.
      slot.token = document;
      slot.token.owner = owner;
      return TSTR_STATUS_OK;
    }
    case 1:
      slot.token.kind = TSTR_TOK_EOF;
      return TSTR_STATUS_OK;
    default:
      return kNoMoreTokens;
  }
}

}  // namespace bench
