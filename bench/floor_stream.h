// floor_stream.h - the floor: the cheapest filter that makes the filter's
// tokens, byte for byte, from the same expat callbacks, for the documents of
// the benchmark under its rules. It registers the filter's handlers, finds an
// element's rules with one lookup, writes every token straight into its slot
// and hands it to the host's putToken; the host gives it back through
// TstrTokenFree. What it leaves out, because no benchmark document needs it:
// other encodings than UTF-8, file and line tokens, runs cut at 64 KiB, the
// field of an external entity, a meta name with rules of its own, the
// reports (parse errors, unknown references), failures of memory, the debug log.
#ifndef BENCH_FLOOR_STREAM_H
#define BENCH_FLOOR_STREAM_H

#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "floor_rules.h"
#include "floor_slots.h"
#include "tstr/host.h"

namespace bench::floor {

class FloorStream {
 public:
  FloorStream() = default;
  ~FloorStream();
  FloorStream(const FloorStream&) = delete;
  FloorStream& operator=(const FloorStream&) = delete;

  /// Reads the rules of `styleDir`; false when they cannot be read.
  bool init(const char* styleDir);
  /// One document from the stream ahead of the host stream object `words`.
  int16_t service(const TstrWord* words);
  /// TstrTokenFree: 0, or -2 for a token that is not live.
  int16_t tokenFree(TstrToken* token) {
    return static_cast<int16_t>(slots_.release(token) ? TSTR_STATUS_OK : TSTR_STATUS_BAD_ARG);
  }

 private:
  // One open element.
  struct Open {
    const ElementRules* rules;
    uint32_t nameLength;
    uint32_t textCount;        // its text pieces that went to a field
    bool zone;                 // its zone began
    bool noIndex;              // its start tag began a NoIndex zone
    bool spaceSinceLastPiece;  // white space or a child since its last field piece
  };
  // A field's value, gathered until the root ends.
  struct Field {
    std::string name;  // as first written
    std::string value;
    const ElementRules* rules;  // null: a meta name
  };

  bool parse(const char* bytes, size_t length, bool final);
  void setHandlers();

  TstrToken* make(int16_t kind, size_t room);
  void pass(TstrToken* token) { ops_->putToken(self_, token); }
  void emitBreak(int16_t kind) { pass(make(kind, 0)); }
  void emitZone(std::string_view name, TstrWord edge);
  void emitCopy(int16_t kind, std::string_view text);
  void emitText(std::string_view text);
  void emitFields();

  void flush();
  void convertRun(std::string_view text);
  void gather(const char* name, size_t nameLength, const ElementRules* rules,
              std::string_view text);
  void startTag(const char* name, const char** attributes);
  void endTag(const char* name);
  void meta(const char** attributes);

  static void onStart(void* data, const char* name, const char** attributes);
  static void onEnd(void* data, const char* name);
  static void onText(void* data, const char* text, int length);
  static void onCdataStart(void* data);
  static void onCdataEnd(void* data);
  static void onDefault(void* data, const char* text, int length);
  static int onExternal(XML_Parser parser, const char* context, const char* base,
                        const char* systemId, const char* publicId);

  RuleIndex rules_;
  TokenSlots slots_;
  XML_Parser parser_ = nullptr;
  const TstrStreamOps* ops_ = nullptr;
  TstrWord self_ = 0;

  std::vector<Open> open_;
  size_t skipDepth_ = 0;  // the depth of a suppressed element, 0 for none
  int noIndexDepth_ = 0;
  bool inCdata_ = false;
  const char* metaName_ = nullptr;  // the name of the meta element whose content is converted

  // The run held back for joining: a view into the parser's input, or copied.
  bool runHeld_ = false;
  const char* runAt_ = nullptr;
  size_t runLength_ = 0;
  bool runCopied_ = false;
  std::string runCopy_;
  // The parser's input during one XML_Parse call, learned at its first text.
  const char* inputBegin_ = nullptr;
  const char* inputEnd_ = nullptr;

  std::vector<Field> fields_;
  std::vector<int32_t> fieldOfRules_;    // by ElementRules::index, -1 for none yet
  std::vector<std::string> fieldNames_;  // by ElementRules::index: the name of its first text
  std::unordered_map<std::string, int32_t> fieldOfMeta_;  // by folded meta name
  std::vector<size_t> lengths_;  // of the start tag's attribute names and values
};

}  // namespace bench::floor

#endif  // BENCH_FLOOR_STREAM_H
