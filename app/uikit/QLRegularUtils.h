// Rules of the newer pages (nicknames, device numbers, e-mail, mobile numbers, passwords) and small
// conversions (hex and base-2 texts, random integers). Class methods only; no state; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The platform's view types, declared only: callers that need no pictures need no view headers.
class UIColor;
class UIImage;
class NSMutableAttributedString;

class QLRegularUtils {
 public:
  static bool judgeNickname(const std::string& text);
  static bool checkoutNBRNum(const std::string& text);
  static bool isValidateEmail(const std::string& text);
  static bool isValidateMobile(const std::string& text, bool rigorous);
  static bool isValidateQQ(const std::string& text);
  // 1 nil, 2 shorter than 6, 4 longer than 20, 3 a character outside the allowed set, 0 valid.
  static long checkoutPassword(const std::optional<std::string>& text);
  static bool checkoutDevPwd(const std::string& text);

  // The first 8 bytes as 16 lower-case hex digits; nothing for a null buffer or fewer than 8 bytes.
  static std::optional<std::string> getNsstringFromByte(const uint8_t* bytes, size_t length);
  static bool is64bit() { return true; }
  // "0a 1B" -> {10, 27}; nothing for an odd number of digits or a character that is no hex digit.
  static std::optional<std::vector<uint8_t>> stringToByte(const std::string& hex);
  static std::string toBinarySystemWithDecimalSystem(long n);
  static std::string toDecimalSystemWithBinarySystem(const std::string& binary);
  // A uniformly drawn integer from low to high inclusive (low <= high).
  static int getRandomNumber(int low, int high);

  // A 1 x 1 picture of the colour, and JPEG data of a picture held under `maxLength` bytes (main thread).
  static std::shared_ptr<UIImage> imageWithColor(const std::shared_ptr<UIColor>& color);
  static std::vector<uint8_t> compressWithImage(const std::shared_ptr<UIImage>& image, int maxLength);
};

// The whole text with `part`'s first occurrence in `color`; the plain text when the part does not occur.
class QLKSting {
 public:
  static std::shared_ptr<NSMutableAttributedString> initWithText(const std::string& text, const std::string& part,
                                                                 const std::shared_ptr<UIColor>& color);
};

// Whether a text is, or contains, Chinese characters (U+4E00 to U+9FA5 / U+4E00 to U+9FFE).
bool isChinese(const std::string& text);
bool includeChinese(const std::string& text);
