// inputs.cpp - corpus loading and the generated document families.
//
// The generators are deterministic (a fixed seed), so every run and every
// build parses the same bytes.
#include "inputs.h"

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace bench {

// Builds the benchmark's inputs, either by reading XML files from disk or by assembling text from
// a seeded random source. Documents are appended to one string with their end offsets, and seal()
// turns the offsets into views; the views come last because an append may move the string's
// buffer. Copies and moves rebuild their views for the same reason. The generators pass one Random
// along by reference, so the order of the draws decides the bytes. The two file writers bypass
// Workload and stream blocks to disk, which keeps memory small for huge documents.
Workload::Workload(const Workload& other)
    : name(other.name),
      storage(other.storage),
      path(other.path),
      bytes(other.bytes),
      ends_(other.ends_) {
  // The views are left out of the initializer list because the source's point into its own
  // storage. A source that was not sealed gives a copy that is not sealed.
  if (!other.documents.empty()) seal();
}

Workload::Workload(Workload&& other) noexcept
    : name(std::move(other.name)),
      storage(std::move(other.storage)),
      path(std::move(other.path)),
      bytes(other.bytes),
      ends_(std::move(other.ends_)) {
  // The source's view list was not moved above, so it still tells whether the source was sealed.
  if (!other.documents.empty()) seal();
  // The source has given its storage away, so its old views must not be used again.
  other.documents.clear();
}

Workload& Workload::operator=(const Workload& other) {
  // The copy is made in a temporary and then moved in, so a copy that throws leaves this workload
  // as it was.
  if (this != &other) *this = Workload(other);
  return *this;
}

Workload& Workload::operator=(Workload&& other) noexcept {
  // Without this test a self-move would reach the last clear() and lose the views.
  if (this == &other) return *this;
  name = std::move(other.name);
  storage = std::move(other.storage);
  path = std::move(other.path);
  bytes = other.bytes;
  ends_ = std::move(other.ends_);
  // The old views go even if the source is not sealed; they would point into replaced storage.
  documents.clear();
  if (!other.documents.empty()) seal();
  other.documents.clear();
  return *this;
}

void Workload::add(std::string_view document) {
  storage.append(document);
  // An offset stays valid when a later append reallocates storage, which a view would not.
  ends_.push_back(storage.size());
  bytes += document.size();
}

// Each document begins where the one before it ended. Documents of 3 and 5 bytes leave the ends 3
// and 8, which become the views [0, 3) and [3, 8). Calling it again rebuilds the list, but a later
// add() needs a new seal().
void Workload::seal() {
  documents.clear();
  size_t begin = 0;
  for (size_t end : ends_) {
    documents.emplace_back(storage.data() + begin, end - begin);
    begin = end;
  }
}

Workload loadXmlFiles(const std::string& name, const std::string& dir) {
  Workload workload;
  workload.name = name;
  std::error_code error;
  // The error_code overloads report trouble without throwing. The workload returned here has a
  // name but no documents, which is what callers test for.
  if (!std::filesystem::is_directory(dir, error)) return workload;
  std::vector<std::filesystem::path> paths;
  // An error while walking ends the loop, and the paths found so far are still loaded.
  for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error) && it->path().extension() == ".xml") paths.push_back(it->path());
  }
  // Directory order is unspecified; sorting keeps document numbers and the first N documents the
  // same from run to run.
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators copy raw bytes; formatted extraction would skip whitespace.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    workload.add(bytes);
  }
  workload.seal();
  return workload;
}

namespace {

// splitmix64: small, fast, and the same everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    // The state advances by a fixed odd step and wraps modulo 2^64; the lines below only mix a
    // copy of it.
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // The result lies in 0 to n - 1, and n must not be zero.
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }

 private:
  uint64_t state_;
};

// Some syllables hold letters of two UTF-8 bytes, so generated words are not pure ASCII;
// encodedArticles() strips those bytes again.
constexpr const char* kSyllables[] = {"ka", "lo", "mi", "ne",   "ru",  "sa",  "to",  "vi",  "an",
                                      "er", "is", "on", "ul",   "ber", "gen", "tal", "dor", "fü",
                                      "ré", "ça", "ö",  "ling", "mar", "sch", "tre"};

void appendWord(std::string& out, Random& random) {
  // One to three syllables, at one draw for the count and one for each syllable. An added or
  // removed draw here changes all text generated after it.
  const size_t syllables = 1 + random.below(3);
  for (size_t i = 0; i < syllables; ++i) out += kSyllables[random.below(std::size(kSyllables))];
}

// A sentence of words, now and then with a predefined entity in it.
void appendSentence(std::string& out, Random& random) {
  // 6 to 17 words. An entity can stand only between two words, with a chance of 1 in 40 at each
  // gap.
  const size_t words = 6 + random.below(12);
  for (size_t i = 0; i < words; ++i) {
    if (i > 0) out += random.below(40) == 0 ? " &amp; " : " ";
    appendWord(out, random);
  }
  out += ". ";
}

// One article: title, author, a body of paragraphs, each paragraph on one line.
void appendArticle(std::string& out, Random& random, uint64_t number) {
  // The id comes from the caller's counter and uses no draw, so it is unique within a document.
  out += "<article id=\"a";
  out += std::to_string(number);
  out += "\" lang=\"en\">\n<title>";
  const size_t titleWords = 3 + random.below(5);
  for (size_t i = 0; i < titleWords; ++i) {
    if (i > 0) out += ' ';
    appendWord(out, random);
  }
  out += "</title>\n<author>";
  appendWord(out, random);
  out += ' ';
  appendWord(out, random);
  out += "</author>\n<body>\n";
  const size_t paragraphs = 4 + random.below(8);
  for (size_t p = 0; p < paragraphs; ++p) {
    out += "<p>";
    const size_t sentences = 3 + random.below(6);
    for (size_t s = 0; s < sentences; ++s) appendSentence(out, random);
    // One paragraph in four gets an emphasized word and one more sentence after it, which gives
    // mixed content.
    if (random.below(4) == 0) {
      out += "<em>";
      appendWord(out, random);
      out += "</em> ";
      appendSentence(out, random);
    }
    out += "</p>\n";
  }
  if (random.below(5) == 0) {
    out += "<note>";
    appendSentence(out, random);
    out += "</note>\n";
  }
  out += "</body>\n</article>\n";
}

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

std::string articles(uint64_t bytes, Random& random) {
  std::string out(kDeclaration);
  out += "<corpus>\n";
  // The size is tested before an article is begun and an article is not cut short, so the result
  // passes the wanted size by at most one article and the closing tag.
  for (uint64_t n = 0; out.size() < bytes; ++n) appendArticle(out, random, n);
  out += "</corpus>\n";
  return out;
}

std::string markup(uint64_t bytes, Random& random) {
  std::string out(kDeclaration);
  out += "<records>\n";
  // The counter gives each record its own id, while the type is one of nine values, t0 to t8.
  for (uint64_t n = 0; out.size() < bytes; ++n) {
    out += "<rec id=\"";
    out += std::to_string(n);
    out += "\" type=\"t";
    out += std::to_string(random.below(9));
    out += "\" lang=\"de\"><k v=\"";
    appendWord(out, random);
    out += "\"/><v n=\"1\" unit=\"cm\">";
    out += std::to_string(random.below(1000));
    out += "</v><v n=\"2\">";
    appendWord(out, random);
    out += "</v></rec>\n";
  }
  out += "</records>\n";
  return out;
}

std::string fieldOccurrences(uint64_t bytes, Random& random) {
  std::string out(kDeclaration);
  out += "<index>\n";
  while (out.size() < bytes) {
    out += "<kw>";
    appendWord(out, random);
    out += ' ';
    appendWord(out, random);
    out += "</kw>\n";
  }
  out += "</index>\n";
  return out;
}

std::string metaNames(uint64_t bytes, Random& random) {
  std::string out(kDeclaration);
  out += "<doc>\n<head>\n";
  // The counter in the name makes each key distinct, however many elements the size asks for.
  for (uint64_t n = 0; out.size() < bytes; ++n) {
    out += "<meta name=\"key";
    out += std::to_string(n);
    out += "\" content=\"";
    appendWord(out, random);
    out += ' ';
    appendWord(out, random);
    out += "\"/>\n";
  }
  out += "</head>\n</doc>\n";
  return out;
}

std::string cdataReferences(uint64_t bytes, Random& random) {
  // Inside a CDATA section these are plain characters, so names such as eacute need no declaration
  // and the document stays well-formed.
  constexpr const char* kReferences[] = {"&amp;",  "&lt;",   "&gt;",     "&eacute;", "&uuml;",
                                         "&nbsp;", "&#233;", "&#x263A;", "&copy;",   "&quot;"};
  std::string out(kDeclaration);
  out += "<doc>\n";
  while (out.size() < bytes) {
    out += "<c><![CDATA[";
    for (int line = 0; line < 4; ++line) {
      for (int piece = 0; piece < 6; ++piece) {
        appendWord(out, random);
        out += kReferences[random.below(std::size(kReferences))];
        out += ' ';
      }
      out += '\n';
    }
    out += "]]></c>\n";
  }
  out += "</doc>\n";
  return out;
}

std::string deepNesting(uint64_t bytes) {
  // Each level costs "<d>" and "</d>".
  const uint64_t depth = bytes / 7 > 0 ? bytes / 7 : 1;
  std::string out(kDeclaration);
  // Room for the whole document at once: seven bytes a level and a few for the text and the
  // newline. For 1 MiB the depth is 1048576 / 7 = 149796 levels.
  out.reserve(out.size() + depth * 7 + 8);
  for (uint64_t i = 0; i < depth; ++i) out += "<d>";
  out += "x";
  for (uint64_t i = 0; i < depth; ++i) out += "</d>";
  out += '\n';
  return out;
}

// The size is a count of documents here. The workload is returned without views; generate() seals
// it.
Workload smallDocuments(uint64_t count, Random& random) {
  Workload workload;
  std::string doc;
  for (uint64_t n = 0; n < count; ++n) {
    doc.assign("<msg id=\"");
    doc += std::to_string(n);
    doc += "\"><title>";
    appendWord(doc, random);
    doc += "</title><p>";
    appendSentence(doc, random);
    doc += "</p></msg>\n";
    workload.add(doc);
  }
  return workload;
}

}  // namespace

Workload encodedArticles(const char* encoding, std::string_view phraseUtf8, uint64_t size) {
  // The seed is fixed, so calls with the same phrase and size recode the same text whatever the
  // encoding.
  Random random(0x5eedc0deu);
  // The generated text's own letters beyond ASCII go, so that any encoding
  // holds it: the phrases are the text of the encoding.
  std::string text = articles(size, random).substr(kDeclaration.size());
  std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  std::string withPhrases;
  constexpr std::string_view kParagraphEnd = "</p>";
  // Each round copies the text up to the next paragraph end, then adds a space, the phrase and the
  // end tag. When no end tag is left, the append takes the rest and the loop stops.
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find(kParagraphEnd, from);
    withPhrases.append(text, from, at == std::string::npos ? std::string::npos : at - from);
    if (at == std::string::npos) break;
    withPhrases += ' ';
    withPhrases += phraseUtf8;
    withPhrases += kParagraphEnd;
    from = at + kParagraphEnd.size();
  }
  Workload workload;
  const std::string name = encoding != nullptr ? encoding : "UTF-8";
  workload.name = "articles in " + name;
  // The declaration is appended without recoding, which requires an encoding that keeps ASCII
  // characters as they are.
  std::string document = "<?xml version=\"1.0\" encoding=\"" + name + "\"?>\n";
  if (encoding == nullptr) {
    document += withPhrases;
  } else {
    iconv_t convert = iconv_open(encoding, "UTF-8");
    // An encoding unknown to iconv gives a workload with a name and no documents.
    if (convert == reinterpret_cast<iconv_t>(-1)) return workload;
    // Two output bytes for each input byte and a little more; if that were too little, iconv would
    // fail and the workload stay empty.
    std::string out(withPhrases.size() * 2 + 16, '\0');
    char* in = withPhrases.data();
    std::size_t inLeft = withPhrases.size();
    char* at = out.data();
    std::size_t outLeft = out.size();
    // iconv advances both pointers and lowers both counts, so the bytes written are the buffer's
    // size less what is left.
    const bool whole = iconv(convert, &in, &inLeft, &at, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(convert);
    if (!whole) return workload;
    document.append(out.data(), out.size() - outLeft);
  }
  workload.add(document);
  workload.seal();
  return workload;
}

const char* familyName(Family family) {
  switch (family) {
    case Family::kArticles:
      return "articles";
    case Family::kMarkup:
      return "markup-heavy";
    case Family::kFieldOccurrences:
      return "field-occurrences";
    case Family::kMetaNames:
      return "meta-names";
    case Family::kCdataReferences:
      return "cdata-references";
    case Family::kDeepNesting:
      return "deep-nesting";
    case Family::kSmallDocuments:
      return "small-documents";
  }
  return "?";
}

const char* familyUnit(Family family) { return family == Family::kSmallDocuments ? "docs" : "MiB"; }

Workload generate(Family family, uint64_t size) {
  // The family's enum value is part of the seed, so reordering Family changes the generated bytes
  // and their digests.
  Random random(0x5eed0000u + static_cast<uint64_t>(family));
  Workload workload;
  switch (family) {
    case Family::kArticles:
      workload.add(articles(size, random));
      break;
    case Family::kMarkup:
      workload.add(markup(size, random));
      break;
    case Family::kFieldOccurrences:
      workload.add(fieldOccurrences(size, random));
      break;
    case Family::kMetaNames:
      workload.add(metaNames(size, random));
      break;
    case Family::kCdataReferences:
      workload.add(cdataReferences(size, random));
      break;
    case Family::kDeepNesting:
      workload.add(deepNesting(size));
      break;
    case Family::kSmallDocuments:
      workload = smallDocuments(size, random);
      break;
  }
  // Views are made once, after the last add(), for all families alike.
  workload.seal();
  char label[96];
  if (family == Family::kSmallDocuments) {
    std::snprintf(label, sizeof label, "%s %llu", familyName(family),
                  static_cast<unsigned long long>(size));
  } else {
    // %g drops trailing zeros: 524288 bytes read "0.5 MiB" and 1048576 bytes "1 MiB".
    std::snprintf(label, sizeof label, "%s %g MiB", familyName(family),
                  static_cast<double>(size) / (1 << 20));
  }
  workload.name = label;
  return workload;
}

uint64_t writeArticlesFile(const std::string& path, uint64_t bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  Random random(0x5eedf11eu);
  std::string block(kDeclaration);
  block += "<corpus>\n";
  uint64_t written = 0;
  bool ok = true;
  // The bytes on disk and those waiting in the block both count, so the loop ends once their sum
  // reaches the wanted size.
  for (uint64_t n = 0; ok && written + block.size() < bytes; ++n) {
    appendArticle(block, random, n);
    if (block.size() >= (1u << 20)) {
      // Blocks of about 1 MiB keep memory bounded for any file size. A short write ends the loop,
      // and the function then returns 0 whatever was counted.
      ok = std::fwrite(block.data(), 1, block.size(), file) == block.size();
      written += block.size();
      block.clear();
    }
  }
  block += "</corpus>\n";
  ok = ok && std::fwrite(block.data(), 1, block.size(), file) == block.size();
  written += block.size();
  // fclose() stands first so that the file is closed after a failed write too; its own result
  // counts because it flushes the last bytes.
  ok = std::fclose(file) == 0 && ok;
  return ok ? written : 0;
}

uint64_t writeTextNodeFile(const std::string& path, uint64_t bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::string block(kDeclaration);
  block += "<corpus><p>";
  uint64_t written = 0;
  bool ok = true;
  for (uint64_t n = 0; ok && written + block.size() < bytes; ++n) {
    // Words run from "word0" to "word99999" and then repeat, with no markup between them, so the
    // parser sees one unbroken text.
    block += "word";
    block += std::to_string(n % 100000);
    block += ' ';
    if (block.size() >= (1u << 20)) {
      ok = std::fwrite(block.data(), 1, block.size(), file) == block.size();
      written += block.size();
      block.clear();
    }
  }
  block += "</p></corpus>\n";
  ok = ok && std::fwrite(block.data(), 1, block.size(), file) == block.size();
  written += block.size();
  // As in writeArticlesFile(), closing comes before the test and a failed flush makes the result
  // 0.
  ok = std::fclose(file) == 0 && ok;
  return ok ? written : 0;
}

}  // namespace bench
