/*
 * Tests text against fixed rules and converts between hex, base-2 and integer forms. Some rules
 * are patterns handed to matchesWhole, while device numbers, passwords and hex are walked
 * character by character so that range or cause can be judged too. Strings arrive as UTF-8, yet
 * limits and highlight ranges are counted in UTF-16 units, so byte sizes and text lengths must not
 * be mixed. The functions share no changing state and need no order of calls; the two picture
 * functions only forward.
 */
#include "app/uikit/QLRegularUtils.h"

#include <cstdio>

#include "app/uikit/image_extras.h"
#include "app/uikit/text_utils.h"
#include "platform/base/crypto.h"
#include "platform/icu/icu_loader.h"
#include "platform/uikit/text.h"

using tv::uikit::matchesWhole;

bool QLRegularUtils::judgeNickname(const std::string& text) {
  // The lower bound of 0 means the pattern accepts an empty nickname as well.
  return matchesWhole(R"(^[A-Za-z0-9_.()\+\-\u4e00-\u9fa5]{0,20}$)", text);
}

// Accepts one to four ASCII letters followed by one to ten digits whose value lies in 1 to
// 2147483647. "AB0012" splits after two letters and reads as 12, so it passes; "AB0" fails on its
// value.
bool QLRegularUtils::checkoutNBRNum(const std::string& text) {
  size_t length = tv::uikit::utf16Length(text);
  if (length < 1 || length > 14) return false;
  size_t k = 0;
  while (k < text.size() && !(text[k] >= '0' && text[k] <= '9')) ++k;
  // k is 0 when the text starts with a digit. Without any digit it equals the text's size, and the
  // empty number is refused below.
  if (k < 1 || k > 4) return false;
  for (size_t i = 0; i < k; ++i) {
    char c = text[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  std::string number = text.substr(k);
  if (number.empty() || number.size() > 10) return false;
  // Ten digits reach at most 9999999999, which overflows 32 bits but fits here, so the range test
  // sees the true value.
  int64_t value = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 2147483647;
}

bool QLRegularUtils::isValidateEmail(const std::string& text) {
  return matchesWhole(
      R"(^([a-zA-Z0-9_\-\.]+)@((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.)|(([a-zA-Z0-9\-]+\.)+))([a-zA-Z]{2,4}|[0-9]{1,3})(\]?)$)",
      text);
}

bool QLRegularUtils::isValidateMobile(const std::string& text, bool rigorous) {
  if (!rigorous) return matchesWhole(R"(^1([0-9])\d{9}$)", text);
  // One matching pattern is enough, and each demands 11 digits. 154 followed by eight digits
  // passes the loose test above but none of these.
  return matchesWhole(R"(^1(3[0-9]|4[5-7]|5[0-35-9]|7[068]|8[025-9])\d{8}$)", text) ||
         matchesWhole(R"(^1(34[0-8]|(3[5-9]|5[017-9]|8[278])\d)\d{7}$)", text) ||
         matchesWhole(R"(^1(3[0-2]|5[256]|8[56])\d{8}$)", text) ||
         matchesWhole(R"(^1((33|53|8[09])[0-9]|349)\d{7}$)", text);
}

// Five to eleven digits, the first not zero.
bool QLRegularUtils::isValidateQQ(const std::string& text) { return matchesWhole(R"([1-9]\d{4,10})", text); }

long QLRegularUtils::checkoutPassword(const std::optional<std::string>& text) {
  if (!text) return 1;
  // Length is judged before content, so a short text with a forbidden character gives 2, not 3.
  // Five Chinese characters count as 5 here, although they take 15 bytes.
  size_t length = tv::uikit::utf16Length(*text);
  if (length < 6) return 2;
  if (length > 20) return 4;
  static const std::string kSymbols = "!@#$%*()_+^&}{:;?.=\\|\"";
  // Bytes of 0x80 and above match no branch, so non-ASCII text of acceptable length gives 3.
  for (unsigned char c : *text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              (c < 0x80 && kSymbols.find(static_cast<char>(c)) != std::string::npos);
    if (!ok) return 3;
  }
  return 0;
}

bool QLRegularUtils::checkoutDevPwd(const std::string& text) {
  return matchesWhole(R"(^([A-Za-z0-9()_+.-]){1,12}$)", text);
}

std::optional<std::string> QLRegularUtils::getNsstringFromByte(const uint8_t* bytes, size_t length) {
  constexpr size_t kCount = 8;  // the addresses are 64-bit (is64bit)
  // Bytes after the eighth are ignored.
  if (!bytes || length < kCount) return std::nullopt;
  return tv::toHex(bytes, kCount);
}

std::optional<std::vector<uint8_t>> QLRegularUtils::stringToByte(const std::string& hex) {
  // Spaces go before the parity test, so they may stand anywhere, even inside a pair. Empty or
  // all-space input yields an empty vector, not nullopt.
  std::string digits;
  for (char c : hex)
    if (c != ' ') digits += c;
  if (digits.size() % 2 != 0) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::vector<uint8_t> out;
  out.reserve(digits.size() / 2);
  for (size_t i = 0; i < digits.size(); i += 2) {
    int hi = value(digits[i]), lo = value(digits[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return out;
}

std::string QLRegularUtils::toBinarySystemWithDecimalSystem(long n) {
  if (n <= 0) return "0";
  std::string out;
  // Takes the lowest bit first and puts each new one in front: 6 gives "0", "10", then "110".
  for (unsigned long v = static_cast<unsigned long>(n); v; v >>= 1) out.insert(out.begin(), (v & 1) ? '1' : '0');
  return out;
}

std::string QLRegularUtils::toDecimalSystemWithBinarySystem(const std::string& binary) {
  // Each character counts with its integer reading (a digit its value, anything else 0); the sum is
  // an int, so it wraps as 32-bit arithmetic does.
  const std::u16string u = tvicu::utf16(binary);
  const auto length = static_cast<int32_t>(u.size());
  uint32_t sum = 0;
  for (int32_t pos = 0; pos < length; ++pos) {
    const char16_t c = u[size_t(pos)];
    uint32_t digit = (c >= '0' && c <= '9') ? static_cast<uint32_t>(c - '0') : 0;
    int32_t power = length - 1 - pos;
    // Shifting a 32-bit value by 32 or more is undefined, and such digits would add only multiples
    // of 2^32, which vanish anyway. "102" gives 4 + 0 + 2 = 6; thirty-two ones give -1.
    if (power < 32) sum += digit << power;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", static_cast<int32_t>(sum));
  return buf;
}

int QLRegularUtils::getRandomNumber(int low, int high) {
  if (high < low) return low;
  // Widened before subtracting, because the full int range spans 2^32 values. For -2 to 3 the span
  // is 6 and the draw 0 to 5.
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(high) - low) + 1;
  uint64_t draw = tv::randomU32() % span;
  return static_cast<int>(static_cast<int64_t>(low) + static_cast<int64_t>(draw));
}

bool isChinese(const std::string& text) { return matchesWhole("(^[一-龥]+$)", text); }

bool includeChinese(const std::string& text) {
  // U+4E00 ("one") is Chinese too: the range starts there.
  for (char16_t c : tvicu::utf16(text))
    if (c >= 0x4E00 && c <= 0x9FFE) return true;
  return false;
}

std::shared_ptr<UIImage> QLRegularUtils::imageWithColor(const std::shared_ptr<UIColor>& color) {
  return tv::uikit::imageWithColor(color);
}

std::vector<uint8_t> QLRegularUtils::compressWithImage(const std::shared_ptr<UIImage>& image, int maxLength) {
  return tv::uikit::compressToJPEG(image, maxLength);
}

std::shared_ptr<NSMutableAttributedString> QLKSting::initWithText(const std::string& text, const std::string& part,
                                                                  const std::shared_ptr<UIColor>& color) {
  auto result = std::make_shared<NSMutableAttributedString>(text);
  // An empty part would be found at position 0, so it is turned away first.
  if (part.empty() || !color) return result;
  const size_t at = text.find(part);
  if (at == std::string::npos) return result;
  // Ranges count UTF-16 units, as the text's length does.
  const auto location = tv::uikit::utf16Length(text.substr(0, at));
  result->addAttribute(NSForegroundColorAttributeName, color, NSMakeRange(location, tv::uikit::utf16Length(part)));
  return result;
}
