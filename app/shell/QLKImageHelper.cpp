/*
 * Decodes PNG or JPEG bytes into cairo surfaces and keeps them as PNG files, one per name, in a
 * folder under the documents. The methods that take a picture name turn it into a path through
 * pathFor, which makes the folder and refuses unsuitable names. Both save methods decode,
 * re-encode and only then write, while saveImageDate also stretches onto a white canvas and sends
 * it through JPEG. Lookup falls back to a default picture from the bundle or, failing that, one
 * drawn into the caches.
 */
#include "app/shell/QLKImageHelper.h"

#include <cairo.h>
#include <turbojpeg.h>

#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/sandbox.h"
#include "platform/uikit/image.h"

namespace fs = std::filesystem;

namespace {
// Guards only the flag below; the file work of the methods takes no lock.
std::mutex g_instanceMu;
bool g_exists = false;  // guarded by g_instanceMu

// Owns one cairo surface and destroys it at scope end. Pass it by reference: a copy would destroy
// the same surface twice.
struct Surface {
  cairo_surface_t* s = nullptr;
  ~Surface() {
    if (s) cairo_surface_destroy(s);
  }
  // Cairo reports failure with a non-null surface in an error state, so the pointer alone proves
  // nothing.
  bool ok() const { return s && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS; }
};

// Feeds cairo's PNG loader from memory. It holds a reference, so the bytes must outlive it.
struct PngReader {
  const std::vector<uint8_t>& data;
  size_t at = 0;
  static cairo_status_t read(void* c, unsigned char* out, unsigned int n) {
    auto* r = static_cast<PngReader*>(c);
    // `at` never passes the size, so the subtraction cannot wrap. With 10 bytes, `at` 8 and n 4, 2
    // < 4 ends the read as an error.
    if (r->data.size() - r->at < n) return CAIRO_STATUS_READ_ERROR;
    memcpy(out, r->data.data() + r->at, n);
    r->at += n;
    return CAIRO_STATUS_SUCCESS;
  }
};

// Cairo hands over the PNG in successive pieces, so each is appended to the vector passed as `c`.
cairo_status_t appendPng(void* c, const unsigned char* data, unsigned int n) {
  static_cast<std::vector<uint8_t>*>(c)->insert(static_cast<std::vector<uint8_t>*>(c)->end(), data, data + n);
  return CAIRO_STATUS_SUCCESS;
}

// A picture from PNG or JPEG bytes; an empty surface when the bytes are neither.
void decode(const std::vector<uint8_t>& data, Surface& out) {
  static const uint8_t pngSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (data.size() >= 8 && memcmp(data.data(), pngSig, 8) == 0) {
    PngReader r{data};
    // The whole stream is read before this returns, so a reader on the stack is enough. A broken
    // PNG leaves an error surface here, which callers detect with ok().
    out.s = cairo_image_surface_create_from_png_stream(&PngReader::read, &r);
    return;
  }
  if (data.size() < 3 || data[0] != 0xFF || data[1] != 0xD8) return;
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, sub = 0, cs = 0;
  // The header is read first so that the size is checked before memory is taken: 16384 x 16384 at
  // 4 bytes a pixel is already 1 GiB.
  if (tj && tjDecompressHeader3(tj, data.data(), static_cast<unsigned long>(data.size()), &w, &h, &sub, &cs) == 0 &&
      w > 0 && h > 0 && w <= 16384 && h <= 16384) {
    out.s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (out.ok()) {
      // Cairo requires a flush before its pixels are written directly, and mark_dirty afterwards.
      cairo_surface_flush(out.s);
      // BGRX is how RGB24 pixels lie in memory on a little-endian machine. Cairo's own stride is
      // passed because its rows may be padded.
      if (tjDecompress2(tj, data.data(), static_cast<unsigned long>(data.size()), cairo_image_surface_get_data(out.s),
                        w, cairo_image_surface_get_stride(out.s), h, TJPF_BGRX, 0) != 0) {
        // Drops the partly filled surface so that ok() fails for the caller.
        cairo_surface_destroy(out.s);
        out.s = nullptr;
      } else {
        cairo_surface_mark_dirty(out.s);
      }
    }
  }
  if (tj) tjDestroy(tj);
}

// An empty result means failure; output from a broken-off encode is discarded.
std::vector<uint8_t> encodePng(cairo_surface_t* s) {
  std::vector<uint8_t> png;
  if (cairo_surface_write_to_png_stream(s, &appendPng, &png) != CAIRO_STATUS_SUCCESS) png.clear();
  return png;
}

// The JPEG round trip the stored device pictures go through (highest quality), back as a surface.
void jpegRoundTrip(cairo_surface_t* in, Surface& out) {
  int w = cairo_image_surface_get_width(in), h = cairo_image_surface_get_height(in);
  tjhandle c = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  cairo_surface_flush(in);
  // With `jpeg` null and `size` 0 TurboJPEG allocates the buffer itself, which is why tjFree
  // releases it. If compression fails, `out` stays empty.
  if (c && tjCompress2(c, cairo_image_surface_get_data(in), w, cairo_image_surface_get_stride(in), h, TJPF_BGRX, &jpeg,
                       &size, TJSAMP_444, 100, 0) == 0) {
    decode(std::vector<uint8_t>(jpeg, jpeg + size), out);
  }
  if (jpeg) tjFree(jpeg);
  if (c) tjDestroy(c);
}
}  // namespace

// The static's initialiser runs once even when threads race here, and the object is never deleted,
// so the reference stays valid until the process ends.
QLKImageHelper& QLKImageHelper::shareQlkImageHelper() {
  static QLKImageHelper* instance = [] {
    std::lock_guard<std::mutex> g(g_instanceMu);
    g_exists = true;
    return new QLKImageHelper();
  }();
  return *instance;
}

// Gives null once shareQlkImageHelper has made the shared object.
std::unique_ptr<QLKImageHelper> QLKImageHelper::alloc() {
  std::lock_guard<std::mutex> g(g_instanceMu);
  if (g_exists) return nullptr;
  return std::unique_ptr<QLKImageHelper>(new QLKImageHelper());
}

// ".." is refused anywhere, so "a..b" fails too. A NUL is refused because C file calls would end
// the path there.
bool QLKImageHelper::isValidName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::string QLKImageHelper::getAppDocumentsPath() { return tv::sandbox::documents(); }

// Errors are swallowed and the path is returned regardless; a folder that could not be made shows
// up when a later read or write fails.
std::string QLKImageHelper::creatDirectoryAtDocumentPath(const std::string& name) {
  std::string path = getAppDocumentsPath() + "/" + name;
  std::error_code ec;
  if (!fs::is_directory(path, ec)) {
    fs::remove(path, ec);
    fs::create_directories(path, ec);
  }
  return path;
}

// The folder is made even when the name is then refused.
std::optional<std::string> QLKImageHelper::pathFor(const std::string& name) {
  std::string folder = creatDirectoryAtDocumentPath("imageFold");
  if (!isValidName(name)) return std::nullopt;
  return folder + "/" + name;
}

int QLKImageHelper::saveImageDate(const std::vector<uint8_t>& data, const std::string& imageName, double width,
                                  double height) {
  auto path = pathFor(imageName);
  // Fractions are cut off: 99.9 becomes 99, and 0.5 becomes 0 and takes the removal branch below.
  int w = static_cast<int>(width), h = static_cast<int>(height);
  if (!path || w > 16384 || h > 16384) return 0;
  if (w <= 0 || h <= 0) {
    // No bitmap can be made: the name's earlier picture is gone and nothing takes its place.
    std::error_code ec;
    fs::remove(*path, ec);
    return 1;
  }
  Surface canvas;
  canvas.s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  if (!canvas.ok()) return 0;
  cairo_t* cr = cairo_create(canvas.s);
  // White shows through the picture's transparent parts, and fills the whole bitmap when the bytes
  // cannot be decoded.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  Surface picture;
  decode(data, picture);
  if (picture.ok()) {
    // Stretched to fill the whole bitmap.
    cairo_scale(cr, static_cast<double>(w) / cairo_image_surface_get_width(picture.s),
                static_cast<double>(h) / cairo_image_surface_get_height(picture.s));
    // The scale must be set before the source, which is placed using the current transform. A 200
    // x 100 picture on a 400 x 400 canvas is scaled by 2 and 4.
    cairo_set_source_surface(cr, picture.s, 0, 0);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  Surface round;
  jpegRoundTrip(canvas.s, round);
  if (!round.ok()) return 0;
  std::vector<uint8_t> png = encodePng(round.s);
  // Called on the main thread: the file is replaced at once and its flush to the disk is not waited for.
  return !png.empty() && tv::replaceFileFlushingLater(*path, png.data(), png.size()) ? 1 : 0;
}

// Unlike saveImageDate, this skips the canvas and the JPEG step, so a PNG's transparency survives;
// a JPEG is stored as PNG too.
int QLKImageHelper::writeImageToLocal(const std::vector<uint8_t>& data, const std::string& imageName) {
  auto path = pathFor(imageName);
  if (!path) return 0;
  if (data.empty()) {
    // Nothing to store: the name's earlier picture is gone, so the default picture shows again.
    std::error_code ec;
    fs::remove(*path, ec);
    return 1;
  }
  Surface picture;
  decode(data, picture);
  if (!picture.ok()) return 0;
  std::vector<uint8_t> png = encodePng(picture.s);
  return !png.empty() && tv::writeFileAtomically(*path, png.data(), png.size()) ? 1 : 0;
}

// A refused name also gets the default picture; the result is empty only when no default can be
// found, drawn or written.
std::string QLKImageHelper::getImagePahtFromFold(const std::string& imageName) {
  auto path = pathFor(imageName);
  std::error_code ec;
  if (path && fs::is_regular_file(*path, ec)) return *path;
  std::string def = NSBundle::mainBundle().pathForResource("dev_device_default_icon", "png");
  if (def.empty()) def = NSBundle::mainBundle().pathForResource("dev_device_default_icon@2x", "png");
  if (!def.empty()) return def;
  // The bundle draws its pictures at run time: the default one is written once to the caches for callers that
  // read a file.
  auto drawn = UIImage::imageNamed("dev_device_default_icon");
  if (!drawn) return "";
  // The scale is part of the name, so a picture drawn at scale 2 ends in "@2x.png" and never
  // stands in for another scale. An existing file is reused unchecked.
  const std::string file = tv::sandbox::caches() + "/NamedPictures/dev_device_default_icon@" +
                           std::to_string(static_cast<int>(drawn->scale())) + "x.png";
  if (!fs::is_regular_file(file, ec)) {
    fs::create_directories(fs::path(file).parent_path(), ec);
    const auto png = UIImagePNGRepresentation(drawn);
    if (!tv::writeFileAtomically(file, std::string(png.begin(), png.end()))) return "";
  }
  return file;
}

// Returns the stored file's bytes undecoded, or nothing when it cannot be read; there is no
// fallback to the default picture.
std::optional<std::vector<uint8_t>> QLKImageHelper::getSaveDefaultImage(const std::string& imageName) {
  auto path = pathFor(imageName);
  if (!path) return std::nullopt;
  auto text = tv::readFile(*path);
  if (!text) return std::nullopt;
  return std::vector<uint8_t>(text->begin(), text->end());
}

// True only when a file was really removed; a missing file or a failed removal gives false.
bool QLKImageHelper::deleteLocalImageFromFold(const std::string& imageName) {
  auto path = pathFor(imageName);
  std::error_code ec;
  return path && fs::remove(*path, ec);
}
