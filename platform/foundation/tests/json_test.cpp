/*
 * Pins down which texts the JSON reader accepts, with and without the fragments option, and which
 * values the writer turns into text.
 */
#include "platform/foundation/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(JSONSerialization, ReadsLikeThePhone) {
  struct Case {
    std::string text;
    unsigned long options;
    bool ok;
  };
  // A bare string or number passes only with the fragments option. A leading byte order mark and a
  // repeated key are tolerated, while comments, trailing commas and trailing text are not. The
  // last two rows hold a byte that never occurs in UTF-8 and an overlong form of '/'.
  const Case cases[] = {
      {R"({"root":{"result":"true","data":[1,2.5,"x",null,true]}})", 0, true},
      {"[]", 0, true},
      {"\xEF\xBB\xBF{\"a\":1}", 0, true},
      {"\"fragment\"", 0, false},
      {"\"fragment\"", NSJSONReadingAllowFragments, true},
      {"12", NSJSONReadingAllowFragments, true},
      {"{\"a\":1} extra", 0, false},
      {"{\"a\":1,}", 0, false},
      {"{'a':1}", 0, false},
      {"{\"a\":1 /* comment */}", 0, false},
      {"{\"a\":\"/* not a comment */\"}", 0, true},
      {"{\"a\":1,\"a\":2}", 0, true},
      {"", 0, false},
      {"{\"a\":", 0, false},
      // Past the reader's own nesting limit (where jsoncpp throws), and bytes that are no UTF-8: no JSON either.
      {std::string(1001, '[') + std::string(1001, ']'), 0, false},
      {std::string(100, '[') + std::string(100, ']'), 0, true},
      {"{\"a\":\"\xFF\"}", 0, false},
      {"{\"a\":\"\xC0\xAF\"}", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    auto v = NSJSONSerialization::JSONObjectWithData(c.text, c.options, &error);
    EXPECT_EQ(v.has_value(), c.ok);
    // The error text must be filled on failure and stay empty on success.
    EXPECT_EQ(error.empty(), c.ok);
  }
  // The escape for U+4E2D has to come out as its three UTF-8 bytes, E4 B8 AD.
  auto v = NSJSONSerialization::JSONObjectWithData(std::string(R"({"root":{"msg":"\u4e2d"}})"));
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)["root"]["msg"].asString(), "\xE4\xB8\xAD");
}

TEST(JSONSerialization, WritesOnlyDictionariesAndArraysOfFiniteValues) {
  Json::Value method;
  method["method"] = "mdetect_get_param";
  method["user"]["name"] = "admin";
  method["param"]["text"] = "\xE4\xB8\xAD";
  auto text = NSJSONSerialization::stringWithJSONObject(method);
  ASSERT_TRUE(text);
  // Keys come out sorted, so param precedes user although it was set later, and non-ASCII text is
  // written as raw UTF-8 instead of an escape.
  EXPECT_EQ(*text,
            "{\"method\":\"mdetect_get_param\",\"param\":{\"text\":\"\xE4\xB8\xAD\"},\"user\":{\"name\":\"admin\"}}");
  auto pretty = NSJSONSerialization::stringWithJSONObject(method, NSJSONWritingPrettyPrinted);
  ASSERT_TRUE(pretty);
  EXPECT_NE(pretty->find('\n'), std::string::npos);
  EXPECT_EQ(*NSJSONSerialization::JSONObjectWithData(*pretty), method);

  EXPECT_FALSE(NSJSONSerialization::dataWithJSONObject(Json::Value("text")));
  EXPECT_FALSE(NSJSONSerialization::dataWithJSONObject(Json::Value()));
  Json::Value bad(Json::arrayValue);
  // JSON has no form for NaN. It sits inside an array here, so the check has to look into the
  // elements and not just at the top-level type.
  bad.append(std::nan(""));
  std::string error;
  EXPECT_FALSE(NSJSONSerialization::dataWithJSONObject(bad, 0, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(NSJSONSerialization::isValidJSONObject(Json::Value(Json::objectValue)));
}

}  // namespace
