/*
 * Copies the string tables, then draws each table picture once just to learn its pixel size and
 * writes a flat PNG in its place, switching the bundle path during that loop.
 */
#include "testkit/uikit/plain_pictures.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/foundation/environment.h"
#include "platform/uikit/image.h"
#include "platform/uikit/pictures.h"

namespace fs = std::filesystem;

namespace tk {

bool makePlainPictureBundle(const std::string& from, const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  for (const auto& entry : fs::directory_iterator(from, ec))
    if (entry.is_directory() && entry.path().extension() == ".lproj")
      fs::copy(entry.path(), fs::path(dir) / entry.path().filename(),
               fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  const std::string before = tv::Environment::bundlePath();
  // The picture lookups take no path, so `from` has to be the current bundle until the loop ends.
  tv::Environment::setBundlePath(from);
  bool ok = true;
  for (const auto& name : tv::tablePictureNames()) {
    auto drawn = tv::tablePicture(name, 2);
    if (!drawn) continue;
    const int w = drawn->pixelWidth(), h = drawn->pixelHeight();
    // Each byte is 0x80, alpha included, so the pictures are half transparent.
    std::vector<uint8_t> grey(static_cast<size_t>(w) * h * 4, 0x80);
    auto png = UIImagePNGRepresentation(UIImage::imageWithRGBA(grey.data(), w, h, w * 4));
    const fs::path file = fs::path(dir) / (name + "@2x.png");
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // One failed write keeps the result false, yet the remaining pictures are still written.
    ok = ok && out.good();
  }
  tv::Environment::setBundlePath(before);
  return ok;
}

}  // namespace tk
