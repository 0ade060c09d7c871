// The gesture lock's three values: the pattern (in the secure store under "kPassword"), whether the lock is on
// ("kNeedPassword") and whether the finger's track is drawn ("kShowTrack"), both user settings. Every read goes
// to the store and every write is saved at once.
#pragma once

#include <optional>
#include <string>

class PasswordAccount {
 public:
  static void setPassword(const std::string& pattern);
  // Nothing when no pattern was ever stored.
  static std::optional<std::string> password();
  // Stores "0", which no pattern of four or more dots equals.
  static void deletePassword();
  static void needPasswordIsOn(bool on);
  static bool isOnWithNeedPassword();
  static void showTrackIsOn(bool on);
  static bool isOnWithShowTrack();
};
