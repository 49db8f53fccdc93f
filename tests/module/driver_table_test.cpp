// The module's face to the host, seen through the loaded module: the driver
// table, DriverNew's option list, DriverFree, TstrNew/TstrFree on the host
// stream object and TstrCapabilities.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tstr_host.h"

namespace tstrhost {
namespace {

// Loads the module anew for each test and drives it through the functions found in its table. The
// DriverNew tests turn small option descriptions into the flat pointer list that the call reads,
// then check the status together with the handle stored. The stream tests put a stream on a
// driver, feed it a scripted document and look at what reached the callbacks or the words of the
// host's object. Callback logs are globals, so a test that reads them clears them first, and a
// stream has to go before the driver it was made on is freed.
class DriverTable : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, which is why the tests use module_
  // without a null check.
  void SetUp() override {
    std::string error;
    module_ = FilterModule::load(FLT_XML_MODULE, &error);
    ASSERT_NE(module_, nullptr) << error;
  }

  const DriverEntries& entries() const { return module_->entries(); }

  // Owned by the fixture, so it outlives the Driver and Stream objects that are locals of a test
  // body and were built from it.
  std::unique_ptr<FilterModule> module_;
};

// A table word holds an address as an integer, and this turns it back into a string pointer. A
// zero word becomes a null pointer, which EXPECT_STREQ reports as a mismatch instead of reading
// through it.
const char* textAt(const TstrWord* table, std::size_t word) {
  return reinterpret_cast<const char*>(table[word]);
}

TEST_F(DriverTable, HeaderWordsAndPairOrder) {
  const TstrWord* table = module_->table();
  EXPECT_STREQ(textAt(table, TSTR_TABLE_KIND), "TstrIOFilter");
  EXPECT_STREQ(textAt(table, TSTR_TABLE_THREADING), "Multithreading");
  EXPECT_EQ(table[TSTR_TABLE_VERSION], TSTR_TABLE_VERSION_VALUE);

  // The position in this list fixes where a pair stands: entry i has its name at word 3 + 2i and
  // its function at word 4 + 2i. TstrService is entry 4, so its function is word 12, and
  // TstrCapabilities is entry 7, so its function is word 18.
  const std::vector<std::string> order = {"DriverNew", "DriverFree",      "TstrNew",
                                          "TstrInit",  "TstrService",     "TstrTokenFree",
                                          "TstrFree",  "TstrCapabilities"};
  EXPECT_EQ(module_->entryNames(), order);
  for (std::size_t pair = 0; pair < order.size(); ++pair) {
    EXPECT_NE(table[TSTR_TABLE_FIRST_ENTRY + 2 * pair + 1], 0) << order[pair];
  }
  // The word after the last pair is a null name, which is how a reader of the table knows where to
  // stop.
  EXPECT_EQ(table[TSTR_TABLE_WORDS - 1], 0);

  // The functions found by name are the ones in the pairs.
  EXPECT_EQ(reinterpret_cast<TstrWord>(entries().driverNew), table[4]);
  EXPECT_EQ(reinterpret_cast<TstrWord>(entries().tstrService), table[12]);
  EXPECT_EQ(reinterpret_cast<TstrWord>(entries().tstrCapabilities), table[18]);
}

TEST_F(DriverTable, SameTableOnEveryCall) {
  for (int call = 0; call < 3; ++call) {
    // Set back to null in each round, so a call that returned OK without storing the table would
    // be noticed.
    const void* table = nullptr;
    EXPECT_EQ(module_->tableFunction()(&table), TSTR_STATUS_OK);
    EXPECT_EQ(table, module_->table());
  }
}

// ---------------------------------------------------------------- DriverNew

// Two distinguishable error callbacks, each noting itself in its argument.
struct CallbackLog {
  std::vector<std::string> calls;  // "A" or "B", then the message
};

// The argument must point to a CallbackLog and the message must not be null, since it is appended
// to a std::string. The letter in front tells which function ran, while the log it lands in tells
// which argument was passed, so the two can be checked apart.
int callbackA(void* arg, int32_t, const char* message) {
  static_cast<CallbackLog*>(arg)->calls.push_back(std::string("A ") + message);
  return 0;
}

int callbackB(void* arg, int32_t, const char* message) {
  static_cast<CallbackLog*>(arg)->calls.push_back(std::string("B ") + message);
  return 0;
}

// The address of this log serves both as an ERRARG value and as a non-null start value for driver
// handles. Its contents last from one test to the next within the process.
CallbackLog gArgA;
CallbackLog gArgB;

enum class Value { kFuncA, kFuncB, kArgA, kArgB, kNull, kText };

// The option list has one element type, so function and object addresses are cast to const char*
// to fit beside the text values. The kText value is itself the string "ERRFUNC": a reader that
// stepped through the list one element at a time would take it for a key.
const char* optionValue(Value value) {
  switch (value) {
    case Value::kFuncA:
      return reinterpret_cast<const char*>(&callbackA);
    case Value::kFuncB:
      return reinterpret_cast<const char*>(&callbackB);
    case Value::kArgA:
      return reinterpret_cast<const char*>(&gArgA);
    case Value::kArgB:
      return reinterpret_cast<const char*>(&gArgB);
    case Value::kNull:
      return nullptr;
    case Value::kText:
      return "ERRFUNC";
  }
  return nullptr;
}

struct Option {
  const char* key;
  Value value;
};

// The option list: key/value pairs, then a null key.
std::vector<const char*> optionList(const std::vector<Option>& options) {
  // The list borrows its pointers, so the keys have to outlive it; the callers here pass string
  // literals.
  std::vector<const char*> list;
  for (const Option& option : options) {
    list.push_back(option.key);
    list.push_back(optionValue(option.value));
  }
  // The null key gets a null value as well, so a reader that fetches key and value together stays
  // inside the array. Two options give 2 * 2 + 2 = 6 elements.
  list.push_back(nullptr);
  list.push_back(nullptr);
  return list;
}

TEST_F(DriverTable, DriverNewReadsErrFuncAndErrArg) {
  struct Case {
    const char* what;
    std::vector<Option> options;
    int16_t status;
  };
  const std::vector<Case> cases = {
      {"empty list", {}, TSTR_STATUS_BAD_ARG},
      {"ERRARG without ERRFUNC", {{"ERRARG", Value::kArgA}}, TSTR_STATUS_BAD_ARG},
      {"ERRFUNC alone", {{"ERRFUNC", Value::kFuncA}}, TSTR_STATUS_OK},
      {"ERRFUNC and ERRARG",
       {{"ERRFUNC", Value::kFuncA}, {"ERRARG", Value::kArgA}},
       TSTR_STATUS_OK},
      {"ERRARG before ERRFUNC",
       {{"ERRARG", Value::kArgA}, {"ERRFUNC", Value::kFuncA}},
       TSTR_STATUS_OK},
      {"ERRFUNC with null value", {{"ERRFUNC", Value::kNull}}, TSTR_STATUS_BAD_ARG},
      {"key that begins with ERRFUNC", {{"ERRFUNCX", Value::kFuncA}}, TSTR_STATUS_BAD_ARG},
      {"key that is a prefix of ERRFUNC", {{"ERRFUN", Value::kFuncA}}, TSTR_STATUS_BAD_ARG},
      {"lower case", {{"errfunc", Value::kFuncA}}, TSTR_STATUS_BAD_ARG},
      {"mixed case", {{"ErrFunc", Value::kFuncA}}, TSTR_STATUS_BAD_ARG},
      {"other keys are skipped",
       {{"STYLE", Value::kText}, {"ERRFUNC", Value::kFuncA}, {"X", Value::kNull}},
       TSTR_STATUS_OK},
      {"a value is never read as a key",
       {{"OTHER", Value::kText}, {"MORE", Value::kFuncA}},
       TSTR_STATUS_BAD_ARG},
      {"last ERRFUNC wins: null",
       {{"ERRFUNC", Value::kFuncA}, {"ERRFUNC", Value::kNull}},
       TSTR_STATUS_BAD_ARG},
      {"last ERRFUNC wins: set",
       {{"ERRFUNC", Value::kNull}, {"ERRFUNC", Value::kFuncA}},
       TSTR_STATUS_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Kept in a named variable because data() is handed to the module, and the array must live
    // through the call.
    const std::vector<const char*> list = optionList(c.options);
    void* driver = &gArgA;  // must be overwritten, with null on failure
    EXPECT_EQ(entries().driverNew(&driver, nullptr, nullptr, list.data()), c.status);
    if (c.status == TSTR_STATUS_OK) {
      ASSERT_NE(driver, nullptr);
      EXPECT_NE(driver, &gArgA);
      // Freed within the round, so no driver from one case is left behind when the next begins.
      EXPECT_EQ(entries().driverFree(driver), TSTR_STATUS_OK);
    } else {
      EXPECT_EQ(driver, nullptr);
    }
  }
}

TEST_F(DriverTable, DriverNewRefusesMissingPointers) {
  const std::vector<const char*> list = optionList({{"ERRFUNC", Value::kFuncA}});
  void* driver = &gArgA;
  // The handle is set to null even though the option list itself is missing, so a caller can test
  // the handle alone after a refusal.
  EXPECT_EQ(entries().driverNew(&driver, nullptr, nullptr, nullptr), TSTR_STATUS_BAD_ARG);
  EXPECT_EQ(driver, nullptr);
  // The option list is a good one here, which leaves the missing handle pointer as the reason for
  // the refusal.
  EXPECT_EQ(entries().driverNew(nullptr, nullptr, nullptr, list.data()), TSTR_STATUS_BAD_ARG);
}

TEST_F(DriverTable, DriverFreeOfNullIsRefused) {
  EXPECT_EQ(entries().driverFree(nullptr), TSTR_STATUS_BAD_ARG);
}

// A key given twice keeps its last value: the error of a broken document goes
// to the second callback with the second argument.
TEST_F(DriverTable, LastErrFuncAndErrArgReceiveErrors) {
  const std::vector<const char*> list = optionList({{"ERRFUNC", Value::kFuncA},
                                                    {"ERRARG", Value::kArgA},
                                                    {"ERRFUNC", Value::kFuncB},
                                                    {"ERRARG", Value::kArgB}});
  void* driver = nullptr;
  ASSERT_EQ(entries().driverNew(&driver, nullptr, nullptr, list.data()), TSTR_STATUS_OK);
  // Emptied after DriverNew, so what is found later comes from the stream's work.
  gArgA.calls.clear();
  gArgB.calls.clear();
  {
    // The inner scope destroys the stream before the driver is freed below.
    Stream stream(*module_, driver);
    ASSERT_EQ(stream.newStatus(), TSTR_STATUS_NEW_OK);
    ASSERT_EQ(stream.init(""), TSTR_STATUS_OK);
    // The element a is still open when the end tag of doc arrives, so the document is not well
    // formed.
    stream.script(deliverWhole("<doc><a></doc>"));
    EXPECT_NE(stream.service(), TSTR_STATUS_OK);
    // Even when the service fails, the tokens pulled from upstream must have been handed back.
    EXPECT_EQ(stream.ledgerProblems(), "");
  }
  EXPECT_TRUE(gArgA.calls.empty());
  // Fatal on an empty log, because the next line reads its first element.
  ASSERT_FALSE(gArgB.calls.empty());
  EXPECT_EQ(gArgB.calls[0].substr(0, 2), "B ");
  EXPECT_EQ(entries().driverFree(driver), TSTR_STATUS_OK);
}

// With "ERRFUNC" but a null "ERRARG" the driver is made, and errors are not
// reported at all.
TEST_F(DriverTable, NullErrArgSilencesErrors) {
  Driver driver(*module_, ErrorMode::kNullArg);
  ASSERT_EQ(driver.newStatus(), TSTR_STATUS_OK);
  ASSERT_NE(driver.handle(), nullptr);
  // The counter is not tied to this driver, so the test compares it before and after instead of
  // expecting zero.
  const std::size_t before = nullArgErrorCalls();
  {
    Stream stream(*module_, driver);
    ASSERT_EQ(stream.init(""), TSTR_STATUS_OK);
    stream.script(deliverWhole("<doc><a></doc>"));
    // Silence concerns the reports alone: the broken document still makes the service fail.
    EXPECT_NE(stream.service(), TSTR_STATUS_OK);
  }
  EXPECT_EQ(nullArgErrorCalls(), before);
  EXPECT_TRUE(driver.errors().empty());
}

TEST_F(DriverTable, DriverWithoutErrFuncIsRefused) {
  Driver driver(*module_, ErrorMode::kNoErrFunc, {{"STYLE", "x"}});
  EXPECT_EQ(driver.newStatus(), TSTR_STATUS_BAD_ARG);
  EXPECT_EQ(driver.handle(), nullptr);
}

// ---------------------------------------------------------------- streams

TEST_F(DriverTable, TstrNewSetsPrivateAndTstrFreeClearsIt) {
  Driver driver(*module_);
  ASSERT_EQ(driver.newStatus(), TSTR_STATUS_OK);
  // Declared after the driver, so it is destroyed first.
  Stream stream(*module_, driver);
  EXPECT_EQ(stream.newStatus(), TSTR_STATUS_NEW_OK);
  TstrWord* object = stream.object();
  EXPECT_NE(object[TSTR_STREAM_PRIVATE], 0);
  // The filter touches no other word of the host's object.
  EXPECT_EQ(object[0], 0);
  EXPECT_EQ(object[1], 0);
  EXPECT_EQ(object[2], 0);
  EXPECT_EQ(object[6], 0);
  EXPECT_EQ(object[TSTR_STREAM_SELF], stream.self());
  EXPECT_EQ(object[TSTR_STREAM_DRIVER], reinterpret_cast<TstrWord>(driver.handle()));

  // Called directly through the table while the host's object is still alive, so the private word
  // can be read afterwards.
  entries().tstrFree(object);
  EXPECT_EQ(object[TSTR_STREAM_PRIVATE], 0);
  entries().tstrFree(object);  // again: nothing left to release
  EXPECT_EQ(object[TSTR_STREAM_PRIVATE], 0);
  // A start value that makes a write visible: the refused call has to leave it as it was.
  TstrWord word1 = -5;
  EXPECT_EQ(stream.capabilities(&word1), TSTR_STATUS_BAD_ARG);
  EXPECT_EQ(word1, -5);
}

TEST_F(DriverTable, TstrNewRefusesNullStream) {
  EXPECT_EQ(entries().tstrNew(nullptr), TSTR_STATUS_BAD_ARG);
  entries().tstrFree(nullptr);  // harmless
}

TEST_F(DriverTable, CapabilitiesStoresSevenInWordOne) {
  Driver driver(*module_);
  Stream stream(*module_, driver);
  ASSERT_EQ(stream.newStatus(), TSTR_STATUS_NEW_OK);
  // Built by hand with the ops, self and driver words of a real stream. What sets it apart is the
  // private word, still zero because TstrNew did not run on it.
  TstrWord neverMade[TSTR_STREAM_WORDS] = {};
  neverMade[TSTR_STREAM_OPS] = stream.object()[TSTR_STREAM_OPS];
  neverMade[TSTR_STREAM_SELF] = stream.self();
  neverMade[TSTR_STREAM_DRIVER] = reinterpret_cast<TstrWord>(driver.handle());

  struct Case {
    const char* what;
    TstrWord* object;
    bool withRecord;
    int16_t status;
    TstrWord word1;  // expected in word 1 afterwards
  };
  const std::vector<Case> cases = {
      {"made stream", stream.object(), true, TSTR_STATUS_OK, TSTR_CAPS_FILTER},
      {"null record", stream.object(), false, TSTR_STATUS_BAD_ARG, -5},
      {"null stream", nullptr, true, TSTR_STATUS_BAD_ARG, -5},
      {"stream without TstrNew", neverMade, true, TSTR_STATUS_BAD_ARG, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made afresh for each case with two different values, so a write to the wrong word shows up,
    // as does a write on a refused call.
    TstrWord record[TSTR_CAPS_WORDS] = {-4, -5};
    EXPECT_EQ(entries().tstrCapabilities(c.object, c.withRecord ? record : nullptr), c.status);
    EXPECT_EQ(record[0], -4);
    EXPECT_EQ(record[TSTR_CAPS_VALUE], c.word1);
  }
  // The refused call must not have set up private data on its own.
  EXPECT_EQ(neverMade[TSTR_STREAM_PRIVATE], 0);
}

}  // namespace
}  // namespace tstrhost
