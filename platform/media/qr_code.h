// QR codes as the phone's Core Image makes and reads them: generation by libqrencode (byte mode, so any
// UTF-8 text, the error-correction level by its letter) and detection of every QR code in a picture by
// zbar. Pictures larger than the image decode limit are not scanned.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class UIImage;

// CIQRCodeFeature: one code found in a picture.
struct CIQRCodeFeature {
  std::string messageString;
};

namespace tv::media {

// The code's modules, one byte each (1 dark, 0 light), `width` x `width`, without the quiet zone.
struct QRModules {
  int width = 0;
  std::vector<uint8_t> modules;
};
// `level` is "L", "M", "Q" or "H" (anything else: "M"). Empty modules when the text does not fit a code.
QRModules encodeQR(const std::string& text, const std::string& level = "M");

// A black-on-white picture of the code with a quiet zone of 4 modules, scaled by whole pixels to at most
// `sidePixels` a side (at least one pixel a module); nil when the text does not fit.
std::shared_ptr<UIImage> qrImage(const std::string& text, int sidePixels, const std::string& level = "M");

// Every QR code in an 8-bit grey picture (rows `stride` bytes apart), in the order zbar reports them.
std::vector<CIQRCodeFeature> detectQRCodes(const uint8_t* grey, int width, int height, int stride);
// The same for a picture; empty for nil or an oversized picture.
std::vector<CIQRCodeFeature> detectQRCodes(const std::shared_ptr<UIImage>& image);

// Whether this process has opened the library that makes codes (with the first code made) and the one that reads
// them (with the first picture scanned); a test's view of the launch.
bool qrEncoderLoaded();
bool qrReaderLoaded();

}  // namespace tv::media
