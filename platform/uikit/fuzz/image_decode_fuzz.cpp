// Pictures come from outside the program (devices' snapshots, downloads, the album): no file may crash the
// decoders, make them read out of bounds or allocate without limit.
#include <cstdint>
#include <vector>

#include "platform/uikit/image.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tv::setImageDecodeLimit(1 << 20);
  auto img = UIImage::imageWithData(std::vector<uint8_t>(data, data + size));
  if (img) {
    // Named by the signature the decoder was chosen by.
    if (size >= 2 && data[0] == 0x89) TollivaneFuzzReached("png");
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) TollivaneFuzzReached("jpeg");
    if (size >= 2 && data[0] == 'G') TollivaneFuzzReached("gif");
    img->pixelRGBA(0, 0);
    img->pixelRGBA(img->pixelWidth() - 1, img->pixelHeight() - 1);
  }
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  // Small well-formed pictures made here, so the mutations start from each format.
  const uint8_t px[] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 9, 9, 9, 0};
  auto img = UIImage::imageWithRGBA(px, 2, 2, 8);
  seeds.push_back(UIImagePNGRepresentation(img));
  seeds.push_back(UIImageJPEGRepresentation(img, 0.8));
  // A 2x2 GIF89a: two-colour palette, one LZW-coded frame.
  seeds.push_back({'G', 'I', 'F', '8',  '9', 'a',  2, 0, 2, 0, 0x80, 0, 0, 255, 0, 0, 0, 0,    255,  0x21, 0xF9, 4,
                   0,   10,  0,   0xFF, 0,   0x2C, 0, 0, 0, 0, 2,    0, 2, 0,   0, 2, 3, 0x84, 0x1D, 0x05, 0,    0x3B});
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"png", "jpeg", "gif"}; }
