// The debug log mirror: tags indented by depth, text escaped, written into a
// real log file in a scratch directory.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "core/messages.h"
#include "core/core.h"
#include "sysenv/os.h"

namespace {

// Runs the debug log writers against a real file and compares the bytes they leave there. The
// tests that need a log go through mirrored(): it creates the file, opens it on a new context,
// runs the given writer, frees the context and reads the file back without its opening and closing
// lines. The log is named by a relative path, so SetUp moves the whole process into a scratch
// directory and TearDown moves it back. The tests set zoneDepth by hand, since no zones are
// pushed, and the indentation follows from it.
class LogMirror : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(home_, sizeof home_), nullptr);
    // mkdtemp writes the chosen name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char scratch[] = "/tmp/log_mirror.XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    scratch_ = scratch;
    ASSERT_EQ(chdir(scratch_.c_str()), 0);
  }

  void TearDown() override {
    // rmdir removes an empty directory, so the log goes first. The result is ignored because
    // WritesNothingWithoutALog leaves no file to remove.
    std::remove((scratch_ + "/" + msg::kLogFileName).c_str());
    EXPECT_EQ(chdir(home_), 0);
    rmdir(scratch_.c_str());
  }

  /// Names of the files in the scratch directory.
  std::vector<std::string> scratchFiles() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(scratch_.c_str())) {
      while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // readdir also lists these two entries, even in an empty directory; without them an empty
        // result means that no file was created.
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(dir);
    }
    return names;
  }

  /// What `write` puts in the log, between its opening and closing lines.
  std::string mirrored(int32_t zoneDepth, const std::function<void(xmlCbs*)>& write) {
    // logOpen returns false when the file does not exist, so it is created here. The x must be
    // gone afterwards, as the log is expected to begin with kLogStarts.
    std::ofstream(msg::kLogFileName).put('x');
    xmlCbs* context = nullptr;
    EXPECT_EQ(xmlCbsCreate(&context), kStatusOk);
    if (context == nullptr) return {};
    EXPECT_TRUE(logOpen(context));
    context->zoneDepth = zoneDepth;
    // Counting starts after the context and the log are set up, so the sum holds just what write
    // allocates.
    osHeapAllocationsReset();
    write(context);
    EXPECT_EQ(osHeapAllocations(), 0u) << "the writers allocate nothing";
    context->zoneDepth = 0;  // no zones were pushed; keeps the clean-up line out
    // The closing line is in the file once the context is freed, so the file is read after this
    // call.
    xmlCbsFree(context);

    std::ifstream in(msg::kLogFileName, std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(log.starts_with(msg::kLogStarts)) << log;
    EXPECT_TRUE(log.ends_with(msg::kLogEnds)) << log;
    // With a log shorter than both lines the unsigned subtraction below would wrap; the whole text
    // is returned instead, so the failed comparison shows it.
    if (log.size() < msg::kLogStarts.size() + msg::kLogEnds.size()) return log;
    return log.substr(msg::kLogStarts.size(),
                      log.size() - msg::kLogStarts.size() - msg::kLogEnds.size());
  }

  char home_[PATH_MAX] = {};
  std::string scratch_;
};

// One element at one depth. The indent is two spaces for each level below the first: none at depth
// 1, two at depth 2, four at depth 3.
struct TagCase {
  int32_t depth;
  std::string name;
  std::vector<const char*> attributes;  // name, value, ..., ended by null
  std::string start;
  std::string end;
};

TEST_F(LogMirror, WritesTagsIndentedByDepth) {
  // Attribute values are expected as they stand, with &, <, quotes and tabs unescaped, unlike the
  // text in EscapesText.
  const std::vector<TagCase> cases = {
      {1, "doc", {nullptr}, "\n<doc>", "\n</doc>"},
      {2, "title", {nullptr}, "\n  <title>", "\n  </title>"},
      {3, "item", {nullptr}, "\n    <item>", "\n    </item>"},
      {1, "a", {"href", "x&y<z>", nullptr}, "\n<a href=\"x&y<z>\">", "\n</a>"},
      {3,
       "p",
       {"id", "1", "class", "it's \"q\"\t", nullptr},
       "\n    <p id=\"1\" class=\"it's \"q\"\t\">",
       "\n    </p>"},
      {2, "e", {"empty", "", nullptr}, "\n  <e empty=\"\">", "\n  </e>"},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(mirrored(c.depth,
                       [&](xmlCbs* context) {
                         logStartTag(context, c.name.c_str(),
                                     const_cast<const char**>(c.attributes.data()));
                       }),
              c.start);
    EXPECT_EQ(mirrored(c.depth, [&](xmlCbs* context) { logEndTag(context, c.name.c_str()); }),
              c.end);
  }
}

// Strings with a length rather than C strings, so that a case can hold a NUL byte.
struct TextCase {
  std::string text;
  std::string written;
};

TEST_F(LogMirror, EscapesText) {
  // Apostrophes and bytes above 0x7F pass unchanged. An entity in the input is not recognised: the
  // & of &eacute; is escaped again.
  const std::vector<TextCase> cases = {
      {"plain", "plain"},
      {"A & B", "A &amp; B"},
      {"\t\n\r\"&<>", "&#9;&#10;&#13;&quot;&amp;&lt;&gt;"},
      {"it's \xC3\xA9", "it's \xC3\xA9"},
      {"caf&eacute;", "caf&amp;eacute;"},
      {"<<x>>", "&lt;&lt;x&gt;&gt;"},
      {std::string("a\0b\xFF", 4), std::string("a\0b\xFF", 4)},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(mirrored(2,
                       [&](xmlCbs* context) {
                         logText(context, c.text.data(), static_cast<int32_t>(c.text.size()));
                       }),
              c.written);
  }
}

TEST_F(LogMirror, MirrorsADocument) {
  const char* noAttributes[] = {nullptr};
  // Depth starts at 0 and the writer sets it before each tag, as a parser's handlers would while
  // elements open and close.
  std::string log = mirrored(0, [&](xmlCbs* context) {
    context->zoneDepth = 1;
    logStartTag(context, "doc", noAttributes);
    context->zoneDepth = 2;
    logStartTag(context, "title", noAttributes);
    logText(context, "A ", 2);
    logText(context, "&", 1);
    logText(context, " B", 2);
    logEndTag(context, "title");
    context->zoneDepth = 1;
    logEndTag(context, "doc");
  });
  // The three text pieces join without a break and follow the start tag directly, while an end tag
  // begins a new line even after text.
  EXPECT_EQ(log, "\n<doc>\n  <title>A &amp; B\n  </title>\n</doc>");
}

TEST_F(LogMirror, WritesNothingForEmptyOrMissingArguments) {
  const char* noAttributes[] = {nullptr};
  EXPECT_EQ(mirrored(1,
                     [&](xmlCbs* context) {
                       logText(context, "abc", 0);
                       logText(context, "abc", -1);
                       logText(context, "abc", INT32_MIN);
                       logText(context, nullptr, 3);
                       logStartTag(context, nullptr, noAttributes);
                       logStartTag(context, "x", nullptr);
                       logEndTag(context, nullptr);
                       logStartTag(nullptr, "x", noAttributes);
                       logEndTag(nullptr, "x");
                       logText(nullptr, "x", 1);
                     }),
            "");
  // The length decides, not the NUL: two of the three characters are written.
  EXPECT_EQ(mirrored(1, [&](xmlCbs* context) { logText(context, "abc", 2); }), "ab");
}

TEST_F(LogMirror, WritesNothingWithoutALog) {
  xmlCbs* context = nullptr;
  ASSERT_EQ(xmlCbsCreate(&context), kStatusOk);
  // No file was created in the scratch directory, so there is no log to open; the last check
  // proves that neither this call nor the writers create one.
  ASSERT_FALSE(logOpen(context));
  const char* attributes[] = {"a", "1", nullptr};
  context->zoneDepth = 2;
  osHeapAllocationsReset();
  logStartTag(context, "doc", attributes);
  logText(context, "text & more", 11);
  logEndTag(context, "doc");
  EXPECT_EQ(osHeapAllocations(), 0u);
  context->zoneDepth = 0;
  xmlCbsFree(context);
  EXPECT_TRUE(scratchFiles().empty());
}

}  // namespace
