// The Wi-Fi road's method 6: a new classic camera Q that reads the home Wi-Fi from a QR code on the phone's screen.
// Q's lens is the key window: once a second the world renders it on the main run loop and Q reads the picture
// with zbar on a thread of its own. The Wi-Fi QR text is a JSON object of two members, "s" the Wi-Fi name and
// "p" the password, whose UTF-8 bytes are scrambled with the 64-byte key the firmware shares with the phone (a
// byte equal to its key byte stays, any other is XORed with it) and written in standard Base64; the object is
// written on one line as `{  "s" : "NAME",  "p" : "B64"}`. Once Q read the home Wi-Fi with its password it joins
// it: it answers the LAN search and is online.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testkit/world/world_wifi.h"

class UIImage;

namespace tk::world {

// Q, added by the phone's Wi-Fi QR code (method 6).
inline constexpr NewCamera kQrCamera{"AB100028", 100028, "Garden camera", 6, false};

struct QrWifi {
  std::string ssid;
  std::string password;
};
// The Wi-Fi a QR text gives, read as Q's firmware reads it; nothing for any other text (not that layout, a
// member missing or of another type, Base64 that does not decode, a password past 64 bytes).
std::optional<QrWifi> readWifiQr(const std::string& text, const std::string& key);
// The texts of the QR codes in an 8-bit grey picture (rows `width` bytes long), as zbar reads them.
std::vector<std::string> qrTextsIn(const std::vector<uint8_t>& grey, int width, int height);

// A picture in 8-bit grey as Q's lens sees it, a transparent pixel as white; false for no picture.
bool greyPicture(const std::shared_ptr<UIImage>& picture, std::vector<uint8_t>& grey, int& width, int& height);

class QrCamera {
 public:
  // `home`, `password`: the network Q can join; `key`: the scrambling key (64 characters).
  QrCamera(std::string home, std::string password, std::string key);
  ~QrCamera();
  QrCamera(const QrCamera&) = delete;
  QrCamera& operator=(const QrCamera&) = delete;

  // Starts looking at the phone's screen (call once; the looks are posted to the main run loop).
  void start();
  // Reads one picture of the screen now, on the caller's thread (for tests).
  void look(const std::vector<uint8_t>& grey, int width, int height);
  bool holdsWifi() const;
  // The last Wi-Fi QR text Q read ("" before any).
  std::string seen() const;

 private:
  struct Eye;
  void read();

  const std::string home_, password_, key_;
  std::shared_ptr<Eye> eye_;
  std::thread reader_;
};

}  // namespace tk::world
