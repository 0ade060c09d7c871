/*
 * Turns byte counts into short texts and back, and maps cloud plan codes to day counts and
 * translated titles. The formatters choose the unit by comparing with powers of 1024: file sizes
 * keep two decimals, formattedBandWidth cuts to whole units, and formatBandWidth counts in bits.
 * antiFormatBandWith reads a written size back into bytes. Nothing is kept between calls.
 */
#include "app/uikit/QBTools.h"

#include <cstdio>

#include "app/uikit/text_utils.h"
#include "platform/foundation/bundle.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

namespace {

constexpr uint64_t kKB = 1024;
constexpr uint64_t kMB = 1024 * kKB;
constexpr uint64_t kGB = 1024 * kMB;

template <typename... Args>
std::string format(const char* fmt, Args... args) {
  char buf[64];
  // snprintf cuts a longer text to 63 characters; the numbers and units written here stay below
  // that.
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::string QBTools::formattedFileSize(uint64_t n, long* suffixLength) {
  std::string out;
  long unit = 2;
  if (n == 0) {
    out = NSLocalizedString("0 KB");
  } else if (n < kKB) {
    out = format("%llubytes", static_cast<unsigned long long>(n));
    unit = 7;
  } else if (n < kMB) {
    // 1536 bytes give "1.50KB".
    out = format("%.2fKB", static_cast<double>(n) / kKB);
  } else if (n < kGB) {
    out = format("%.2fMB", static_cast<double>(n) / kMB);
  } else {
    out = format("%.2fGB", static_cast<double>(n) / kGB);
  }
  if (suffixLength) *suffixLength = unit;
  return out;
}

std::string QBTools::formattedBandWidth(uint64_t n) {
  if (n == 0) return NSLocalizedString("0 KB");
  if (n < kKB) return format("%llubytes", static_cast<unsigned long long>(n));
  if (n < kMB) return format("%lluKB", static_cast<unsigned long long>(n / kKB));
  // The division cuts and does not round: 1900000 bytes, about 1.8 MB, give "1MB".
  if (n < kGB) return format("%dMB", static_cast<int>(n / kMB));
  return format("%dGB", static_cast<int>(n / kGB));
}

std::string QBTools::formatBandWidth(uint64_t n) {
  uint64_t bits = n * 8;
  if (bits == 0) return NSLocalizedString("0");
  if (bits <= 1023) return format("%llu", static_cast<unsigned long long>(bits));
  // 1K bits are 128 bytes, and a remainder above 64 rounds up: 1000 bytes are 7 * 128 + 104, so
  // the text is "8K".
  if (bits < kMB) return format("%dK", static_cast<int>(n / 128 + (n % 128 > 64 ? 1 : 0)));
  if (bits < kGB) return format("%dM", formatBandWidthInt(n));
  return format("%dG", static_cast<int>(bits / kGB));
}

int QBTools::formatBandWidthInt(uint64_t n) {
  uint64_t bits = n * 8;
  // Gives a number only within the M range and 0 outside it. 1M bits are 131072 bytes: for 200000
  // bytes the quotient is 1 and the remainder 68928 is above half, so the result is 2.
  if (bits < kMB || bits >= kGB) return 0;
  return static_cast<int>(bits / kMB + (n % 131072 > 65536 ? 1 : 0));
}

uint64_t QBTools::antiFormatBandWith(const std::string& text) {
  if (text == NSLocalizedString("0 KB")) return 0;
  auto before = [&](const char* unit) { return text.substr(0, text.find(unit)); };
  if (endsWith(text, "bytes")) {
    int64_t v = tv::uikit::integerValue(before("bytes"));
    return v < 0 ? 0 : static_cast<uint64_t>(v);
  }
  const std::pair<const char*, double> kUnits[] = {{"KB", 1024.0}, {"MB", 1048576.0}, {"GB", 1073741824.0}};
  for (const auto& [unit, factor] : kUnits) {
    if (!endsWith(text, unit)) continue;
    // "1.50KB" becomes 1.5 * 1024 = 1536.
    double v = static_cast<double>(static_cast<float>(tv::uikit::doubleValue(before(unit)))) * factor;
    // Written as a negated test so that a NaN ends here too, along with zero and negative sizes.
    if (!(v > 0)) return 0;
    // Converting a double of 2^64 or more to uint64_t is undefined, so such values stop at the
    // maximum.
    if (v >= 18446744073709551615.0) return UINT64_MAX;
    return static_cast<uint64_t>(v);
  }
  return 0;
}

// A digit followed by at least one more character: "5a" matches, "5" alone does not.
bool QLKTools::numberLetter(const std::string& text) { return tv::uikit::matchesWhole("^[0-9].+$", text); }

std::string QLKTools::cloudDayStringFrom(const std::string& level) {
  static const std::pair<const char*, const char*> kDays[] = {
      {"0", "3"}, {"1", "7"}, {"2", "30"}, {"3", "2"}, {"4", "15"},
  };
  // Accepts the bare code and the prefixed one: "1" and "level1" both give "7". An unknown code
  // gives an empty text.
  for (const auto& [l, days] : kDays)
    if (level == l || level == std::string("level") + l) return days;
  return "";
}

std::string QLKTools::cloudMonthOrDayTitle(const std::string& months) {
  if (months == "1") return NSLocalizedString("cloud_month");
  if (months == "3") return NSLocalizedString("cloud_quarter");
  if (months == "12") return NSLocalizedString("cloud_year");
  return "";
}

std::string QLKTools::cloudSubscriptionMonthTitle(const std::string& months, const std::string& renewal) {
  if (renewal == "1") {
    if (months == "3") return NSLocalizedString("cloud_Storage_Continuous_quarter_subscription");
    if (months == "12") return NSLocalizedString("cloud_Storage_Continuous_year_subscription");
    if (months == "1") return NSLocalizedString("cloud_Storage_Continuous_monthly_subscription");
    return "";
  }
  if (months == "3") return NSLocalizedString("cloud_Storage_seasony");
  if (months == "12") return NSLocalizedString("cloud_Storage_annually");
  if (months == "1") return NSLocalizedString("cloud_Storage_Monthly_subscription");
  if (months == "120") return "永久";
  return "";
}

double QLKTools::getBottomSafeH() {
  if (UIDevice::currentDevice().systemMajorVersion() < 11) return 0;
  if (auto window = UIApplication::sharedApplication().keyWindow()) return window->safeAreaInsets().bottom;
  return UIScreen::profile().safeArea.bottom;
}

// The status bar covers the top of a portrait window: its height is the screen's top safe-area inset.
double QLKTools::statusBarH() { return UIScreen::profile().safeArea.top; }
