/*
 * Renders the key window about once a second, looks for a QR code holding Wi-Fi details, and
 * remembers whether they name the expected network and password. Work is split between two
 * threads: looks on the main run loop produce a grey picture, and a reader thread scans it and
 * decodes what it finds. They meet in one shared state under a mutex, which also carries the stop
 * flag and the results the getters return. The reader runs from construction, but no picture
 * reaches it until start() books the first look. Looking ends once the expected details are seen
 * or the object is destroyed.
 */
#include "testkit/world/world_qrcamera.h"

#include <json/value.h>
#include <zbar.h>

#include <chrono>
#include <cstdio>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/image.h"
#include "platform/uikit/window.h"

namespace tk::world {

namespace {

constexpr size_t kMaxPassword = 64;
constexpr int64_t kLookEveryUs = 1000000;

// Strict decoding: each four characters fill 24 bits, and each pad drops one byte from the end.
// "TWE=" gives 19, 22, 4 and one pad, so the group is 0x4D6100 and the bytes 0x4D, 0x61 come out.
// Empty text gives an empty result, not a failure.
std::optional<std::vector<uint8_t>> fromBase64(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (text.size() % 4) return std::nullopt;
  std::vector<uint8_t> out;
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t group = 0;
    int pads = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      if (c == '=') {
        // Padding only at the end, at most two.
        if (i + 4 != text.size() || k < 2) return std::nullopt;
        ++pads;
        group <<= 6;
        continue;
      }
      if (pads) return std::nullopt;
      const size_t at = alphabet.find(c);
      if (at == std::string::npos) return std::nullopt;
      group = group << 6 | uint32_t(at);
    }
    out.push_back(uint8_t(group >> 16));
    if (pads < 2) out.push_back(uint8_t(group >> 8));
    if (pads < 1) out.push_back(uint8_t(group));
  }
  return out;
}

// A JSON string as the Wi-Fi QR text writes it: quotation mark, reverse solidus and solidus escaped, control
// characters as escapes, everything else as it stands.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  // Read as unsigned so that UTF-8 bytes from 0x80 up pass through; as negative chars they would
  // fall under the control character test.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\' || c == '/') {
      out += '\\';
      out += char(c);
    } else if (c == '\b') {
      out += "\\b";
    } else if (c == '\f') {
      out += "\\f";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      char u[8];
      std::snprintf(u, sizeof u, "\\u%04x", c);
      out += u;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

std::string member(const char* name, const std::string& value) { return quoted(name) + " : " + quoted(value); }

}  // namespace

std::optional<QrWifi> readWifiQr(const std::string& text, const std::string& key) {
  // The fixed length also keeps the modulo below from dividing by zero.
  if (key.size() != 64) return std::nullopt;
  const Json::Value root = safe::parse(text).value_or(Json::Value());
  if (!root.isObject() || root.size() != 2 || !safe::objectForKey(root, "s").isString() ||
      !safe::objectForKey(root, "p").isString())
    return std::nullopt;
  const std::string s = safe::text(root, "s").value_or(""), p = safe::text(root, "p").value_or("");
  // The one-line layout, in either member order.
  const std::string sp = "{  " + member("s", s) + ",  " + member("p", p) + "}";
  const std::string ps = "{  " + member("p", p) + ",  " + member("s", s) + "}";
  // Parsing alone would accept any spacing or escaping, so the values are written out again and
  // compared byte for byte. An ssid a/b must therefore appear as a\/b, and so must a solidus in
  // the Base64 text.
  if (text != sp && text != ps) return std::nullopt;
  const auto scrambled = fromBase64(p);
  if (!scrambled || scrambled->size() > kMaxPassword) return std::nullopt;
  std::string password;
  // At most 64 bytes against a key of 64, so each password byte has its own key byte.
  for (size_t i = 0; i < scrambled->size(); ++i) {
    // With key byte 0x41, a scrambled 0x20 becomes 0x61, while a scrambled 0x41 stays 0x41, where
    // XOR would give a zero byte.
    const uint8_t k = uint8_t(key[i % key.size()]);
    const uint8_t c = (*scrambled)[i];
    // A byte equal to its key byte was left as it was; any other was XORed (and never equals the key byte).
    password += char(c == k ? c : uint8_t(c ^ k));
  }
  return QrWifi{s, password};
}

std::vector<std::string> qrTextsIn(const std::vector<uint8_t>& grey, int width, int height) {
  std::vector<std::string> out;
  // The scanner is handed the buffer as width times height bytes, so any other size is turned away
  // here.
  if (width <= 0 || height <= 0 || grey.size() != size_t(width) * size_t(height)) return out;
  zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
  // Every symbology is switched off first and QR alone switched on after; the reverse order would
  // leave nothing enabled.
  zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
  zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
  // Asks for the bytes as encoded, without character set conversion, because readWifiQr compares
  // the text exactly.
  zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
  zbar::zbar_image_t* image = zbar::zbar_image_create();
  zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar::zbar_image_set_size(image, unsigned(width), unsigned(height));
  // No cleanup handler: the pixels still belong to `grey`, which must outlive the image.
  zbar::zbar_image_set_data(image, grey.data(), grey.size(), nullptr);
  if (zbar::zbar_scan_image(scanner, image) > 0)
    for (const zbar::zbar_symbol_t* s = zbar::zbar_image_first_symbol(image); s; s = zbar::zbar_symbol_next(s))
      if (zbar::zbar_symbol_get_type(s) == zbar::ZBAR_QRCODE)
        out.emplace_back(zbar::zbar_symbol_get_data(s), zbar::zbar_symbol_get_data_length(s));
  zbar::zbar_image_destroy(image);
  zbar::zbar_image_scanner_destroy(scanner);
  return out;
}

bool greyPicture(const std::shared_ptr<UIImage>& picture, std::vector<uint8_t>& grey, int& width, int& height) {
  if (!picture) return false;
  cairo_surface_t* s = picture->surface();
  // Cairo requires pending drawing to be flushed before the pixels are read directly.
  cairo_surface_flush(s);
  width = cairo_image_surface_get_width(s);
  height = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const uint8_t* px = cairo_image_surface_get_data(s);
  if (!px || width <= 0 || height <= 0) return false;
  grey.assign(size_t(width) * size_t(height), 0);
  for (int y = 0; y < height; ++y) {
    // Rows are found by the stride in bytes, which may be more than four times the width.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(px + size_t(y) * size_t(stride));
    for (int x = 0; x < width; ++x) {
      // Premultiplied: a transparent pixel reads as the white page behind it.
      const uint32_t p = row[x];
      const uint32_t a = p >> 24, r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      // The weights add up to 256, so opaque white gives 255. Colour is already scaled by alpha,
      // so adding 255 - a cannot overflow: black at alpha 128 gives 0 + 127.
      grey[size_t(y) * size_t(width) + size_t(x)] = uint8_t(((r * 77 + g * 150 + b * 29) >> 8) + (255 - a));
    }
  }
  return true;
}

// What the main run loop's looks and Q's reader share; the looks hold it weakly, so one that runs after Q went
// does nothing.
struct QrCamera::Eye {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<uint8_t> picture;   // guarded by mu: the latest screen not yet read
  int width = 0, height = 0;      // guarded by mu
  bool stop = false;              // guarded by mu
  // Set once by the reader and not cleared; the looks stop on it.
  bool holds = false;             // guarded by mu
  std::string seen;               // guarded by mu
  // Zero until start() books a look; the destructor cancels by it.
  tv::RunLoop::TimerId next = 0;  // guarded by mu
};

namespace {

// The key window, as Q's lens sees it.
bool screenPicture(std::vector<uint8_t>& grey, int& width, int& height) {
  auto window = UIApplication::sharedApplication().keyWindow();
  return window && greyPicture(tv::renderView(window, 1), grey, width, height);
}

}  // namespace

QrCamera::QrCamera(std::string home, std::string password, std::string key)
    : home_(std::move(home)), password_(std::move(password)), key_(std::move(key)), eye_(std::make_shared<Eye>()) {
  reader_ = std::thread([this] { read(); });
}

// The timer is cancelled after mu is released. The join waits for a scan in progress, as the
// reader checks `stop` only between pictures.
QrCamera::~QrCamera() {
  tv::RunLoop::TimerId next = 0;
  {
    std::lock_guard<std::mutex> g(eye_->mu);
    eye_->stop = true;
    next = eye_->next;
  }
  eye_->cv.notify_all();
  if (next) tv::RunLoop::main().cancel(next);
  if (reader_.joinable()) reader_.join();
}

void QrCamera::start() {
  std::weak_ptr<Eye> weak = eye_;
  // Each look renders the screen on the main run loop, hands the picture to the reader and books the next.
  struct Look {
    static void run(const std::weak_ptr<Eye>& weak) {
      auto eye = weak.lock();
      if (!eye) return;
      {
        std::lock_guard<std::mutex> g(eye->mu);
        if (eye->stop || eye->holds) return;
      }
      std::vector<uint8_t> grey;
      int w = 0, h = 0;
      // Rendered without mu held, so the reader and the getters are not kept waiting.
      const bool got = screenPicture(grey, w, h);
      std::lock_guard<std::mutex> g(eye->mu);
      if (got) {
        // Replaces a picture the reader has not taken yet, so a slow scan skips screens and no
        // queue builds up.
        eye->picture = std::move(grey);
        eye->width = w;
        eye->height = h;
        eye->cv.notify_all();
      }
      // Booked even when there was no picture, so a missing window only delays the next try.
      eye->next = tv::RunLoop::main().postAfter(kLookEveryUs, [weak] { run(weak); });
    }
  };
  // Held while booking: a look that fires at once waits here for mu, so its own later id cannot be
  // overwritten by this first one.
  std::lock_guard<std::mutex> g(eye_->mu);
  eye_->next = tv::RunLoop::main().postAfter(kLookEveryUs, [weak] { Look::run(weak); });
}

void QrCamera::look(const std::vector<uint8_t>& grey, int width, int height) {
  for (const auto& text : qrTextsIn(grey, width, height)) {
    const auto wifi = readWifiQr(text, key_);
    if (!wifi) continue;
    std::lock_guard<std::mutex> g(eye_->mu);
    // Kept for any text that decodes with this key, even when the network or password is not the
    // expected one.
    eye_->seen = text;
    if (wifi->ssid == home_ && wifi->password == password_) eye_->holds = true;
  }
}

void QrCamera::read() {
  std::unique_lock<std::mutex> lk(eye_->mu);
  for (;;) {
    eye_->cv.wait_for(lk, std::chrono::milliseconds(500), [this] { return eye_->stop || !eye_->picture.empty(); });
    // Checked before the picture, so one still waiting at shutdown is dropped unread.
    if (eye_->stop) return;
    if (eye_->picture.empty()) continue;
    std::vector<uint8_t> grey = std::move(eye_->picture);
    // A moved-from vector has no promised content; clearing it keeps the wait above from waking
    // for the same picture again.
    eye_->picture.clear();
    const int w = eye_->width, h = eye_->height;
    // Scanning runs unlocked, since look() takes mu itself and would deadlock otherwise.
    lk.unlock();
    look(grey, w, h);
    lk.lock();
  }
}

bool QrCamera::holdsWifi() const {
  std::lock_guard<std::mutex> g(eye_->mu);
  return eye_->holds;
}

// The latest text accepted by readWifiQr, or empty before the first.
std::string QrCamera::seen() const {
  std::lock_guard<std::mutex> g(eye_->mu);
  return eye_->seen;
}

}  // namespace tk::world
