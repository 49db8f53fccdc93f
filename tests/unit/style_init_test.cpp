// TstrInit on a hand-made host stream object: the document in progress is
// ended first, and a failure to obtain stylePath keeps the loaded rules.
#include <expat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "filter/entries.h"
#include "core/zone_stack.h"
#include "style/rules.h"
#include "sysenv/os.h"

namespace {

namespace fs = std::filesystem;

class StyleInitEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/style_init_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(xmlCbsCreate(&context_), kStatusOk);
    // TstrInit finds the context in two steps, from the private word to stream_ and from stream_
    // to context_. MissingContext breaks each step in turn.
    stream_.context = context_;
    words_[TSTR_STREAM_PRIVATE] = reinterpret_cast<TstrWord>(&stream_);
  }
  void TearDown() override {
    // A test that stops at a failed assertion may leave the fault armed, so it is switched off
    // before anything else.
    osFaultHeap(0);
    xmlCbsFree(context_);
    fs::remove_all(dir_);
  }

  // A style directory whose rules open the element t as a zone named `zone`.
  std::string styleDir(const std::string& name, const std::string& zone) {
    const fs::path path = dir_ / name;
    fs::create_directories(path);
    // For zone "A" the file reads <s><zone xmltag="t" zonename="A"/></s>. The temporary stream
    // closes it at the end of the statement.
    std::ofstream(path / "style.xml") << R"(<s><zone xmltag="t" zonename=")" << zone << "\"/></s>";
    return path.string();
  }
  int16_t init(const std::string& path) {
    // record_ keeps this pointer after the call, when the caller's string may be gone. A later
    // call that passes record_ has to set the path again first.
    record_[TSTR_INIT_STYLE_PATH] = reinterpret_cast<TstrWord>(path.c_str());
    return TstrInit(words_, record_);
  }
  // The zone name that the loaded rules give t, or "-" without one.
  std::string zoneOfT() {
    StyleRule* rule = nullptr;
    // Every status other than kStatusOk counts as no rule for t.
    if (ruleFind(context_, rulesOf(context_, &StyleRules::zoneRules), "t", &rule) != kStatusOk) {
      return "-";
    }
    return rule->mappedName;
  }

  fs::path dir_;
  xmlCbs* context_ = nullptr;
  FilterStream stream_{};
  TstrWord words_[TSTR_STREAM_WORDS] = {};
  TstrWord record_[TSTR_INIT_WORDS] = {};
};

TEST_F(StyleInitEntry, DocumentInProgressEndsFirst) {
  // A zone on the stack and a parser in the context stand for a document that has not ended.
  ASSERT_EQ(zonePush(context_, &context_->zoneStack, "doc"), kStatusOk);
  xmlCbsTakeParser(context_, XML_ParserCreate(nullptr), XML_ParserFree);
  ASSERT_NE(context_->parser, nullptr);
  // With a null record there is no style to load, so what changes here is the ending of the
  // document alone.
  EXPECT_EQ(TstrInit(words_, nullptr), kStatusOk);
  EXPECT_EQ(context_->parser, nullptr);
  EXPECT_EQ(context_->zoneStack, nullptr);

  // The same state is set up again, now with a style to load, because styleLoad refuses a context
  // that still has a parser.
  ASSERT_EQ(zonePush(context_, &context_->zoneStack, "doc"), kStatusOk);
  xmlCbsTakeParser(context_, XML_ParserCreate(nullptr), XML_ParserFree);
  EXPECT_EQ(init(styleDir("a", "A")), kStatusOk) << "the loader finds no parser in its way";
  EXPECT_EQ(zoneOfT(), "A");
  EXPECT_EQ(context_->parser, nullptr);
}

// The words of the init record are kept in the stream's record whatever the
// path does.
TEST_F(StyleInitEntry, InitWordsKept) {
  const std::string styles = styleDir("a", "A");
  const auto initWith = [this](const char* path, TstrWord mode, TstrWord word2, TstrWord word3) {
    record_[TSTR_INIT_STYLE_PATH] = reinterpret_cast<TstrWord>(path);
    record_[TSTR_INIT_OPEN_MODE] = mode;
    record_[TSTR_INIT_WORD2] = word2;
    record_[TSTR_INIT_WORD3] = word3;
    return TstrInit(words_, record_);
  };
  // 0x8000 would turn negative in a signed 16-bit field, so the next check also shows that the
  // mode is not narrowed to one.
  EXPECT_EQ(initWith(styles.c_str(), 0x8000, 11, 22), kStatusOk);
  EXPECT_EQ(stream_.openMode, 0x8000);
  EXPECT_EQ(stream_.initWord2, 11);
  EXPECT_EQ(stream_.initWord3, 22);
  EXPECT_EQ(TstrInit(words_, nullptr), kStatusOk);
  EXPECT_EQ(stream_.openMode, 0x8000) << "a null record changes nothing";
  EXPECT_EQ(initWith("", 1, 2, 3), kStatusOk);
  EXPECT_EQ(stream_.openMode, 1) << "copied also when no path is given";
  EXPECT_EQ(stream_.initWord2, 2);
  EXPECT_EQ(stream_.initWord3, 3);
  // 2001 bytes are more than the path limit allows.
  const std::string tooLong = "/" + std::string(2000, 'p');
  EXPECT_EQ(initWith(tooLong.c_str(), 4, 5, 6), kStatusBadArg);
  EXPECT_EQ(stream_.openMode, 4) << "copied before the path is looked at";
  EXPECT_EQ(zoneOfT(), "A") << "the refused path keeps the rules";
}

TEST_F(StyleInitEntry, NoMemoryForStylePathKeepsRules) {
  const std::string first = styleDir("a", "A");
  ASSERT_EQ(init(first), kStatusOk);
  const int32_t count = context_->allocCount;
  osFaultHeap(1);
  // The directory is made while the fault is armed, and the failure is expected inside TstrInit,
  // at its first counted allocation.
  EXPECT_EQ(init(styleDir("b", "B")), kStatusNoMemory);
  osFaultHeap(0);
  EXPECT_EQ(context_->stylePath, nullptr);
  EXPECT_EQ(zoneOfT(), "A");
  // One block less than before: the old path is gone and no new one took its place, while the
  // rules still hold their blocks.
  EXPECT_EQ(context_->allocCount, count - 1) << "the old stylePath was released";
  EXPECT_EQ(init(first), kStatusOk) << "without stylePath the directory is read again";
  EXPECT_EQ(zoneOfT(), "A");
  EXPECT_STREQ(context_->stylePath, first.c_str());
}

TEST_F(StyleInitEntry, LoaderFailureReleasesStylePath) {
  const std::string styles = styleDir("a", "A");
  ASSERT_EQ(init(styles), kStatusOk);
  std::ofstream(fs::path(styles) / "style.xml", std::ios::trunc) << "<s>";
  // The added slash makes the text differ from the path kept by the first call but names the same
  // directory, so the file with the unclosed element is read. Unlike a failure to obtain
  // stylePath, a failed load also drops the earlier rules.
  ASSERT_EQ(init(styles + "/"), kStatusBadArg);
  EXPECT_EQ(context_->stylePath, nullptr);
  EXPECT_EQ(context_->styleRules, nullptr);
}

TEST_F(StyleInitEntry, MissingContext) {
  stream_.context = nullptr;
  EXPECT_EQ(init(styleDir("a", "A")), kStatusBadArg);
  // The context is put back so that the second call fails on the private word alone. TearDown
  // frees through context_, so neither change leaks it.
  stream_.context = context_;
  words_[TSTR_STREAM_PRIVATE] = 0;
  EXPECT_EQ(init(styleDir("a", "A")), kStatusBadArg);
  EXPECT_EQ(context_->styleRules, nullptr);
}

}  // namespace
