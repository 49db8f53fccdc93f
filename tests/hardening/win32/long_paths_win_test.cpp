// Long paths on Windows: a style directory and a document file deep in a
// tree, whose paths are longer than MAX_PATH (260 bytes), work as they do on
// Linux: the rules load, the document converts.
#include <windows.h>

#include <string>

#include "hardening/support/harness.h"
#include "support/win32/long_tree.h"

namespace {

constexpr char kStyle[] =
    "<style.xml><zone xmltag=\"title\" zonename=\"T\"/><field xmltag=\"title\"/></style.xml>";
constexpr char kDocument[] = "<d><title>deep text</title></d>";

TEST(LongPathsWin, AStyleDirectoryAndADocumentDeepInATree) {
  hardening::InTempDir cwd;
  winetest::LongTree tree(cwd.dir().path().string(), 300);
  ASSERT_FALSE(tree.deepest().empty());
  const std::string styleFile = tree.write("style.xml", kStyle);
  const std::string document = tree.write("doc.xml", kDocument);
  ASSERT_GT(styleFile.size(), size_t{MAX_PATH});

  tstrhost::Driver driver(hardening::linkedModule());
  tstrhost::Stream stream(hardening::linkedModule(), driver);
  ASSERT_EQ(stream.newStatus(), 1);
  ASSERT_EQ(stream.init(tree.deepest().c_str()), 0);
  stream.script(tstrhost::deliverFile(document));
  EXPECT_EQ(stream.service(), 0);
  const std::string tokens = tstrhost::renderTokens(stream.tokens());
  EXPECT_NE(tokens.find("text \"deep text\""), std::string::npos) << "the document: " << tokens;
  EXPECT_NE(tokens.find("zone+ T"), std::string::npos) << "the rules: " << tokens;
  EXPECT_NE(tokens.find("field title=\"deep text\""), std::string::npos) << tokens;
}

}  // namespace
