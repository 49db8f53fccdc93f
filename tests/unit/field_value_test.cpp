// Pending field values at their largest length: a value whose next piece
// would pass the 32-bit length stops growing, with one warning per field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/convert.h"
#include "core/core.h"

namespace {

std::vector<std::string> warnings;

int recordWarning(void* /*arg*/, int32_t level, const char* message) {
  EXPECT_EQ(level, kLevelError);
  warnings.emplace_back(message);
  return 0;
}

TEST(FieldValueLimit, ValueAtItsLargestLengthStopsGrowingWithOneWarning) {
  xmlCbs* context = nullptr;
  ASSERT_EQ(xmlCbsCreate(&context), kStatusOk);
  int arg = 0;
  FilterDriver driver{&recordWarning, &arg};
  context->driver = &driver;
  warnings.clear();
  ASSERT_EQ(zonePush(context, &context->zoneStack, "f"), kStatusOk);
  context->zoneStack->textCount = 1;
  ASSERT_EQ(fieldValueAppend(context, "f", "abc", 3), kStatusOk);
  FieldValue* entry = fieldFind(context, "f");
  ASSERT_NE(entry, nullptr);

  // As if the value held all but two bytes of the largest length: neither a
  // new occurrence nor a piece of this one fits, and nothing wraps.
  const size_t held = entry->value.length;
  entry->value.length = kFieldValueLimit - 2;
  for (uint64_t count : {1u, 2u, 2u}) {
    context->zoneStack->textCount = count;
    EXPECT_EQ(fieldValueAppend(context, "F", "xyz", 3), kStatusOk) << count;
  }
  EXPECT_EQ(entry->value.length, kFieldValueLimit - 2);
  EXPECT_TRUE(entry->full);
  entry->value.length = held;
  EXPECT_STREQ(entry->value.data, "abc");
  EXPECT_EQ(warnings,
            std::vector<std::string>{"flt_xml fieldValueAppend() - field f has reached its "
                                     "largest length; further text is not added."});
  // Other fields still grow.
  EXPECT_EQ(fieldValueAppend(context, "g", "x", 1), kStatusOk);
  EXPECT_NE(fieldFind(context, "g"), nullptr);
  xmlCbsFree(context);
}

// A piece with the rule slot of the last piece goes to that piece's field;
// pieces without one, or after the fields went out, are found by name.
TEST(FieldValueKey, PieceWithTheLastKeyJoinsThatFieldUntilTheFieldsGo) {
  xmlCbs* context = nullptr;
  ASSERT_EQ(xmlCbsCreate(&context), kStatusOk);
  ASSERT_EQ(zonePush(context, &context->zoneStack, "f"), kStatusOk);
  const int slotF = 0;
  const int slotG = 0;
  context->zoneStack->textCount = 1;
  ASSERT_EQ(fieldValueAppend(context, "f", "a", 1, &slotF), kStatusOk);
  ASSERT_EQ(fieldValueAppend(context, "g", "b", 1, &slotG), kStatusOk);
  ASSERT_EQ(fieldValueAppend(context, "F", "c", 1, &slotF), kStatusOk);
  ASSERT_EQ(fieldValueAppend(context, "F", "d", 1, &slotF), kStatusOk);
  ASSERT_EQ(fieldValueAppend(context, "g", "e", 1), kStatusOk);
  ASSERT_NE(fieldFind(context, "f"), nullptr);
  ASSERT_NE(fieldFind(context, "g"), nullptr);
  EXPECT_STREQ(fieldFind(context, "f")->value.data, "a<>c<>d");
  EXPECT_STREQ(fieldFind(context, "g")->value.data, "b<>e");

  ASSERT_EQ(fieldValueAppend(context, "g", "h", 1, &slotG), kStatusOk);
  ASSERT_EQ(fieldListFree(context, &context->fieldList), kStatusOk);
  ASSERT_EQ(fieldValueAppend(context, "g", "i", 1, &slotG), kStatusOk);
  ASSERT_NE(fieldFind(context, "g"), nullptr);
  EXPECT_STREQ(fieldFind(context, "g")->value.data, "i");
  EXPECT_EQ(fieldFind(context, "f"), nullptr);
  xmlCbsFree(context);
}

}  // namespace
