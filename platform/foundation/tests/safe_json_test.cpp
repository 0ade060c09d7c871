/*
 * Checks reading, navigating, parsing and changing JSON through guarded functions that answer a
 * wrong type, a value out of range or a broken text with nothing, a null or no change, and not
 * with an exception. The reading tests get their values from jsoncpp's reader, so they do not
 * depend on the checked parse that later tests examine. Much of the work is done by tables whose
 * rows pair an input with the exact answers expected. The parse tests also cover the reason given
 * for a refusal, the limits set by the rules, and the repair of bytes that are no UTF-8.
 */
#include "platform/foundation/safe_json.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace {

// Builds test values with jsoncpp's default reader. Bad JSON fails the test but does not stop it,
// and whatever was read is still returned.
Json::Value parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  std::string errors;
  EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &errors)) << text << ": " << errors;
  return v;
}

// Every read of one value of each JSON type a peer may send, with the numbers that end jsoncpp's accessors.
TEST(SafeJson, ReadsEveryTypeWithoutThrowingAndNeverWraps) {
  // One empty optional per type, named so that a row of the table shows which reads must give
  // nothing.
  const std::optional<std::string> noText;
  const std::optional<int32_t> noInt;
  const std::optional<int64_t> noLong;
  const std::optional<uint64_t> noUnsigned;
  const std::optional<bool> noBool;
  const std::optional<double> noNumber;
  // One JSON text and the answer of each reader for it. Nothing is not the same as zero: "abc"
  // reads as the integer 0, while null and [1] read as nothing.
  struct Case {
    std::string json;
    std::optional<std::string> text;
    std::optional<int32_t> i32;
    std::optional<int64_t> i64;
    std::optional<uint64_t> u64;
    std::optional<bool> boolean;
    std::optional<double> number;
  };
  // Each column is judged by its own range, so 2147483648 is nothing as int32 but a value in the
  // wider types. For texts the readers may differ: "1e999" gives the integer 1, since the digits
  // end at the "e", but no number, because the exponent is beyond a double. "1e-999" goes the
  // other way and becomes 0.0. "YES" and "true" are true as booleans although they read as 0.
  const Case cases[] = {
      {"null", noText, noInt, noLong, noUnsigned, noBool, noNumber},
      {"[1]", noText, noInt, noLong, noUnsigned, noBool, noNumber},
      {"{\"a\":1}", noText, noInt, noLong, noUnsigned, noBool, noNumber},
      {"true", "1", 1, 1, 1u, true, 1.0},
      {"false", "0", 0, 0, 0u, false, 0.0},
      {"7", "7", 7, 7, 7u, true, 7.0},
      {"-1", "-1", -1, -1, noUnsigned, true, -1.0},
      {"0", "0", 0, 0, 0u, false, 0.0},
      // One past 32 bits, and 2^63 and beyond: out of the asked range reads as nothing.
      {"2147483648", "2147483648", noInt, 2147483648LL, 2147483648ULL, true, 2147483648.0},
      {"4294967296", "4294967296", noInt, 4294967296LL, 4294967296ULL, true, 4294967296.0},
      {"-2147483649", "-2147483649", noInt, -2147483649LL, noUnsigned, true, -2147483649.0},
      {"9223372036854775807", "9223372036854775807", noInt, INT64_MAX, 9223372036854775807ULL, true,
       9.2233720368547758e18},
      {"9223372036854775808", "9223372036854775808", noInt, noLong, 9223372036854775808ULL, true,
       9.2233720368547758e18},
      {"18446744073709551615", "18446744073709551615", noInt, noLong, UINT64_MAX, true, 1.8446744073709552e19},
      {"-9223372036854775808", "-9223372036854775808", noInt, INT64_MIN, noUnsigned, true, -9.2233720368547758e18},
      // Reals: the fraction is cut for an integer; 1e19 is beyond int64, 1e300 beyond everything.
      {"2.7", "2.7", 2, 2, 2u, true, 2.7},
      {"-2.7", "-2.7", -2, -2, noUnsigned, true, -2.7},
      {"3.0", "3", 3, 3, 3u, true, 3.0},
      {"1e19", "1e+19", noInt, noLong, 10000000000000000000ULL, true, 1e19},
      {"1e300", "1e+300", noInt, noLong, noUnsigned, true, 1e300},
      {"0.0", "0", 0, 0, 0u, false, 0.0},
      // Texts read by their leading number, as the platform reads them.
      {"\"12\"", "12", 12, 12, 12u, true, 12.0},
      {"\" -5x\"", " -5x", -5, -5, noUnsigned, true, -5.0},
      {"\"12.9\"", "12.9", 12, 12, 12u, true, 12.9},
      {"\"abc\"", "abc", 0, 0, 0u, false, 0.0},
      {"\"\"", "", 0, 0, 0u, false, 0.0},
      {"\"99999999999\"", "99999999999", noInt, 99999999999LL, 99999999999ULL, true, 99999999999.0},
      {"\"18446744073709551616\"", "18446744073709551616", noInt, noLong, noUnsigned, true, 1.8446744073709552e19},
      {"\"1e999\"", "1e999", 1, 1, 1u, true, noNumber},
      {"\"1e-999\"", "1e-999", 1, 1, 1u, true, 0.0},
      {"\"YES\"", "YES", 0, 0, 0u, true, 0.0},
      {"\"true\"", "true", 0, 0, 0u, true, 0.0},
      {"\"no\"", "no", 0, 0, 0u, false, 0.0},
      {"\"007\"", "007", 7, 7, 7u, true, 7.0},
      {"\"+0\"", "+0", 0, 0, 0u, false, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const Json::Value v = parse(c.json);
    // Comparing optionals checks both whether there is a value and what it is, so a 0 in place of
    // nothing fails.
    EXPECT_EQ(safe::text(v), c.text);
    EXPECT_EQ(safe::integer<int32_t>(v), c.i32);
    EXPECT_EQ(safe::integer<int64_t>(v), c.i64);
    EXPECT_EQ(safe::integer<uint64_t>(v), c.u64);
    EXPECT_EQ(safe::boolean(v), c.boolean);
    EXPECT_EQ(safe::number(v), c.number);
  }
}

TEST(SafeJson, AStatedRangeKeepsOutWhatLiesBeyondIt) {
  const Json::Value port = parse(R"({"ok":8080,"zero":0,"big":65536,"text":"443","neg":-1})");
  EXPECT_EQ(safe::integer(port, "ok", 1, 65535), 8080);
  // The bounds apply after the conversion, so a port sent as text is taken as well.
  EXPECT_EQ(safe::integer(port, "text", 1, 65535), 443);
  EXPECT_EQ(safe::integer(port, "zero", 1, 65535), std::nullopt);
  EXPECT_EQ(safe::integer(port, "big", 1, 65535), std::nullopt);
  EXPECT_EQ(safe::integer(port, "neg", 1, 65535), std::nullopt);
  EXPECT_EQ(safe::integer(port, "missing", 1, 65535), std::nullopt);
  // Without stated bounds the type sets the limit: 65536 is one more than a uint16_t can hold.
  EXPECT_EQ(safe::integer<uint16_t>(port, "big"), std::nullopt);
  EXPECT_EQ(safe::integer<uint16_t>(port, "ok"), 8080);
}

// The trap of jsoncpp's navigation: `v["key"]`, `isMember` and `get` throw on an array or a text, `v[0]` on
// a dictionary. The guarded forms give null or nothing.
TEST(SafeJson, NavigationThroughTheWrongTypeGivesNull) {
  const Json::Value reply = parse(R"({"root":{"data":{"list":[{"name":"a"},"text",[1],null,{"name":7}]}}})");
  // Keys and indexes can be mixed in one path. Each step goes into the result of the one before,
  // and a step that does not fit makes the whole path null.
  EXPECT_EQ(safe::text(safe::at(reply, "root", "data", "list", 0, "name")), "a");
  EXPECT_EQ(safe::text(safe::at(reply, "root", "data", "list", 4), "name"), "7");
  // The three entries that are no dictionary: a text, an array and a null. Their addresses can be
  // taken because `at` returns a reference and not a temporary.
  for (const Json::Value* odd :
       {&safe::at(reply, "root", "data", "list", 1), &safe::at(reply, "root", "data", "list", 2),
        &safe::at(reply, "root", "data", "list", 3)}) {
    EXPECT_TRUE(safe::objectForKey(*odd, "name").isNull());
    EXPECT_FALSE(safe::hasKey(*odd, "name"));
    EXPECT_TRUE(safe::keys(*odd).empty());
  }
  EXPECT_TRUE(safe::at(reply, "root", "data", "list", 5).isNull());
  EXPECT_TRUE(safe::at(reply, "root", "data", "list", -1).isNull());
  EXPECT_TRUE(safe::at(reply, "root", 0).isNull());                       // an index into a dictionary
  EXPECT_TRUE(safe::at(reply, "root", "data", "list", "name").isNull());  // a key into an array
  EXPECT_TRUE(safe::objectAtIndex(parse("\"text\""), 0).isNull());

  std::vector<std::string> names;
  // The loop visits all five entries, including the odd ones, so the "-" marks keep the positions
  // visible. The last name is the number 7, read as text.
  for (const Json::Value& e : safe::elements(safe::at(reply, "root", "data", "list")))
    names.push_back(safe::text(e, "name").value_or("-"));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "-", "-", "-", "7"}));
  // A dictionary's members are not elements; neither is a text.
  size_t n = 0;
  // Counts the non-null entries visited; a dictionary with members must still give an empty walk.
  for (const Json::Value& e : safe::elements(reply)) n += !e.isNull();
  for (const Json::Value& e : safe::elements(parse("\"abc\""))) n += !e.isNull();
  EXPECT_EQ(n, 0u);

  const Json::Value withNull = parse(R"({"dcn":null})");
  // A key whose value is null is present, though reading it gives nothing. Callers can tell "sent
  // as null" from "not sent" only by asking for the key.
  EXPECT_TRUE(safe::hasKey(withNull, "dcn"));
  EXPECT_EQ(safe::keys(withNull), std::vector<std::string>{"dcn"});
  EXPECT_EQ(safe::text(withNull, "dcn"), std::nullopt);
}

// Wraps a 1 in `depth` pairs of brackets: nested(3) gives [[[1]]].
std::string nested(unsigned depth, const std::string& open = "[", const std::string& close = "]") {
  std::string t;
  for (unsigned i = 0; i < depth; ++i) t += open;
  t += "1";
  for (unsigned i = 0; i < depth; ++i) t += close;
  return t;
}

// What jsoncpp's own reader throws on (nesting past its stack limit) or takes although it is no JSON; the checked
// parse answers each with nothing and a reason, never with an exception.
TEST(SafeJsonParse, RefusesWhatIsNoJsonOrPastItsBoundsWithoutThrowing) {
  using F = safe::ParseFailure;
  std::string deepDict;
  for (int i = 0; i < 1001; ++i) deepDict += "{\"a\":";
  deepDict += "1" + std::string(1001, '}');
  struct Case {
    std::string name, text;
    std::optional<F> refused;  // nothing: taken
  };
  // The default rules take 100 levels and refuse 101. Depth is judged before completeness: 100000
  // open brackets with no end are too deep and not merely broken. The NUL row passes its length, 7
  // + 1 + 4 = 12, because the string would otherwise end at the NUL and look like good JSON.
  const Case cases[] = {
      {"100 deep", nested(100), std::nullopt},
      {"101 deep", nested(101), F::TooDeep},
      {"1001 deep arrays", nested(1001), F::TooDeep},
      {"1001 deep dictionaries", deepDict, F::TooDeep},
      {"100000 deep, cut short", std::string(100000, '['), F::TooDeep},
      {"brackets inside a text do not nest", "[\"" + std::string(5000, '[') + "\\\"{{{\"]", std::nullopt},
      {"a comment", "{\"a\":1 /* c */}", F::NotJson},
      {"a line comment", "{\"a\":1}\n// c", F::NotJson},
      {"text after the value", "{\"a\":1} {\"b\":2}", F::NotJson},
      {"a NUL after the value", std::string("{\"a\":1}\0junk", 12), F::NotJson},
      {"a trailing comma", "[1,2,]", F::NotJson},
      {"single quotes", "{'a':1}", F::NotJson},
      {"cut short", "{\"root\":{\"result\":\"tr", F::NotJson},
      {"empty", "", F::NotJson},
      {"NaN", "[NaN]", F::NotJson},
      {"a byte-order mark", "\xEF\xBB\xBF{\"a\":1}", std::nullopt},
      {"blanks around", " \r\n{\"a\":[1, 2]}\n ", std::nullopt},
      {"a fragment", "\"text\"", std::nullopt},
      {"a repeated key", "{\"a\":1,\"a\":2}", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    F failure = F::NotJson;
    // Starts with a marker text so that the check for success proves the parse clears it, and does
    // not just find it empty.
    std::string why = "unset";
    std::optional<Json::Value> v;
    // `v` is declared outside because the macro puts its statement in a block of its own.
    EXPECT_NO_THROW(v = safe::parse(c.text, {}, &failure, &why));
    EXPECT_EQ(v.has_value(), !c.refused);
    if (c.refused) {
      EXPECT_EQ(failure, *c.refused);
      EXPECT_FALSE(why.empty());
    } else {
      EXPECT_TRUE(why.empty());
    }
  }
  EXPECT_EQ(safe::parse("{\"a\":1,\"a\":2}").value_or(Json::Value()), parse("{\"a\":2}"));  // the last one kept
  EXPECT_EQ(safe::text(safe::objectForKey(safe::parse("\xEF\xBB\xBF{\"a\":\"b\"}").value_or(Json::Value()), "a")), "b");
}

TEST(SafeJsonParse, TheRulesBoundSizeDepthShapeAndKeys) {
  safe::ParseRules small;
  // The first text is 12 characters plus two quotes and two brackets, exactly 16 bytes and still
  // taken. One more character makes 17.
  small.maxBytes = 16;
  safe::ParseFailure failure = safe::ParseFailure::NotJson;
  EXPECT_TRUE(safe::parse("[\"0123456789ab\"]", small));  // 16 bytes
  EXPECT_FALSE(safe::parse("[\"0123456789abc\"]", small, &failure));
  EXPECT_EQ(failure, safe::ParseFailure::TooLarge);

  safe::ParseRules shallow;
  shallow.maxDepth = 3;
  EXPECT_TRUE(safe::parse(nested(3), shallow));
  EXPECT_FALSE(safe::parse(nested(4), shallow, &failure));
  EXPECT_EQ(failure, safe::ParseFailure::TooDeep);

  safe::ParseRules noFragments;
  // With fragments off, a bare number at the top is refused, while the same number inside an array
  // is fine.
  noFragments.fragments = false;
  EXPECT_FALSE(safe::parse("12", noFragments));
  EXPECT_TRUE(safe::parse("[12]", noFragments));

  safe::ParseRules unique;
  unique.rejectDuplicateKeys = true;
  EXPECT_FALSE(safe::parse("{\"a\":1,\"a\":2}", unique));
  // Keys have to be unique only within one dictionary, so an "a" inside "b" does not clash with
  // the outer "a".
  EXPECT_TRUE(safe::parse("{\"a\":1,\"b\":{\"a\":2}}", unique));

  // parseObject takes a dictionary only.
  EXPECT_TRUE(safe::parseObject(std::string("{}")));
  // All four are good JSON of the wrong shape, yet the reason given is the same NotJson as for
  // broken text.
  for (const char* other : {"[]", "1", "\"{}\"", "null"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(safe::parseObject(std::string(other), {}, &failure));
    EXPECT_EQ(failure, safe::ParseFailure::NotJson);
  }
  // Raw bytes are accepted as well as a string, with no terminating NUL needed.
  const std::vector<uint8_t> bytes{'{', '"', 'k', '"', ':', '7', '}'};
  EXPECT_EQ(safe::integer<int>(safe::parseObject(bytes).value_or(Json::Value()), "k"), 7);
}

// A byte that starts no UTF-8 sequence (a stray continuation, an overlong form, a surrogate, past U+10FFFF, a
// sequence cut by the quote) becomes U+FFFD and the rest of the reply reads as sent; with the rule set, the text
// is refused.
TEST(SafeJsonParse, BytesThatAreNoUtf8BecomeTheReplacementCharacter) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  // Each bad byte is replaced on its own, so an overlong pair gives two marks and a four-byte form
  // past the limit gives four. The literal after \xFF is split because "b" is a hex digit and
  // would otherwise become part of the escape.
  const Case cases[] = {
      {"\x80", fffd},
      {"a\xFF"
       "b",
       "a" + fffd + "b"},
      {"\xC0\xAF", fffd + fffd},                                         // an overlong "/"
      {"\xED\xA0\x80", fffd + fffd + fffd},                              // a surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},                   // past U+10FFFF
      {"\xE4\xB8", fffd + fffd},                                         // cut by the closing quote
      {"\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},  // good ones stay
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    // The "id" after the damaged name shows that parsing finds its place again, even when the
    // closing quote cuts a sequence short.
    const std::string text = "{\"name\":\"" + c.in + "\",\"id\":5}";
    const auto v = safe::parse(text);
    ASSERT_TRUE(v);
    EXPECT_EQ(safe::text(*v, "name"), c.out);
    EXPECT_EQ(safe::integer<int>(*v, "id"), 5);
    safe::ParseRules strict;
    strict.refuseInvalidUtf8 = true;
    // The strict rule must refuse exactly the rows that the repair would change, so only the row
    // with good sequences passes.
    EXPECT_EQ(safe::parse(text, strict).has_value(), c.in == c.out);
  }
}

TEST(SafeJson, GuardedChangesIgnoreWhatIsNotADictionary) {
  Json::Value list = parse("[1,2]");
  const Json::Value before = list;
  // The value comes before the key in this call. An array has no keys, so this and the two
  // removals below must leave it as it was.
  safe::setObjectForKey(list, Json::Value(3), Json::Value("k"));
  safe::removeObjectForKey(list, Json::Value("k"));
  safe::safe_removeObjectForKey(list, "k");
  EXPECT_EQ(list, before);
  Json::Value d = parse(R"({"k":1,"j":2})");
  safe::safe_removeObjectForKey(d, "k");
  // Removing a key that is not there is allowed and changes nothing.
  safe::safe_removeObjectForKey(d, "absent");
  EXPECT_EQ(d, parse(R"({"j":2})"));
}

}  // namespace
