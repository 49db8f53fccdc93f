// inputs.h - what the benchmark parses: real files read from disk and
// generated document families, each as a workload of one or more documents.
#ifndef BENCH_INPUTS_H
#define BENCH_INPUTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

/// A set of documents parsed one after another, each as a document of its
/// own; or, when `path` is set, the one document held by that file.
struct Workload {
  std::string name;
  std::string storage;                      // the documents' bytes, back to back
  std::vector<std::string_view> documents;  // views into storage
  std::string path;                         // a file parsed through one file token
  uint64_t bytes = 0;                       // bytes of all documents (or of the file)

  Workload() = default;
  // A copy's views point into its own storage, as do those of a moved one
  // (a short storage moves by copying its bytes).
  Workload(const Workload& other);
  Workload(Workload&& other) noexcept;
  Workload& operator=(const Workload& other);
  Workload& operator=(Workload&& other) noexcept;
  ~Workload() = default;

  /// Adds one document to the end of storage. Views are made by seal().
  void add(std::string_view document);
  /// Makes the document views once every document was added.
  void seal();

 private:
  std::vector<size_t> ends_;
};

/// Every *.xml file below `dir`, in sorted path order, each a document; an
/// empty workload when the directory is missing.
Workload loadXmlFiles(const std::string& name, const std::string& dir);

/// A generated family: one document of about `bytes` bytes (or, for the
/// stream of small documents, `bytes` read as the number of documents).
enum class Family {
  kArticles,          // text-heavy articles: titles, authors, long paragraphs
  kMarkup,            // many small elements with attributes
  kFieldOccurrences,  // many occurrences of one field element
  kMetaNames,         // many meta elements, each with a name of its own
  kCdataReferences,   // CDATA sections full of entity and character references
  kDeepNesting,       // one element nested in itself, deeper and deeper
  kSmallDocuments,    // a stream of small documents, one service call each
};

/// The articles family with a phrase of `phraseUtf8` at the end of every
/// paragraph, in `encoding` (declared, and recoded with iconv) or, for a null
/// encoding, in UTF-8: the same document in two encodings. Empty when iconv
/// cannot recode it.
Workload encodedArticles(const char* encoding, std::string_view phraseUtf8, uint64_t size);

/// Short name of a family for the report.
const char* familyName(Family family);
/// The unit in which a family's size is counted ("MiB" or "docs").
const char* familyUnit(Family family);
/// The family's workload at `size` (bytes, or documents for kSmallDocuments).
Workload generate(Family family, uint64_t size);

/// Writes articles into a file at `path` until it holds at least `bytes`
/// bytes, as one document; returns the bytes written, 0 on failure.
uint64_t writeArticlesFile(const std::string& path, uint64_t bytes);
/// Writes a document whose root holds one text node of about `bytes` bytes
/// (words and spaces, in an element that is no field); returns the bytes written, 0 on failure.
uint64_t writeTextNodeFile(const std::string& path, uint64_t bytes);

}  // namespace bench

#endif  // BENCH_INPUTS_H
