// Figures of the platform's media, each beside an anchor measured in the same run:
//  - reading the QR code in a 1280x720 grey camera frame with zbar (anchor: making the same frame's
//    grey copy, the least any reader must do);
//  - making a 480-pixel QR picture of a 300-character Wi-Fi record (anchor: encoding the modules alone).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/media/qr_code.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Stats {
  double p50, p99;
};

Stats sample(int n, const std::function<void()>& f) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) {
    auto t0 = Clock::now();
    f();
    v.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]};
}

void line(const char* what, Stats s, Stats anchor) {
  std::printf("%-44s p50=%8.3f ms  p99=%8.3f ms   anchor p50=%8.3f ms   ratio=%7.1fx\n", what, s.p50, s.p99, anchor.p50,
              s.p50 / anchor.p50);
}

}  // namespace

int main() {
  std::string wifi = "WIFI:T:WPA;S:Home;P:" + std::string(278, 'k') + ";;";
  auto m = tv::media::encodeQR(wifi);
  const int w = 1280, h = 720, scale = 5;
  std::vector<uint8_t> frame(size_t(w) * h, 140);
  int ox = (w - m.width * scale) / 2, oy = (h - m.width * scale) / 2;
  for (int y = -20; y < m.width * scale + 20; ++y)
    for (int x = -20; x < m.width * scale + 20; ++x) {
      bool dark = x >= 0 && y >= 0 && x < m.width * scale && y < m.width * scale &&
                  m.modules[size_t(y / scale) * m.width + x / scale];
      frame[size_t(oy + y) * w + ox + x] = dark ? 20 : 235;
    }
  size_t found = 0;
  Stats read = sample(40, [&] { found += tv::media::detectQRCodes(frame.data(), w, h, w).size(); });
  std::vector<uint8_t> copy;
  Stats copyAnchor = sample(40, [&] { copy.assign(frame.begin(), frame.end()); });
  if (found != 40) std::printf("warning: the code was read %zu times of 40\n", found);
  line("QR read, 1280x720 grey frame", read, copyAnchor);

  Stats make = sample(100, [&] { (void)tv::media::qrImage(wifi, 480); });
  Stats encode = sample(100, [&] { (void)tv::media::encodeQR(wifi); });
  line("QR picture, 300-char Wi-Fi record, 480 px", make, encode);
  return 0;
}
