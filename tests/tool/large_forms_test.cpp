// The forms that hold part of a document until it ends (--json-docs holds its
// zones and text until the status and fields are known, --outline the lines
// under a zone until the zone's own text is) say the same of a document too
// large for their memory buffers, whose bytes wait in temporary files, as the
// listing of the same document does.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "module/support/conversion.h"
#include "support/tool_run.h"

namespace {

using tooltest::linesOf;
using tooltest::runTool;

// About 3 MiB with no white space between elements, so that no zone's text is
// known before it ends; a multi-byte character falls on many piece borders.
std::string largeDocument() {
  std::string doc = "<root>outside ";
  for (int i = 0; i < 12000; ++i) {
    doc += "<sec n=\"" + std::to_string(i) + "\"><h>Head \xc3\xa9 " + std::to_string(i) +
           "</h><div><p>alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu "
           "nu xi omicron pi rho sigma tau upsilon phi chi psi omega caf\xc3\xa9</p></div>"
           "</sec>";
  }
  return doc + " tail</root>";
}

// The zone names of the listing, in the order their zones begin.
std::vector<std::string> zonesOfListing(const std::string& listing) {
  std::vector<std::string> names;
  for (const std::string& line : linesOf(listing)) {
    if (line.rfind("zone+ ", 0) == 0) names.push_back(line.substr(6));
  }
  return names;
}

void collectZones(const nlohmann::json& zones, std::vector<std::string>* names) {
  for (const nlohmann::json& zone : zones) {
    names->push_back(zone.at("name").get<std::string>());
    collectZones(zone.at("zones"), names);
  }
}

TEST(LargeFormsTest, JsonDocumentHoldsEveryZoneAndTheWholeText) {
  convtest::TempDir dir;
  const std::string path = dir.write("large.xml", largeDocument()).string();
  const tooltest::ToolResult listing = runTool({path});
  const tooltest::ToolResult text = runTool({"--text", path});
  const tooltest::ToolResult docs = runTool({"--json-docs", path});
  ASSERT_EQ(docs.exitCode, 0) << docs.err;
  const std::vector<std::string> lines = linesOf(docs.out);
  ASSERT_EQ(lines.size(), 1u);
  const nlohmann::json object = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(object.at("status"), "converted");
  EXPECT_FALSE(object.contains("text_latin1"));
  // --text ends each document with a line feed.
  EXPECT_EQ(object.at("text").get<std::string>() + "\n", text.out);
  std::vector<std::string> names;
  collectZones(object.at("zones"), &names);
  EXPECT_EQ(names, zonesOfListing(listing.out));
  EXPECT_EQ(object.at("zones").at(0).at("zones").at(11999).at("attrs").at("n"), "11999");
}

TEST(LargeFormsTest, OutlineHasALinePerZoneInOrder) {
  convtest::TempDir dir;
  const std::string path = dir.write("large.xml", largeDocument()).string();
  const tooltest::ToolResult listing = runTool({path});
  const tooltest::ToolResult outline = runTool({"--outline", path});
  ASSERT_EQ(outline.exitCode, 0) << outline.err;
  std::vector<std::string> lines = linesOf(outline.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "root  \"outside tail\"");
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    const std::size_t start = line.find_first_not_of(' ');
    names.push_back(line.substr(start, line.find_first_of(" ", start) - start));
  }
  EXPECT_EQ(names, zonesOfListing(listing.out));
  EXPECT_EQ(lines[1], "  sec [n=\"0\"]");
  EXPECT_EQ(lines[2], "    h  \"Head \xc3\xa9 0\"");
}

}  // namespace
