// Display texts of byte counts and bandwidths (1 KB = 1024 bytes; bandwidths count bits, 1K = 1024 bits)
// and the reverse reading of a size text. Class methods only; any thread.
#pragma once

#include <cstdint>
#include <string>

class QBTools {
 public:
  static std::string formattedFileSize(uint64_t n) { return formattedFileSize(n, nullptr); }
  // `suffixLength`, when given, receives the length of the unit written: 7 for "bytes", 2 otherwise.
  static std::string formattedFileSize(uint64_t n, long* suffixLength);
  static std::string formattedBandWidth(uint64_t n);
  static std::string formatBandWidth(uint64_t bytesPerSecond);
  static int formatBandWidthInt(uint64_t bytesPerSecond);
  static uint64_t antiFormatBandWith(const std::string& text);
};

// Plan texts and a text rule of the cloud pages. Class methods only; any thread.
class QLKTools {
 public:
  // Screen measures from the key window (the screen's portrait window when there is none yet), in points:
  // the bottom safe-area inset (0 before system 11), whether the screen has a home-indicator area, the
  // status bar's height and that plus a 44-point navigation bar. Main thread.
  static double getBottomSafeH();
  static bool isIPhoneX() { return getBottomSafeH() > 0; }
  static double statusBarH();
  static double navH() { return statusBarH() + 44; }

  static bool numberLetter(const std::string& text);
  static std::string cloudDayStringFrom(const std::string& level);
  static std::string cloudMonthOrDayTitle(const std::string& months);
  static std::string cloudSubscriptionMonthTitle(const std::string& months, const std::string& renewal);
};
