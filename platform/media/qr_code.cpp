/*
 * Turns text into a QR module grid or a picture, and reads QR texts back out of grey or UIImage
 * pixels. Both libraries are reached through function tables, and each macro list generates a
 * table's slots, its indices and its symbol names, so the three stay in step. Encoding gets its
 * table from encoder() and returns an empty result when that is null; reading gets its table from
 * reader(), which insists on the library. Picture input is first reduced to grey and then takes
 * the same path as a grey buffer.
 */
#include "platform/media/qr_code.h"

#include <qrencode.h>
#include <zbar.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/loader/lazy_library.h"
#include "platform/uikit/image.h"

// The QR libraries open where a code is first made (libqrencode) or first read (zbar, with its twenty libraries
// for cameras and pictures), not linked: a launch does neither, and linked they would load before every main.
#define TV_QRENCODE_FUNCTIONS(X) \
  X(QRcode_encodeData)           \
  X(QRcode_free)

// A function called through the reader's table must be listed here; the slot, index, symbol name
// and fill line all follow from the entry.
#define TV_ZBAR_FUNCTIONS(X)       \
  X(zbar_image_create)             \
  X(zbar_image_destroy)            \
  X(zbar_image_first_symbol)       \
  X(zbar_image_scanner_create)     \
  X(zbar_image_scanner_destroy)    \
  X(zbar_image_scanner_set_config) \
  X(zbar_image_set_data)           \
  X(zbar_image_set_format)         \
  X(zbar_image_set_size)           \
  X(zbar_scan_image)               \
  X(zbar_symbol_get_data)          \
  X(zbar_symbol_get_data_length)   \
  X(zbar_symbol_get_type)          \
  X(zbar_symbol_next)

namespace {

// The slots take their types from the library's header through decltype, which evaluates nothing
// and so creates no link dependency.
struct Encoder {
#define TV_QR_SLOT(name) decltype(&::name) name = nullptr;
  TV_QRENCODE_FUNCTIONS(TV_QR_SLOT)
#undef TV_QR_SLOT
};
struct Reader {
#define TV_QR_SLOT(name) decltype(&::zbar::name) name = nullptr;
  TV_ZBAR_FUNCTIONS(TV_QR_SLOT)
#undef TV_QR_SLOT
};
// An index is the function's position in the macro list, which is also its position in the symbol
// list: e_QRcode_encodeData is 0, e_QRcode_free is 1.
enum EncoderFunction : size_t {
#define TV_QR_INDEX(name) e_##name,
  TV_QRENCODE_FUNCTIONS(TV_QR_INDEX)
#undef TV_QR_INDEX
};
enum ReaderFunction : size_t {
#define TV_QR_INDEX(name) r_##name,
  TV_ZBAR_FUNCTIONS(TV_QR_INDEX)
#undef TV_QR_INDEX
};

// The slots are null until the load callbacks below fill them, so callers go through encoder() and
// reader() rather than touch the tables directly.
Encoder g_encoder;
Reader g_reader;

tv::LazyLibrary& encoderLibrary() {
  static tv::LazyLibrary l("QR code library", {"libqrencode.so.4"},
                           {
#define TV_QR_SYMBOL(name) {0, #name},
                               TV_QRENCODE_FUNCTIONS(TV_QR_SYMBOL)
#undef TV_QR_SYMBOL
                           },
                           [](const tv::LazyLibrary& lib) -> std::string {
#define TV_QR_FILL(name) g_encoder.name = reinterpret_cast<decltype(&::name)>(lib.address(e_##name));
                             TV_QRENCODE_FUNCTIONS(TV_QR_FILL)
#undef TV_QR_FILL
                             return "";
                           });
  return l;
}

tv::LazyLibrary& readerLibrary() {
  static tv::LazyLibrary l("QR code reader", {"libzbar.so.0"},
                           {
#define TV_QR_SYMBOL(name) {0, #name},
                               TV_ZBAR_FUNCTIONS(TV_QR_SYMBOL)
#undef TV_QR_SYMBOL
                           },
                           [](const tv::LazyLibrary& lib) -> std::string {
#define TV_QR_FILL(name) g_reader.name = reinterpret_cast<decltype(&::zbar::name)>(lib.address(r_##name));
                             TV_ZBAR_FUNCTIONS(TV_QR_FILL)
#undef TV_QR_FILL
                             return "";
                           });
  return l;
}

// The encoder's table, or null (told once) when it cannot be opened: no code can be made then, as for a text
// that does not fit one.
const Encoder* encoder() {
  std::string why;
  if (encoderLibrary().load(&why)) return &g_encoder;
  // A static initialiser runs once, so only the first failure's reason is printed, however often
  // encoding is tried.
  static const bool told = (std::fprintf(stderr, "QR codes: %s\n", why.c_str()), true);
  (void)told;
  return nullptr;
}

// The reader's table. "No code in the picture" is no answer for a reader that is missing, so its absence ends the
// program as a missing linked library would.
const Reader& reader() {
  readerLibrary().require();
  return g_reader;
}

}  // namespace

namespace tv::media {

bool qrEncoderLoaded() { return encoderLibrary().loaded(); }
bool qrReaderLoaded() { return readerLibrary().loaded(); }

// An unknown level falls back to M. Width 0 means no code was made: empty text, no library, or a
// text the library refused.
QRModules encodeQR(const std::string& text, const std::string& level) {
  QRecLevel l = QR_ECLEVEL_M;
  if (level == "L") l = QR_ECLEVEL_L;
  if (level == "Q") l = QR_ECLEVEL_Q;
  if (level == "H") l = QR_ECLEVEL_H;
  QRModules out;
  if (text.empty()) return out;
  const Encoder* Q = encoder();
  if (!Q) return out;
  // Version 0 lets the library choose the smallest symbol that fits. The length is passed along,
  // so NUL bytes in the text are encoded too.
  QRcode* code = Q->QRcode_encodeData(int(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0, l);
  if (!code) return out;
  out.width = code->width;
  out.modules.resize(size_t(code->width) * code->width);
  // Only the lowest bit of a library byte says dark or light; the others describe the module's
  // role.
  for (size_t i = 0; i < out.modules.size(); ++i) out.modules[i] = code->data[i] & 1;
  Q->QRcode_free(code);
  return out;
}

std::shared_ptr<UIImage> qrImage(const std::string& text, int sidePixels, const std::string& level) {
  QRModules m = encodeQR(text, level);
  if (m.width == 0) return nullptr;
  constexpr int kQuiet = 4;
  int total = m.width + 2 * kQuiet;
  // Whole pixels per module, so the side is rarely exactly what was asked. With 21 modules, total
  // is 29: asking 300 gives scale 10 and side 290, asking 20 gives scale 1 and side 29.
  int scale = std::max(1, sidePixels / total);
  int side = total * scale;
  // Starts as opaque white, so the margin and light modules need no drawing and dark ones only
  // clear the three colour bytes.
  std::vector<uint8_t> rgba(size_t(side) * side * 4, 255);
  for (int y = 0; y < m.width; ++y)
    for (int x = 0; x < m.width; ++x) {
      if (!m.modules[size_t(y) * m.width + x]) continue;
      for (int dy = 0; dy < scale; ++dy) {
        uint8_t* row = rgba.data() + (size_t((y + kQuiet) * scale + dy) * side + size_t(x + kQuiet) * scale) * 4;
        for (int dx = 0; dx < scale; ++dx) row[dx * 4] = row[dx * 4 + 1] = row[dx * 4 + 2] = 0;
      }
    }
  return UIImage::imageWithRGBA(rgba.data(), side, side, side * 4);
}

std::vector<CIQRCodeFeature> detectQRCodes(const uint8_t* grey, int width, int height, int stride) {
  std::vector<CIQRCodeFeature> found;
  if (!grey || width <= 0 || height <= 0 || stride < width) return found;
  // Widened before multiplying so the product cannot overflow int, and checked before the copy is
  // allocated.
  if (int64_t(width) * height > tv::imageDecodeLimit()) return found;
  std::vector<uint8_t> packed(size_t(width) * height);
  // zbar is given only a width and height, no stride, so row padding has to go.
  for (int y = 0; y < height; ++y) std::copy_n(grey + size_t(y) * stride, width, packed.data() + size_t(y) * width);
  const Reader& Z = reader();
  zbar::zbar_image_scanner_t* scanner = Z.zbar_image_scanner_create();
  // Everything is switched off first, then QR on; the other way round QR would be off as well.
  Z.zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
  Z.zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
  // Texts come back as the bytes the code holds; no guess at a legacy character set.
  Z.zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
  zbar::zbar_image_t* image = Z.zbar_image_create();
  Z.zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  Z.zbar_image_set_size(image, unsigned(width), unsigned(height));
  // zbar keeps this pointer without copying, and the null handler leaves ownership here, so packed
  // must outlive the image.
  Z.zbar_image_set_data(image, packed.data(), packed.size(), nullptr);
  if (Z.zbar_scan_image(scanner, image) > 0) {
    for (const zbar::zbar_symbol_t* s = Z.zbar_image_first_symbol(image); s; s = Z.zbar_symbol_next(s)) {
      if (Z.zbar_symbol_get_type(s) != zbar::ZBAR_QRCODE) continue;
      // Built with the explicit length, as binary data may contain NUL. The copy is needed because
      // the symbols go away with the image.
      found.push_back({std::string(Z.zbar_symbol_get_data(s), Z.zbar_symbol_get_data_length(s))});
    }
  }
  Z.zbar_image_destroy(image);
  Z.zbar_image_scanner_destroy(scanner);
  return found;
}

std::vector<CIQRCodeFeature> detectQRCodes(const std::shared_ptr<UIImage>& image) {
  if (!image) return {};
  cairo_surface_t* s = image->surface();
  // Finishes pending drawing before the pixels are read directly.
  cairo_surface_flush(s);
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  if (w <= 0 || h <= 0 || int64_t(w) * h > tv::imageDecodeLimit()) return {};
  const uint8_t* px = cairo_image_surface_get_data(s);
  if (!px) return {};
  std::vector<uint8_t> grey(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(px + size_t(y) * stride);
    for (int x = 0; x < w; ++x) {
      uint32_t p = row[x];
      uint32_t a = p >> 24, r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      // Premultiplied over white, so a transparent background reads as light.
      uint32_t lum = (r * 77 + g * 150 + b * 29) >> 8;
      // The weights add up to 256 and premultiplied channels never exceed alpha, so the sum stays
      // within 255. Opaque black gives 0, black at alpha 128 gives 127, full transparency 255.
      grey[size_t(y) * w + x] = uint8_t(lum + (255 - a));
    }
  }
  return detectQRCodes(grey.data(), w, h, w);
}

}  // namespace tv::media
