/*
 * Checks conversion between UTF-8 strings and the bytes of other encodings, using one
 * two-character text written out in each of them. Input that doesn't fit the encoding must give an
 * empty result, not partial text, and several threads must be able to convert at once.
 */
#include "platform/foundation/text_encoding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace tv;
using Bytes = std::vector<uint8_t>;

// "中文" in the encodings device replies use, byte for byte.
const Bytes kGbk = {0xD6, 0xD0, 0xCE, 0xC4};
// Low byte first: U+4E2D is stored as 2D 4E, U+6587 as 87 65.
const Bytes kUtf16Le = {0x2D, 0x4E, 0x87, 0x65};
const Bytes kUtf8 = {0xE4, 0xB8, 0xAD, 0xE6, 0x96, 0x87};
const std::string kText = "中文";

TEST(TextEncoding, ConvertsDeviceTextsBothWays) {
  EXPECT_EQ(stringWithData(kGbk, kGBKStringEncoding), kText);
  EXPECT_EQ(stringWithData(kGbk, CFStringConvertEncodingToNSStringEncoding(kCFStringEncodingGBK_95)), kText);
  EXPECT_EQ(stringWithData(kUtf16Le, NSUTF16LittleEndianStringEncoding), kText);
  EXPECT_EQ(stringWithData(kUtf8, NSUTF8StringEncoding), kText);
  EXPECT_EQ(dataUsingEncoding(kText, kGBKStringEncoding), kGbk);
  EXPECT_EQ(dataUsingEncoding(kText, NSUTF16LittleEndianStringEncoding), kUtf16Le);
  EXPECT_EQ(dataUsingEncoding(kText, NSUTF8StringEncoding), kUtf8);
  // Unlike the explicit little-endian encoding above, this one puts the byte order mark FF FE
  // first; decoding takes it off again.
  EXPECT_EQ(dataUsingEncoding(kText, NSUnicodeStringEncoding), (Bytes{0xFF, 0xFE, 0x2D, 0x4E, 0x87, 0x65}));
  EXPECT_EQ(stringWithData(Bytes{0xFF, 0xFE, 0x2D, 0x4E}, NSUnicodeStringEncoding), "中");
  // No bytes is a valid empty text, distinct from the failed result, which would not equal "".
  EXPECT_EQ(stringWithData(Bytes{}, kGBKStringEncoding), "");
  EXPECT_EQ(stringWithData(Bytes{'a', 'b'}, NSASCIIStringEncoding), "ab");
}

TEST(TextEncoding, InvalidBytesGiveNothing) {
  EXPECT_FALSE(stringWithData(Bytes{0xE4, 0xB8}, NSUTF8StringEncoding));  // cut short
  EXPECT_FALSE(stringWithData(Bytes{0xC0, 0x80}, NSUTF8StringEncoding));  // overlong
  EXPECT_FALSE(stringWithData(Bytes{0xD6}, kGBKStringEncoding));          // half a character
  // One whole unit plus half of the next: the good first character isn't returned either.
  EXPECT_FALSE(stringWithData(Bytes{0x2D, 0x4E, 0x87}, NSUTF16LittleEndianStringEncoding));
  EXPECT_FALSE(stringWithData(Bytes{0x80}, NSASCIIStringEncoding));
  EXPECT_FALSE(stringWithData(kGbk, 12345));  // unknown encoding
  EXPECT_FALSE(dataUsingEncoding(kText, NSASCIIStringEncoding));
  // FF occurs nowhere in valid UTF-8, so here the source text itself is at fault.
  EXPECT_FALSE(canBeConvertedToEncoding(std::string("\xff", 1), NSUTF16LittleEndianStringEncoding));
  EXPECT_TRUE(canBeConvertedToEncoding("abc", NSASCIIStringEncoding));
}

TEST(TextEncoding, LongTextsAndThreads) {
  std::string big;
  for (int i = 0; i < 5000; i++) big += kText;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&] {
      auto gbk = dataUsingEncoding(big, kGBKStringEncoding);
      // 5000 repeats of two characters at two bytes each make 20000 bytes.
      if (!gbk || gbk->size() != 20000 || stringWithData(*gbk, kGBKStringEncoding) != big) wrong++;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
