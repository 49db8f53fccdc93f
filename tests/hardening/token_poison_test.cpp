// A token read after it was handed back is reported by AddressSanitizer: the
// slot it took in its slab is poisoned at its return, while the slab still
// serves other tokens, also when it outlived its stream.
#include <gtest/gtest.h>

#include <string>

#include "core/core.h"
#include "core/poison.h"

namespace {

// A volatile read of the token's name at `at`, so that the compiler keeps it.
char readFirstByte(const TstrToken* token, size_t at = 0) {
  return static_cast<const volatile char*>(reinterpret_cast<const char*>(token->dataA))[at];
}

struct Context {
  xmlCbs* context = nullptr;
  Context() { EXPECT_EQ(xmlCbsCreate(&context), kStatusOk); }
  ~Context() { xmlCbsFree(context); }
};

TstrToken* zoneToken(xmlCbs* context, const char* name) {
  int16_t status = kStatusOk;
  TstrToken* token = tokenMakeCopy(context, TOK_ZONE, {name, std::char_traits<char>::length(name)},
                                   {}, 0, 0, &status);
  EXPECT_EQ(status, kStatusOk);
  return token;
}

TEST(TokenPoison, AReadAfterReturnIsReported) {
  if (!kPoisoning) GTEST_SKIP() << "AddressSanitizer is not in this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Context made;
  TstrToken* kept = zoneToken(made.context, "kept");
  TstrToken* returned = zoneToken(made.context, "returned");
  TstrToken* later = zoneToken(made.context, "later");
  ASSERT_TRUE(kept && returned && later);
  EXPECT_EQ(readFirstByte(returned), 'r') << "readable while it is the host's";
  EXPECT_EQ(tokenRelease(made.context, returned), kStatusOk);
  EXPECT_DEATH(readFirstByte(returned), "use-after-poison");
  EXPECT_EQ(readFirstByte(kept), 'k') << "its neighbours stay readable";
  EXPECT_EQ(readFirstByte(later), 'l');

  // A token with a slab of its own, read near its end.
  const std::string longName(4000, 'n');
  TstrToken* large = zoneToken(made.context, longName.c_str());
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(readFirstByte(large, 3990), 'n');
  EXPECT_EQ(tokenRelease(made.context, large), kStatusOk);
  EXPECT_DEATH(readFirstByte(large, 3990), "use-after-poison|heap-use-after-free");

  // An orphan: its slab went to the driver with the stream.
  FilterDriver driver{};
  made.context->driver = &driver;
  xmlCbsFree(made.context);
  made.context = nullptr;
  EXPECT_EQ(readFirstByte(kept), 'k');
  EXPECT_TRUE(orphanTake(&driver, kept));
  EXPECT_DEATH(readFirstByte(kept), "use-after-poison");
  EXPECT_EQ(readFirstByte(later), 'l');
  EXPECT_TRUE(orphanTake(&driver, later));
  EXPECT_FALSE(orphanTake(&driver, later)) << "taken back once";
  orphansFree(&driver);
}

}  // namespace
