// Memory fault sweep: for each case, the k-th heap allocation fails, for every
// k from 1 to the number of allocations the case makes. Every run must end in
// the statuses given for exhausted memory, hand every upstream token back,
// close every zone it began, and leave nothing behind once the stream and the
// driver are freed (the debug log shows no leak line; the ASan build's leak
// check runs at exit).
#include <functional>
#include <string>
#include <vector>

#include "hardening/support/documents.h"
#include "hardening/support/harness.h"
#include "sysenv/os.h"

namespace {

using hardening::InTempDir;
using tstrhost::ReleasePolicy;
using tstrhost::Upstream;

constexpr int16_t kOk = 0;
constexpr int16_t kNoMemory = -22;
constexpr int16_t kBadArg = -2;
constexpr int16_t kNewOk = 1;

// kNone: only the end of a document, without a final parse.
enum class Delivery { kWhole, kChunks7, kLines, kFile, kNone };

struct MemoryCase {
  const char* name;
  const char* style;  // written as style.xml and loaded through TstrInit; null: no rules
  std::string doc;
  Delivery delivery;
  bool encodingTables = false;  // its encoding is read through tables the filter builds
};

void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.name; }

// How the made tokens go back, and when.
enum class Release {
  kImmediate,      // at once, as putToken records them
  kHeldAfterFree,  // held, and handed back only after TstrFree
};

// What one run of a case did.
struct RunOutcome {
  bool driverMade = false;
  bool streamMade = false;
  int16_t init = kOk;
  int16_t service = kOk;
  uint64_t allocationsBeforeService = 0;
  uint64_t allocations = 0;
  std::string listing;
  std::string secondListing;  // a second document on the same stream, faults disarmed
};

std::vector<Upstream> scriptFor(const MemoryCase& c, const std::string& docPath) {
  switch (c.delivery) {
    case Delivery::kWhole:
      return tstrhost::deliverWhole(c.doc);
    case Delivery::kChunks7:
      return tstrhost::deliverChunks(c.doc, 7);
    case Delivery::kLines:
      return tstrhost::deliverLines(c.doc);
    case Delivery::kFile:
      return tstrhost::deliverFile(docPath, 3, 0);
    case Delivery::kNone:
      return {Upstream::eod()};
  }
  return {};
}

// Runs the case in the current directory with the `faultAt`-th allocation
// failing (0: none); checks what must hold whatever failed.
RunOutcome runCase(const MemoryCase& c, uint64_t faultAt, Release release) {
  RunOutcome out;
  const std::string styleDir = "style";
  const std::string docPath = "doc.xml";
  std::ofstream(hardening::kLogName, std::ios::trunc).flush();
  const auto& module = hardening::linkedModule();

  osHeapAllocationsReset();
  osFaultHeap(faultAt);
  {
    tstrhost::Driver driver(module);
    out.driverMade = driver.newStatus() == kOk;
    if (!out.driverMade) {
      EXPECT_EQ(driver.newStatus(), kNoMemory);
      osFaultHeap(0);
      return out;
    }
    const ReleasePolicy policy =
        release == Release::kImmediate ? ReleasePolicy::kImmediate : ReleasePolicy::kHold;
    tstrhost::Stream stream(module, driver, policy);
    out.streamMade = stream.newStatus() == kNewOk;
    if (!out.streamMade) {
      EXPECT_EQ(stream.newStatus(), kNoMemory);
      osFaultHeap(0);
      return out;
    }
    if (c.style != nullptr) {
      out.init = stream.init(styleDir.c_str());
      EXPECT_TRUE(out.init == kOk || out.init == kNoMemory) << "TstrInit " << out.init;
    }
    out.allocationsBeforeService = osHeapAllocations();
    stream.script(scriptFor(c, docPath));
    out.service = stream.service();
    out.allocations = osHeapAllocations();
    osFaultHeap(0);

    // Only the file buffer's allocation and the encoding's tables make the service itself fail.
    if (c.delivery == Delivery::kFile || c.encodingTables) {
      EXPECT_TRUE(out.service == kOk || out.service == kNoMemory) << "TstrService " << out.service;
    } else {
      EXPECT_EQ(out.service, kOk);
    }
    out.listing = tstrhost::renderTokens(stream.tokens());
    EXPECT_EQ(hardening::zoneProblems(stream.tokens()), "") << out.listing;
    EXPECT_EQ(stream.ledgerProblems(), "");
    std::vector<tstrhost::RecordedToken> made = stream.tokens();

    // The document state was reset: the next document converts in full.
    stream.clearTokens();
    stream.script(scriptFor(c, docPath));
    EXPECT_EQ(stream.service(), kOk);
    out.secondListing = tstrhost::renderTokens(stream.tokens());
    EXPECT_EQ(hardening::zoneProblems(stream.tokens()), "");
    made.insert(made.end(), stream.tokens().begin(), stream.tokens().end());

    if (c.encodingTables) {
      // Tables that found no memory are not held against a later document:
      // one in an encoding that cannot be read fails as a parse error.
      stream.clearTokens();
      stream.script(
          tstrhost::deliverWhole("<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?>\n<doc/>\n"));
      EXPECT_EQ(stream.service(), kBadArg);
      made.insert(made.end(), stream.tokens().begin(), stream.tokens().end());
    }

    if (release == Release::kHeldAfterFree) {
      // Tokens outlive their stream: each one is released through the heap.
      std::size_t blocks = 0;
      for (const auto& token : made) blocks += token.made ? hardening::blocksOf(token) : 0;
      module.entries().tstrFree(stream.object());
      const std::size_t held = stream.heldCount();
      EXPECT_EQ(stream.releaseHeld(), held);
      EXPECT_EQ(stream.tokenFreeFailures(), 0u);
      const std::string log = hardening::readFile(hardening::kLogName);
      EXPECT_EQ(hardening::leakCount(log), blocks == 0 ? -1 : static_cast<long>(blocks));
    }
  }
  if (release == Release::kImmediate) {
    const std::string log = hardening::readFile(hardening::kLogName);
    EXPECT_EQ(log.find(hardening::kLeakLine), std::string::npos) << log;
  }
  return out;
}

// Documents in encodings that expat reads through the filter's tables: single
// bytes; and two- and three-byte characters (whose converter stays open).
const std::string kKoi8rDocument =
    "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>\n<doc><title>\xf0\xd2\xc9\xd7\xc5\xd4</title>"
    "<p>\xed\xc9\xd2 text</p></doc>\n";
// Windows's EUC-JP (code page 20932) has no three-byte forms (JIS X 0212).
#ifdef _WIN32
constexpr const char kThreeByteCharacter[] = "";
#else
constexpr const char kThreeByteCharacter[] = " \x8f\xab\xb1";
#endif
const std::string kEucJpDocument =
    std::string("<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\n<doc><title>\xc6\xfc\xcb\xdc") +
    kThreeByteCharacter + "</title><p>\xc5\xec\xb5\xfe text</p></doc>\n";

class MemorySweep : public testing::TestWithParam<MemoryCase> {};

void sweep(const MemoryCase& c, Release release) {
  InTempDir cwd;
  if (c.style != nullptr) cwd.dir().write("style/style.xml", c.style);
  cwd.dir().write("doc.xml", "   " + c.doc);
  const RunOutcome clean = runCase(c, 0, release);
  ASSERT_TRUE(clean.streamMade);
  ASSERT_EQ(clean.init, kOk);
  ASSERT_EQ(clean.service, kOk);
  ASSERT_EQ(clean.listing, clean.secondListing);
  ASSERT_GT(clean.allocations, 10u);
  // Hundreds, not millions: the sweep runs the case once per allocation.
  ASSERT_LT(clean.allocations, 3000u);
  for (uint64_t k = 1; k <= clean.allocations; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(clean.allocations));
    const RunOutcome faulted = runCase(c, k, release);
    if (!faulted.streamMade) continue;
    // With the rules intact, the next document converts as without any fault.
    if (k > clean.allocationsBeforeService) {
      EXPECT_EQ(faulted.secondListing, clean.listing);
    }
    if (testing::Test::HasFailure()) return;  // one failing k tells enough
  }
}

TEST_P(MemorySweep, EveryAllocationFailureIsSurvived) { sweep(GetParam(), Release::kImmediate); }

TEST_P(MemorySweep, TokensHeldPastTheStreamAreReleasedThroughTheHeap) {
  sweep(GetParam(), Release::kHeldAfterFree);
}

// Rules by pattern of every kind, with namespaces, predicates and nested
// records, over a document that each of them meets.
constexpr const char kPatternStyle[] =
    "<style.xml xmlns:h=\"X\">"
    "<rule match=\"channel/item\" record=\"yes\" paragraph=\"end\"/>"
    "<rule match=\"item//part\" record=\"yes\"/>"
    "<rule match=\"item/title | part/title\" field=\"title\" zone=\"T\" index=\"override\"/>"
    "<rule match=\"h:*[@id]\" field=\"id\" value=\"@id\" sentence=\"both\"/>"
    "<rule match=\"//h:div[@class='nav' or contains(@class,'menu')]\" suppress=\"yes\"/>"
    "<rule match=\"code[not(@keep)]\" noindex=\"yes\"/>"
    "<rule match=\"em\" ignore=\"yes\"/>"
    "<rule match=\"q:bad\" zone=\"never\"/>"
    "<field xmltag=\"title\" fieldname=\"classic\"/>"
    "</style.xml>";
constexpr const char kPatternDocument[] =
    "<rss xmlns:x=\"X\"><channel><title>Feed</title>"
    "<item><title>One <em>e</em></title><x:p id=\" a1 \">p</x:p>"
    "<part><title>Inner</title><code>c</code></part></item>"
    "<item><x:div class=\"nav\">gone</x:div><div xmlns=\"X\" class=\"a menu\">gone</div>"
    "<title>Two</title></item></channel></rss>";

INSTANTIATE_TEST_SUITE_P(
    Cases, MemorySweep,
    testing::Values(
        MemoryCase{"EveryRuleKind", hardening::kEveryRuleStyle, hardening::kRichDocument,
                   Delivery::kWhole},
        MemoryCase{"IgnoreAll", hardening::kIgnoreAllStyle, hardening::kRichDocument,
                   Delivery::kWhole},
        MemoryCase{"NoRules", nullptr, hardening::kRichDocument, Delivery::kWhole},
        MemoryCase{"SevenByteChunks", hardening::kEveryRuleStyle, hardening::kRichDocument,
                   Delivery::kChunks7},
        MemoryCase{"Lines", hardening::kEveryRuleStyle, hardening::kRichDocument, Delivery::kLines},
        MemoryCase{"FileToken", hardening::kEveryRuleStyle, hardening::kRichDocument,
                   Delivery::kFile},
        MemoryCase{"CdataReferences", hardening::kEveryRuleStyle,
                   hardening::cdataReferenceDocument(), Delivery::kWhole},
        MemoryCase{"ExternalEntities", hardening::kEveryRuleStyle,
                   hardening::kExternalEntityDocument, Delivery::kWhole},
        MemoryCase{"StyleLoadOnly", hardening::kEveryRuleStyle, "", Delivery::kNone},
        MemoryCase{"SingleByteEncoding", hardening::kEveryRuleStyle, kKoi8rDocument,
                   Delivery::kWhole, true},
        MemoryCase{"MultiByteEncoding", hardening::kEveryRuleStyle, kEucJpDocument,
                   Delivery::kChunks7, true},
        MemoryCase{"PatternRules", kPatternStyle, kPatternDocument, Delivery::kWhole},
        MemoryCase{"PatternRulesInChunks", kPatternStyle, kPatternDocument, Delivery::kChunks7}),
    [](const testing::TestParamInfo<MemoryCase>& param) { return std::string(param.param.name); });

}  // namespace
