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
#include "testkit/platform3/bench_stats.h"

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
  tk::BenchStats read = tk::benchSample(40, [&] { found += tv::media::detectQRCodes(frame.data(), w, h, w).size(); });
  std::vector<uint8_t> copy;
  tk::BenchStats copyAnchor = tk::benchSample(40, [&] { copy.assign(frame.begin(), frame.end()); });
  if (found != 40) std::printf("warning: the code was read %zu times of 40\n", found);
  tk::benchLine("QR read, 1280x720 grey frame", read, copyAnchor);

  tk::BenchStats make = tk::benchSample(100, [&] { (void)tv::media::qrImage(wifi, 480); });
  tk::BenchStats encode = tk::benchSample(100, [&] { (void)tv::media::encodeQR(wifi); });
  tk::benchLine("QR picture, 300-char Wi-Fi record, 480 px", make, encode);
  return 0;
}
