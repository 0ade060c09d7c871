/*
 * Checks the guarded accessors for JSON arrays and objects, strings and vectors: a bad index,
 * range, key or null object must lead to an empty answer or an unchanged container, never to a
 * throw or a grown array. The JSON tests build containers from short texts and compare whole
 * values afterwards, so an unwanted side effect shows as well as a wrong result. String positions
 * are UTF-16 units, not bytes. Ranges near ULONG_MAX appear throughout because location plus
 * length can wrap around.
 */
#include "app/uikit/safe_collections.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/foundation/json.h"

namespace {

// The result is dereferenced unchecked, so the text must parse. No fragment option is passed, so
// use it for arrays and objects, not bare values.
Json::Value json(const char* text) { return *NSJSONSerialization::JSONObjectWithData(std::string(text)); }

TEST(GuardedArray, ReadsOutsideGiveNullAndNeverGrowTheArray) {
  const struct {
    const char* array;
    unsigned long index;
    const char* want;  // JSON of the answer, "null" for nil
  } cases[] = {
      {"[]", 0, "null"},        {"[7]", 0, "7"},        {"[7]", 1, "null"},
      {"[1,2,3]", 2, "3"},      {"[1,2,3]", 3, "null"}, {"[1,2,3]", ULONG_MAX, "null"},
      {"{\"a\":1}", 0, "null"},
  };
  for (const auto& c : cases) {
    Json::Value a = json(c.array);
    // jsoncpp's non-const operator[] adds elements when the index is past the end; comparing with
    // this copy catches a read that does so.
    Json::Value before = a;
    // The expected answers are bare values such as 7 or null, which need the fragment option to
    // parse.
    Json::Value want = *NSJSONSerialization::JSONObjectWithData(std::string(c.want), NSJSONReadingAllowFragments);
    EXPECT_EQ(safe::objectAtIndex(a, c.index), want) << c.array << "[" << c.index << "]";
    EXPECT_EQ(safe::objectAtIndexedSubscript(a, c.index), want);
    EXPECT_EQ(a, before);
  }
  EXPECT_TRUE(safe::objectAtIndex(Json::Value(), 0).isNull());
  EXPECT_TRUE(safe::objectAtIndex(Json::Value("text"), 0).isNull());
}

TEST(GuardedArray, InsertAndRemoveRows) {
  const struct {
    const char* op;
    // For inserts `a` is the index and `b` is unused; for removals they are location and length.
    // With location 1 and length ULONG_MAX the sum wraps to 0, so comparing the plain sum with the
    // count would let the range through.
    unsigned long a, b;
    const char* want;
  } cases[] = {
      {"insert", 3, 0, "[1,2,3,9]"},                                // index == count appends
      {"insert", 0, 0, "[9,1,2,3]"},  {"insert", 4, 0, "[1,2,3]"},  // count + 1: nothing
      {"insertNil", 1, 0, "[1,2,3]"}, {"remove", 3, 0, "[1,2,3]"},  // (count, 0) allowed, removes nothing
      {"remove", 2, 2, "[1,2,3]"},                                  // (count - 1, 2) removes nothing
      {"remove", 0, 2, "[3]"},        {"remove", 1, ULONG_MAX, "[1,2,3]"}, {"remove", ULONG_MAX, 2, "[1,2,3]"},
  };
  for (const auto& c : cases) {
    // Each row starts from a new array, so one operation cannot affect the next.
    Json::Value a = json("[1,2,3]");
    std::string op = c.op;
    if (op == "insert") safe::insertObjectAtIndex(a, 9, c.a);
    if (op == "insertNil") safe::insertObjectAtIndex(a, Json::Value(), c.a);
    if (op == "remove") safe::removeObjectsInRange(a, {c.a, c.b});
    EXPECT_EQ(a, json(c.want)) << op << " " << c.a << "," << c.b;
  }
  Json::Value a = json("[1,2,1,3,1]");
  // Only equal elements inside the range go. Indexes 1 to 3 hold 2, 1, 3, so the middle 1 is
  // removed while those at both ends stay.
  safe::removeObjectInRange(a, 1, {1, 3});
  EXPECT_EQ(a, json("[1,2,3,1]"));
  safe::removeObjectInRange(a, Json::Value(), {0, 4});
  // The array now has 4 elements and this range ends at 5, so the 1 at index 3 is kept.
  safe::removeObjectInRange(a, 1, {3, 2});
  EXPECT_EQ(a, json("[1,2,3,1]"));
  // Inserting at 0 turns a null value into an array.
  Json::Value fresh;
  safe::insertObjectAtIndex(fresh, "x", 0);
  EXPECT_EQ(fresh, json("[\"x\"]"));
}

TEST(GuardedDictionary, NilKeysAndObjectsAreIgnored) {
  // Building stops at the first null object or key, so "c" is lost although its own pair is
  // complete.
  Json::Value d = safe::dictionaryWithObjectsForKeys({1, Json::Value(), 3}, {"a", "b", "c"}, 3);
  EXPECT_EQ(d, json(R"({"a":1})"));  // pairs after a nil are dropped
  EXPECT_EQ(safe::dictionaryWithObjectsForKeys({1, 2}, {Json::Value(), "b"}, 2), json("{}"));
  // A count larger than the lists is cut to the pairs there are.
  EXPECT_EQ(safe::dictionaryWithObjectsForKeys({1, 2}, {"a", "b"}, 5), json(R"({"a":1,"b":2})"));

  Json::Value m = json(R"({"k":"v"})");
  safe::setObjectForKey(m, Json::Value(), "k");
  safe::setObjectForKey(m, "w", Json::Value());
  EXPECT_EQ(m, json(R"({"k":"v"})"));
  safe::setObjectForKey(m, "w", "k");
  EXPECT_EQ(m, json(R"({"k":"w"})"));
  safe::removeObjectForKey(m, Json::Value());
  safe::safe_removeObjectForKey(m, "absent");
  EXPECT_EQ(m, json(R"({"k":"w"})"));
  safe::removeObjectForKey(m, "k");
  EXPECT_EQ(m, json("{}"));

  EXPECT_EQ(safe::objectForKey(json(R"({"a":[1]})"), "a"), json("[1]"));
  EXPECT_TRUE(safe::objectForKey(json(R"({"a":1})"), "b").isNull());
  EXPECT_TRUE(safe::objectForKey(json("[1,2]"), "a").isNull());  // jsoncpp would throw here
  // Writing or removing by key on an array does nothing, just as reading by key gives null.
  Json::Value arr = json("[1]");
  safe::setObjectForKey(arr, 1, "a");
  safe::safe_removeObjectForKey(arr, "a");
  EXPECT_EQ(arr, json("[1]"));
}

// An index equal to the length is valid and gives an empty string; one more gives nullopt. The
// text has 5 units, so {4, 2} ends at 6 and is refused, and {1, ULONG_MAX} must be refused even
// though its sum wraps to 0.
TEST(GuardedString, SubstringsCountUtf16Units) {
  const std::string t = "ab中😀";  // 2 + 1 + 2 units
  EXPECT_EQ(safe::substringFromIndex(t, 5), "");
  EXPECT_EQ(safe::substringFromIndex(t, 6), std::nullopt);
  EXPECT_EQ(safe::substringFromIndex(t, 2), "中😀");
  EXPECT_EQ(safe::substringToIndex(t, 3), "ab中");
  EXPECT_EQ(safe::substringToIndex(t, 6), std::nullopt);
  EXPECT_EQ(safe::substringWithRange(t, {1, 2}), "b中");
  EXPECT_EQ(safe::substringWithRange(t, {5, 0}), "");
  EXPECT_EQ(safe::substringWithRange(t, {4, 2}), std::nullopt);
  EXPECT_EQ(safe::substringWithRange(t, {1, ULONG_MAX}), std::nullopt);
  EXPECT_EQ(safe::substringWithRange(t, {ULONG_MAX, 2}), std::nullopt);
}

// A valid range without a match and an invalid range behave differently: {4, 7} covers "o world"
// and finds nothing, while {5, 100} falls back to the whole text and finds "lo" at 3. An anchored
// search matches only at the start, and an empty search text is not found.
TEST(GuardedString, SearchWithABadRangeSearchesTheWholeText) {
  const struct {
    std::optional<std::string> search;
    unsigned long options;
    NSRange range;
    unsigned long location;
  } cases[] = {
      {"lo", 0, {0, 11}, 3},
      {"lo", 0, {5, 100}, 3},  // past the end: whole text
      {"lo", 0, {50, 1}, 3},
      {"lo", 0, {4, 7}, NSNotFound},
      {"LO", safe::NSCaseInsensitiveSearch, {0, 11}, 3},
      {"o", safe::NSBackwardsSearch, {0, 11}, 7},
      {"he", safe::NSAnchoredSearch, {0, 11}, 0},
      {"lo", safe::NSAnchoredSearch, {0, 11}, NSNotFound},
      {std::nullopt, 0, {0, 11}, 0},  // nil searches for the text itself
      {"", 0, {0, 11}, NSNotFound},
  };
  for (const auto& c : cases) {
    NSRange r = safe::rangeOfString("hello world", c.search, c.options, c.range);
    EXPECT_EQ(r.location, c.location) << c.search.value_or("nil") << " " << c.range.location;
  }
  std::string s = "a";
  safe::appendString(s, std::nullopt);
  safe::appendString(s, "b");
  EXPECT_EQ(s, "ab");
}

TEST(GuardedVector, ObjectsAndValues) {
  std::vector<std::shared_ptr<int>> v{std::make_shared<int>(1), std::make_shared<int>(2)};
  EXPECT_EQ(*safe::objectAtIndex(v, 1), 2);
  EXPECT_EQ(safe::objectAtIndex(v, 2), nullptr);
  // Both inserts are ignored: the first has a null object, the second an index one past the append
  // position of 2.
  safe::insertObjectAtIndex(v, std::shared_ptr<int>(), 0);
  safe::insertObjectAtIndex(v, std::make_shared<int>(3), 3);
  EXPECT_EQ(v.size(), 2u);
  safe::insertObjectAtIndex(v, std::make_shared<int>(3), 2);
  EXPECT_EQ(*v[2], 3);
  // This copy of the pointer keeps the object alive after its slot is removed.
  auto first = v[0];
  safe::removeObjectInRange(v, first, {0, 1});
  EXPECT_EQ(v.size(), 2u);

  std::vector<int> w{1, 2, 3};
  EXPECT_EQ(*safe::objectAtIndex(w, 0), 1);
  EXPECT_EQ(safe::objectAtIndex(w, 3), nullptr);
  // This range would end at 4 in a vector of 3, so nothing is removed, not even the last element.
  safe::removeObjectsInRange(w, {2, 2});
  EXPECT_EQ(w.size(), 3u);
  safe::removeObjectsInRange(w, {1, 2});
  EXPECT_EQ(w, std::vector<int>{1});
  safe::insertObjectAtIndex(w, 5, 1);
  EXPECT_EQ(w, (std::vector<int>{1, 5}));
}

}  // namespace
