/*
 * Turns encoded bytes, raw pixel buffers and drawing callbacks into pictures over cairo surfaces,
 * then draws them, reads them back or encodes them. A named request goes from name to bundle path
 * to a cache, and on a miss through the decoder chosen by the data's first bytes; a name with no
 * file falls to the picture table. Decoders hand their surfaces over to UIImage, which destroys
 * them, while copies take a cairo reference. One mutex guards the decode limit and another the
 * cache. A picture made from a callback gets its pixels on the first call of surface(), so drawing
 * and reading go through it.
 */
#include "platform/uikit/image.h"

#include <gif_lib.h>
#include <limits.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <turbojpeg.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/pictures.h"
#include "platform/uikit/screen.h"

namespace tv {
namespace {

constexpr int kMaxSide = 16384;
std::mutex g_limitMu;
int64_t g_limit = 40LL * 1000 * 1000;  // guarded by g_limitMu

// The sides are checked before the product, so w * h is at most 16384 * 16384 and cannot overflow
// 64 bits. With the default limit 8000 x 5000 passes exactly and 8001 x 5000 does not; a limit of
// zero or less refuses every size. It takes g_limitMu through imageDecodeLimit(), so a caller must
// not hold that mutex.
bool withinLimit(int64_t w, int64_t h) {
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= imageDecodeLimit();
}

// cairo reports failure through an error surface rather than null, and that object still has to be
// released. Callers therefore get either a usable surface they own or nullptr.
cairo_surface_t* newSurface(int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

// Builds cairo's ARGB32 word, whose colours must be stored already multiplied by alpha. Adding 127
// before the division rounds to nearest: r = 200 at a = 128 gives (25600 + 127) / 255 = 100.
// Opaque pixels skip the arithmetic, since it would return them unchanged.
inline uint32_t packPremultiplied(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (a != 255) {
    r = (r * a + 127) / 255;
    g = (g * a + 127) / 255;
    b = (b * a + 127) / 255;
  }
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Uses libpng's simplified API in two steps: the header is read first so that the size can be
// checked before memory for the pixels is taken. The result is one owned surface, or nullptr on
// any failure.
cairo_surface_t* decodePng(const uint8_t* data, size_t size) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, data, size)) return nullptr;
  if (!withinLimit(img.width, img.height)) {
    png_image_free(&img);
    return nullptr;
  }
  // Asking for RGBA makes libpng convert palette, grey and 16-bit files, so the loop below handles
  // one layout only. The format must be set before PNG_IMAGE_SIZE, which computes the buffer size
  // from it.
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&img);
    return nullptr;
  }
  int w = static_cast<int>(img.width), h = static_cast<int>(img.height);
  cairo_surface_t* s = newSurface(w, h);
  if (!s) return nullptr;
  cairo_surface_flush(s);
  uint8_t* dst = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    // Rows are located by cairo's stride, which may exceed w * 4, while the RGBA source is tightly
    // packed.
    auto* row = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * stride);
    const uint8_t* src = rgba.data() + static_cast<size_t>(y) * w * 4;
    for (int x = 0; x < w; ++x) row[x] = packPremultiplied(src[4 * x], src[4 * x + 1], src[4 * x + 2], src[4 * x + 3]);
  }
  // cairo has to be told that its memory was written directly; the flush before the writes and
  // this call after them belong together.
  cairo_surface_mark_dirty(s);
  return s;
}

// Decodes straight into the surface's memory, with no buffer between. TJPF_BGRA has the byte order
// of ARGB32 on a little-endian machine, and TurboJPEG fills the alpha byte with 255, so no
// premultiplying is needed. The handle is destroyed on each path after it was opened.
cairo_surface_t* decodeJpeg(const uint8_t* data, size_t size) {
  if (size > ULONG_MAX) return nullptr;
  tjhandle h = tjInitDecompress();
  if (!h) return nullptr;
  int w = 0, ht = 0, sub = 0, cs = 0;
  cairo_surface_t* s = nullptr;
  if (tjDecompressHeader3(h, data, static_cast<unsigned long>(size), &w, &ht, &sub, &cs) == 0 && withinLimit(w, ht)) {
    s = newSurface(w, ht);
    if (s) {
      cairo_surface_flush(s);
      // Truncated or damaged data is refused rather than shown half grey, and a progressive file may not
      // make the decoder run through endless scans.
      if (tjDecompress2(h, data, static_cast<unsigned long>(size), cairo_image_surface_get_data(s), w,
                        cairo_image_surface_get_stride(s), ht, TJPF_BGRA,
                        TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
        cairo_surface_destroy(s);
        s = nullptr;
      } else {
        cairo_surface_mark_dirty(s);
      }
    }
  }
  tjDestroy(h);
  return s;
}

// Read cursor over bytes it does not own; they must outlive the giflib handle. `at` never passes
// `size`, which keeps the subtraction in gifRead from wrapping.
struct GifReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
};

// giflib's input callback. Near the end it hands out fewer bytes than asked, and 0 once all are
// used, which giflib takes as a read error; that is how a cut-off file ends the decode.
int gifRead(GifFileType* gif, GifByteType* buf, int len) {
  auto* r = static_cast<GifReader*>(gif->UserData);
  if (len < 0) return 0;
  size_t n = std::min(static_cast<size_t>(len), r->size - r->at);
  std::memcpy(buf, r->data + r->at, n);
  r->at += n;
  return static_cast<int>(n);
}

// Composes each GIF image onto one persistent canvas and snapshots the whole canvas as a frame,
// because an image may cover only part of the screen and rely on what earlier ones left. The
// result is all or nothing: any error clears `ok`, and the frames made so far are destroyed at the
// end.
DecodedFrames decodeGif(const uint8_t* data, size_t size) {
  DecodedFrames out;
  GifReader reader{data, size};
  int err = 0;
  GifFileType* gif = DGifOpen(&reader, gifRead, &err);
  if (!gif) return out;
  const int w = gif->SWidth, h = gif->SHeight;
  bool ok = withinLimit(w, h);
  // The canvas starts fully transparent and is allocated only if the size passed the check.
  // `previous` stays empty until an image asks to be undone after it was shown.
  std::vector<uint32_t> canvas(ok ? static_cast<size_t>(w) * h : 0, 0), previous;
  std::vector<GifPixelType> line;
  GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  // Every frame is a full canvas: all of them together may not hold more pixels than one picture may.
  const int64_t maxFrames = std::max<int64_t>(1, imageDecodeLimit() / std::max<int64_t>(1, int64_t(w) * h));
  // At 1000 x 1000 and the default limit, maxFrames is 40, and a 41st image makes the whole file
  // fail. The inner max(1, ...) avoids dividing by zero for an empty screen, and the outer one
  // allows a single frame.
  GifRecordType type = UNDEFINED_RECORD_TYPE;
  while (ok && type != TERMINATE_RECORD_TYPE) {
    if (DGifGetRecordType(gif, &type) != GIF_OK) {
      ok = false;
      break;
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) != GIF_OK) {
        ok = false;
        break;
      }
      // The control block comes before the image it describes, so its delay, transparent index and
      // disposal are held in `gcb` until that image is read. The length byte must be 4, the size
      // giflib expects to unpack.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] == 4) DGifExtensionToGCB(ext[0], ext + 1, &gcb);
      // The remaining sub-blocks must be consumed even when unused, or the next record type would
      // be read from the middle of the extension. The break leaves only this inner loop; the
      // cleared `ok` then ends the outer one.
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) != GIF_OK) {
          ok = false;
          break;
        }
      }
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) != GIF_OK) {
        ok = false;
        break;
      }
      const GifImageDesc& d = gif->Image;
      // An image's own colour table takes precedence over the one for the whole screen.
      const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
      if (!map || d.Width <= 0 || d.Height <= 0 || d.Width > kMaxSide || d.Height > kMaxSide ||
          static_cast<int64_t>(out.frames.size()) >= maxFrames) {
        ok = false;
        break;
      }
      // Saved before this image is painted, since this disposal mode brings back what was there
      // before it.
      if (gcb.DisposalMode == DISPOSE_PREVIOUS) previous = canvas;
      line.assign(static_cast<size_t>(d.Width), 0);
      // Interlaced rows arrive in four passes. For a height of 10 they are 0, 8, then 4, then 2,
      // 6, then 1, 3, 5, 7, 9; other images take one pass with a step of 1.
      static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
      int passes = d.Interlace ? 4 : 1;
      for (int p = 0; p < passes && ok; ++p) {
        for (int y = d.Interlace ? kStart[p] : 0; y < d.Height; y += d.Interlace ? kStep[p] : 1) {
          // The line is read before the position test, because rows outside the canvas still have
          // to be taken out of the compressed stream to reach the next ones.
          if (DGifGetLine(gif, line.data(), d.Width) != GIF_OK) {
            ok = false;
            break;
          }
          int cy = d.Top + y;
          if (cy < 0 || cy >= h) continue;
          for (int x = 0; x < d.Width; ++x) {
            int cx = d.Left + x;
            int idx = line[static_cast<size_t>(x)];
            // Skipped pixels keep what the canvas already shows: those are columns off the canvas,
            // the transparent index, and indices beyond the colour table, which would read past
            // its end.
            if (cx < 0 || cx >= w || idx == gcb.TransparentColor || idx >= map->ColorCount) continue;
            const GifColorType& c = map->Colors[idx];
            // GIF pixels are either skipped or opaque, so alpha is 255 and the colours need no
            // premultiplying.
            canvas[static_cast<size_t>(cy) * w + cx] =
                0xFF000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
          }
        }
      }
      if (!ok) break;
      cairo_surface_t* s = newSurface(w, h);
      if (!s) {
        ok = false;
        break;
      }
      cairo_surface_flush(s);
      for (int y = 0; y < h; ++y)
        std::memcpy(cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s),
                    canvas.data() + static_cast<size_t>(y) * w, static_cast<size_t>(w) * 4);
      cairo_surface_mark_dirty(s);
      out.frames.push_back(s);
      // Delays are in hundredths of a second: three frames of 10 add up to 0.3.
      out.duration += gcb.DelayTime / 100.0;
      // Disposal runs after the snapshot, so it affects only what the next image is painted on.
      // The background is cleared to transparent, within the part of the image's rectangle that
      // lies on the canvas.
      if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
        for (int y = std::max(0, d.Top); y < std::min(h, d.Top + d.Height); ++y)
          for (int x = std::max(0, d.Left); x < std::min(w, d.Left + d.Width); ++x)
            canvas[static_cast<size_t>(y) * w + x] = 0;
      } else if (gcb.DisposalMode == DISPOSE_PREVIOUS && previous.size() == canvas.size()) {
        canvas = previous;
      }
      // A control block applies to one image; without this reset an image lacking its own would
      // inherit the last delay and transparent index.
      gcb = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
  }
  DGifCloseFile(gif, &err);
  // A file that ends without error but holds no image also gives an empty result.
  if (!ok || out.frames.empty()) {
    for (auto* s : out.frames) cairo_surface_destroy(s);
    out.frames.clear();
    out.duration = 0;
  }
  return out;
}

// A file's bytes, none when it cannot be read (a folder of that name among them: a stream throws on reading one).
std::vector<uint8_t> readFileBytes(const std::string& path) {
  const std::optional<std::string> text = tv::readFile(path);
  return text ? std::vector<uint8_t>(text->begin(), text->end()) : std::vector<uint8_t>();
}

// A regular file whose real path (links followed) is inside `root`. Most names asked for have no file (their
// pictures are drawn from the table), so a name with no regular file behind it is answered by one stat, before
// either path is resolved (each resolution reads every component as a link).
bool fileInside(const std::string& root, const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char realRoot[PATH_MAX], realFile[PATH_MAX];
  if (!::realpath(root.c_str(), realRoot) || !::realpath(path.c_str(), realFile)) return false;
  // The byte after the root must be a slash, so with root /app the file /app2/x.png is refused
  // although it begins with the same characters. Resolving both paths first means a link inside
  // the root that points outside it is refused too.
  std::string r = realRoot, f = realFile;
  return f.size() > r.size() && f.compare(0, r.size(), r) == 0 && f[r.size()] == '/' && ::stat(realFile, &st) == 0 &&
         S_ISREG(st.st_mode);
}

}  // namespace

// The limit is read afresh at each check, so a change affects later decodes and leaves pictures
// already made as they are.
void setImageDecodeLimit(int64_t pixels) {
  std::lock_guard<std::mutex> lk(g_limitMu);
  g_limit = pixels;
}
int64_t imageDecodeLimit() {
  std::lock_guard<std::mutex> lk(g_limitMu);
  return g_limit;
}

// The format is chosen by the leading bytes, never by a file name, so a JPEG stored as .png still
// decodes. Each signature is compared only after the size is known to cover it. Unknown data gives
// no frames, the same answer as a failed decode.
DecodedFrames decodeImage(const uint8_t* data, size_t size) {
  DecodedFrames out;
  if (!data || size < 4) return out;
  if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) {
    if (auto* s = decodePng(data, size)) out.frames.push_back(s);
  } else if (data[0] == 0xFF && data[1] == 0xD8) {
    if (auto* s = decodeJpeg(data, size)) out.frames.push_back(s);
  } else if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0)) {
    out = decodeGif(data, size);
  }
  return out;
}

std::string resolveImageName(const std::string& name, double scale) {
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
    return "";
  // No component may step out of the bundle.
  size_t at = 0;
  // Whole components are compared, so "a..b" is allowed and "a/../b" is not. The loop runs while
  // at <= size because a trailing slash leaves `at` equal to the size, where substr still validly
  // returns an empty part.
  while (at <= name.size()) {
    size_t slash = name.find('/', at);
    std::string part = name.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    if (part == "..") return "";
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  std::string base = name, ext;
  auto dot = name.rfind('.');
  auto lastSlash = name.rfind('/');
  if (dot != std::string::npos && (lastSlash == std::string::npos || dot > lastSlash)) {
    std::string e = name.substr(dot + 1);
    if (e == "png" || e == "jpg" || e == "jpeg" || e == "gif" || e == "PNG" || e == "JPG") {
      base = name.substr(0, dot);
      ext = e;
    }
  }
  std::vector<std::string> suffixes;
  if (scale >= 3)
    suffixes = {"@3x", "@2x", ""};
  else if (scale >= 2)
    suffixes = {"@2x", "@3x", ""};
  else
    suffixes = {"", "@2x", "@3x"};
  std::vector<std::string> exts = ext.empty() ? std::vector<std::string>{"png", "jpg"} : std::vector<std::string>{ext};
  std::string root = NSBundle::mainBundle().bundlePath();
  for (const auto& sfx : suffixes)
    for (const auto& e : exts) {
      std::string rel = base + sfx + "." + e;
      if (fileInside(root, root + "/" + rel)) return rel;
    }
  return "";
}

}  // namespace tv

// --- UIImage ---------------------------------------------------------------------------------------------------

UIImage::UIImage(cairo_surface_t* surface, double scale) : surface_(surface), scale_(scale > 0 ? scale : 1) {
  if (surface_) {
    pixelWidth_ = cairo_image_surface_get_width(surface_);
    pixelHeight_ = cairo_image_surface_get_height(surface_);
  }
}
// The size is declared up front so that layout can use it before any pixels exist. drawn_ is
// initialised from the stored draw_, which works because the header declares draw_ first; an empty
// callback makes the picture count as drawn, with no surface.
UIImage::UIImage(int pixelWidth, int pixelHeight, double scale, std::function<cairo_surface_t*()> draw)
    : surface_(nullptr),
      scale_(scale > 0 ? scale : 1),
      pixelWidth_(std::max(0, pixelWidth)),
      pixelHeight_(std::max(0, pixelHeight)),
      draw_(std::move(draw)),
      drawn_(!draw_) {}
UIImage::~UIImage() {
  if (surface_) cairo_surface_destroy(surface_);
}

// Fast path and one-time path: once drawn_ is seen true, the acquire load guarantees that surface_
// written before the release store is visible, so later calls need no lock. The callback must not
// ask this same picture for its surface, as call_once would wait on itself. A failed draw is
// final, and later calls return null again.
cairo_surface_t* UIImage::surface() const {
  if (!drawn_.load(std::memory_order_acquire)) {
    std::call_once(drawOnce_, [this] {
      cairo_surface_t* s = draw_ ? draw_() : nullptr;
      if (s &&
          (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE ||
           cairo_image_surface_get_width(s) != pixelWidth_ || cairo_image_surface_get_height(s) != pixelHeight_)) {
        cairo_surface_destroy(s);  // not the picture it said it would be
        s = nullptr;
      }
      surface_ = s;
      // Dropping the callback frees what it captured, such as the source picture that a sharing()
      // copy keeps alive.
      draw_ = nullptr;
      drawn_.store(true, std::memory_order_release);
    });
  }
  return surface_;
}

bool UIImage::drawn() const { return drawn_.load(std::memory_order_acquire); }

// Carries over pixels, scale, opacity and recipe only; name, cap insets, frames and duration are
// left for the caller to set. The picture must be owned by a shared_ptr, since the undrawn branch
// calls shared_from_this().
std::shared_ptr<UIImage> UIImage::sharing() const {
  std::shared_ptr<UIImage> copy;
  if (drawn()) {
    cairo_surface_t* s = surface_ ? cairo_surface_reference(surface_) : nullptr;
    copy = std::make_shared<UIImage>(s, scale_);
  } else {
    // Not drawn yet: the copy draws through this one, so both show the one set of pixels, drawn once.
    auto self = shared_from_this();
    // Each picture destroys its own surface, so the copy needs a reference of its own to the
    // shared pixels.
    copy = std::make_shared<UIImage>(pixelWidth_, pixelHeight_, scale_, [self]() -> cairo_surface_t* {
      cairo_surface_t* s = self->surface();
      return s ? cairo_surface_reference(s) : nullptr;
    });
  }
  copy->opaque = opaque;
  copy->recipe_ = recipe_;
  return copy;
}

// The function sits behind a shared pointer, so copies share one recipe instead of duplicating its
// captures. An empty function clears it.
void UIImage::setRecipe(std::function<void(cairo_t*)> recipe) {
  recipe_ = recipe ? std::make_shared<const std::function<void(cairo_t*)>>(std::move(recipe)) : nullptr;
}

namespace {
double scaleOfFile(const std::string& path) {
  auto dot = path.rfind('.');
  std::string stem = path.substr(0, dot);
  if (stem.size() >= 3 && stem.compare(stem.size() - 3, 3, "@3x") == 0) return 3;
  if (stem.size() >= 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0) return 2;
  return 1;
}

// Takes over the surfaces in `d`. A single frame becomes a plain picture, so a one-frame GIF is
// not animated; with more, each frame gets its own picture under an animated one.
std::shared_ptr<UIImage> fromFrames(tv::DecodedFrames d, double scale) {
  if (d.frames.empty()) return nullptr;
  if (d.frames.size() == 1) return std::make_shared<UIImage>(d.frames[0], scale);
  std::vector<std::shared_ptr<UIImage>> frames;
  for (auto* s : d.frames) frames.push_back(std::make_shared<UIImage>(s, scale));
  return UIImage::animatedImageWithImages(frames, d.duration);
}
}  // namespace

namespace {
// Pictures by name, decoded once, as the platform keeps them. An entry is used only while its file is the
// one decoded (same size and change time), so a bundle file replaced on disk is read again.
struct NamedPicture {
  int64_t size = 0, changedNs = 0;
  std::shared_ptr<UIImage> image;
};
std::mutex g_namedMu;
std::map<std::string, NamedPicture> g_named;  // guarded by g_namedMu; key: requested name, '\0', file path

// Puts the change time into one nanosecond count, so two writes within the same second can still
// be told apart.
bool fileStamp(const std::string& path, int64_t& size, int64_t& changedNs) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  size = st.st_size;
  changedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}
}  // namespace

namespace {
// The table's name for a requested one: without a picture file's extension or scale suffix.
std::string tableName(const std::string& name) {
  std::string base = name;
  for (const char* ext : {".png", ".jpg", ".jpeg", ".gif", ".PNG", ".JPG"}) {
    size_t n = std::strlen(ext);
    if (base.size() > n && base.compare(base.size() - n, n, ext) == 0) {
      base.resize(base.size() - n);
      break;
    }
  }
  for (const char* sfx : {"@2x", "@3x"})
    if (base.size() > 3 && base.compare(base.size() - 3, 3, sfx) == 0) base.resize(base.size() - 3);
  return base;
}
}  // namespace

// Looks for a file first, then for a table picture, and returns nullptr if neither exists. File
// pictures are cached here, and failed loads are not, so those are tried again on the next call.
std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name) {
  double scale = UIScreen::mainScreen().scale();
  std::string rel = tv::resolveImageName(name, scale);
  if (rel.empty()) {
    // No file: the picture is drawn from the bundle's table under the name asked for.
    if (name.empty() || name.find('\0') != std::string::npos) return nullptr;
    auto drawn = tv::tablePicture(tableName(name), scale);
    if (!drawn) {
      // A path (a downloaded or cached file its caller reads next) is no picture name.
      if (name[0] != '/') tv::noteMissingPicture(name);
      return nullptr;
    }
    if (drawn->name == name) return drawn;
    // The same pixels under the exact name asked for, so a view tells which picture it shows.
    auto named = drawn->sharing();
    named->name = name;
    return named;
  }
  std::string path = NSBundle::mainBundle().bundlePath() + "/" + rel;
  // The path is part of the key because the same name may resolve to another file at another
  // scale. The zero byte cannot occur in the name, as resolveImageName refuses such names, so it
  // separates the two parts without ambiguity.
  std::string key = name + '\0' + path;
  int64_t size = 0, changedNs = 0;
  // The stamp is taken before the file is read. If the file changes in between, the entry holds
  // the older stamp, the next call finds a mismatch, and the picture is decoded again.
  bool stamped = fileStamp(path, size, changedNs);
  if (stamped) {
    std::lock_guard<std::mutex> lk(g_namedMu);
    auto it = g_named.find(key);
    if (it != g_named.end() && it->second.size == size && it->second.changedNs == changedNs) return it->second.image;
  }
  // Decoding runs without g_namedMu, so a slow file does not hold up lookups of other names.
  auto img = imageWithContentsOfFile(path);
  if (!img) return nullptr;
  // The name is set before the picture enters the cache, where other threads can reach it.
  img->name = name;
  if (stamped) {
    std::lock_guard<std::mutex> lk(g_namedMu);
    g_named[key] = NamedPicture{size, changedNs, img};
  }
  return img;
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::string& path) {
  auto bytes = tv::readFileBytes(path);
  return fromFrames(tv::decodeImage(bytes.data(), bytes.size()), scaleOfFile(path));
}

std::shared_ptr<UIImage> UIImage::imageWithData(const std::vector<uint8_t>& data, double scale) {
  return fromFrames(tv::decodeImage(data.data(), data.size()), scale);
}

// The still picture is a copy of the first frame on a surface of its own, and the frames stay
// shared with the caller's. Size and scale come from the first frame.
std::shared_ptr<UIImage> UIImage::animatedImageWithImages(const std::vector<std::shared_ptr<UIImage>>& images,
                                                          double duration) {
  if (images.empty() || !images[0]) return nullptr;
  // The picture shows its first frame when drawn still.
  auto first = images[0];
  cairo_surface_t* s = cairo_surface_create_similar_image(first->surface(), CAIRO_FORMAT_ARGB32, first->pixelWidth(),
                                                          first->pixelHeight());
  cairo_t* cr = cairo_create(s);
  cairo_set_source_surface(cr, first->surface(), 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  auto img = std::make_shared<UIImage>(s, first->scale());
  img->images = images;
  img->duration = duration;
  return img;
}

namespace {
// Copies the pixels row by row through `pixel`, so the source buffer may be released afterwards. A
// stride above w * bpp is fine for padded rows: a BGR24 row of 5 pixels needs 15 bytes and may be
// 16 apart. A smaller one is refused, since rows would overlap. The picture has scale 1.
template <typename Pixel>
std::shared_ptr<UIImage> fromBuffer(const uint8_t* data, int w, int h, int stride, int bpp, Pixel pixel) {
  if (!data || w <= 0 || h <= 0 || stride < w * bpp || !tv::withinLimit(w, h)) return nullptr;
  cairo_surface_t* s = tv::newSurface(w, h);
  if (!s) return nullptr;
  cairo_surface_flush(s);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) +
                                            static_cast<size_t>(y) * cairo_image_surface_get_stride(s));
    const uint8_t* src = data + static_cast<size_t>(y) * stride;
    for (int x = 0; x < w; ++x) row[x] = pixel(src + x * bpp);
  }
  cairo_surface_mark_dirty(s);
  return std::make_shared<UIImage>(s, 1);
}
}  // namespace

std::shared_ptr<UIImage> UIImage::imageWithBGR24(const uint8_t* data, int width, int height, int stride) {
  return fromBuffer(data, width, height, stride, 3, [](const uint8_t* p) {
    return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
  });
}

std::shared_ptr<UIImage> UIImage::imageWithRGBA(const uint8_t* data, int width, int height, int stride) {
  return fromBuffer(data, width, height, stride, 4,
                    [](const uint8_t* p) { return tv::packPremultiplied(p[0], p[1], p[2], p[3]); });
}

int UIImage::pixelWidth() const { return pixelWidth_; }
int UIImage::pixelHeight() const { return pixelHeight_; }
// Points, not pixels: 90 pixels at scale 3 measure 30.
CGSize UIImage::size() const { return CGSizeMake(pixelWidth() / scale_, pixelHeight() / scale_); }

uint32_t UIImage::pixelRGBA(int x, int y) const {
  cairo_surface_t* pixels = surface();
  if (!pixels || x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return 0;
  cairo_surface_flush(pixels);
  uint32_t v = *reinterpret_cast<const uint32_t*>(
      cairo_image_surface_get_data(pixels) + static_cast<size_t>(y) * cairo_image_surface_get_stride(pixels) + 4 * x);
  uint32_t a = v >> 24, r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
  // Undoes the premultiplying with rounding. Low alpha loses precision, so values need not come
  // back exactly: red 200 at alpha 128 is stored as 100 and returns as (25500 + 64) / 128 = 199.
  // The result is packed with red in the top byte and alpha in the lowest.
  if (a != 0 && a != 255) {
    r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
    g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
    b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
  }
  return (r << 24) | (g << 16) | (b << 8) | a;
}

std::shared_ptr<UIImage> UIImage::resizableImageWithCapInsets(UIEdgeInsets insets) const {
  auto img = sharing();
  img->name = name;
  img->capInsets = insets;
  return img;
}

// Turns the old cap form into insets that leave one point to stretch: width 30 with left 10 gives
// right = 30 - 10 - 1 = 19. A cap of 0 leaves both insets of that axis at 0, so it stretches as a
// whole. The max keeps a cap wider than the picture from giving a negative inset.
std::shared_ptr<UIImage> UIImage::stretchableImageWithLeftCapWidth(long left, long top) const {
  CGSize s = size();
  // The phone stretches the one column (row) after the cap.
  double right = left > 0 ? s.width - left - 1 : 0, bottom = top > 0 ? s.height - top - 1 : 0;
  return resizableImageWithCapInsets(UIEdgeInsetsMake(top, left, std::max(0.0, bottom), std::max(0.0, right)));
}

// Without a current context nothing is drawn. The context's own alpha multiplies the one passed
// in.
void UIImage::drawInRect(CGRect rect, double alpha) const {
  if (CGContext* c = UIGraphicsGetCurrentContext()) draw(c->cairo(), rect, alpha * c->paint().alpha);
}

namespace {
// Whether what `cr` lets through is whole pixels of its target: rectangles with whole-pixel corners, unturned. There
// an opaque picture's pixels are copied in; at part-covered pixels (a fractional or rounded edge, a turn) cairo
// would replace through a mask, more work than the blend it spares.
bool coversWholePixels(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xy != 0 || m.yx != 0) return false;
  // A clip that is not made of rectangles gives a list with an error status, which counts as not
  // whole. The list has to be destroyed in that case too.
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  bool whole = list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles > 0;
  for (int i = 0; whole && i < list->num_rectangles; ++i) {
    const cairo_rectangle_t& r = list->rectangles[i];
    double x1 = r.x, y1 = r.y, x2 = r.x + r.width, y2 = r.y + r.height;
    // The test is made in device pixels: an edge at 10.5 is whole under a scale of 2, where it
    // lands on 21, but not under a scale of 1. The small tolerance absorbs rounding in the
    // transform.
    cairo_user_to_device(cr, &x1, &y1);
    cairo_user_to_device(cr, &x2, &y2);
    for (double v : {x1, y1, x2, y2}) whole = whole && std::abs(v - std::round(v)) < 1e-6;
  }
  cairo_rectangle_list_destroy(list);
  return whole;
}
}  // namespace

// Picks the cheapest way in order: nothing if out of sight, the recipe if stretched, otherwise the
// pixels, whole or in nine slices. surface() is called only after the first two, so a picture that
// never needs pixels never makes them.
void UIImage::draw(cairo_t* cr, CGRect rect, double alpha) const {
  if (rect.size.width <= 0 || rect.size.height <= 0) return;
  // A picture wholly outside what the context lets through (a scroll view's page out of sight) leaves no pixel:
  // it is not drawn, nor its pixels made.
  double cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
  cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
  if (cx2 <= cx1 || cy2 <= cy1 || rect.origin.x >= cx2 || rect.origin.y >= cy2 ||
      rect.origin.x + rect.size.width <= cx1 || rect.origin.y + rect.size.height <= cy1)
    return;
  CGSize s = size();
  const UIEdgeInsets& ci = capInsets;
  // Insets that together exceed the picture are ignored and it is stretched whole, as the slices
  // between them would have negative size.
  const bool sliced = !(ci == UIEdgeInsetsZero || ci.left + ci.right > s.width || ci.top + ci.bottom > s.height);
  const bool stretched = std::abs(rect.size.width - s.width) > 1e-9 || std::abs(rect.size.height - s.height) > 1e-9;
  if (recipe_ && !sliced && stretched && alpha >= 1 && cairo_get_operator(cr) == CAIRO_OPERATOR_OVER && s.width > 0 &&
      s.height > 0) {
    // Drawn at the size it is shown: the shapes and glyphs land on the target's pixels as they are, where a stretch
    // would first fill a picture of its own size and then sample every target pixel from it.
    cairo_save(cr);
    // The clip is set in the caller's coordinates, before the scale, and keeps the recipe from
    // painting outside `rect`. The scale then maps the picture's own points onto it: 30 points
    // shown at 60 are scaled by 2.
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cr);
    cairo_translate(cr, rect.origin.x, rect.origin.y);
    cairo_scale(cr, rect.size.width / s.width, rect.size.height / s.height);
    (*recipe_)(cr);
    cairo_restore(cr);
    return;
  }
  cairo_surface_t* pixels = surface();
  if (!pixels) return;
  // Each slice samples only its own part of the picture, so a stretched edge never takes in its neighbour.
  auto slice = [&](double sx, double sy, double sw, double sh, double dx, double dy, double dw, double dh) {
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    // The whole picture is sampled from its own surface: a sub-rectangle, stretched with its edges padded, is first
    // copied out by cairo (every pixel of the picture again, into freshly faulted pages).
    const bool whole = sx == 0 && sy == 0 && sw == s.width && sh == s.height;
    // Both branches yield a reference to release, so the single destroy at the end fits either.
    // Source rectangles are in points and are multiplied by scale_ to reach pixels.
    cairo_surface_t* part =
        whole ? cairo_surface_reference(pixels)
              : cairo_surface_create_for_rectangle(pixels, sx * scale_, sy * scale_, sw * scale_, sh * scale_);
    cairo_save(cr);
    cairo_rectangle(cr, dx, dy, dw, dh);
    cairo_clip(cr);
    // Asked after the slice's clip is set, because the answer must cover this rectangle together
    // with any clip the caller had.
    const bool replaces =
        opaque && alpha >= 1 && cairo_get_operator(cr) == CAIRO_OPERATOR_OVER && coversWholePixels(cr);
    cairo_translate(cr, dx, dy);
    // Maps source pixels to the target: a 30 point slice at scale 3 is 90 pixels, and shown 60
    // wide it gets 60 / 30 / 3, about 0.667 per pixel.
    cairo_scale(cr, dw / sw / scale_, dh / sh / scale_);
    cairo_set_source_surface(cr, part, 0, 0);
    // Without padding, filtering at the border would mix in transparent pixels and fade the edges.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    if (replaces) {
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_paint(cr);
    } else {
      cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
    cairo_surface_destroy(part);
  };
  if (!sliced) {
    slice(0, 0, s.width, s.height, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    return;
  }
  // Cut lines in the source and the target. A picture 30 wide with insets 10 and 19 is cut at 0,
  // 10, 11, 30; drawn from 0 to 100, the target cuts are 0, 10, 81, 100. The corners keep their
  // size and the one-point middle spreads over 71. Slices without area, as with a zero inset, are
  // dropped by the lambda.
  double sxs[4] = {0, ci.left, s.width - ci.right, s.width};
  double sys[4] = {0, ci.top, s.height - ci.bottom, s.height};
  double dxs[4] = {rect.origin.x, rect.origin.x + ci.left, CGRectGetMaxX(rect) - ci.right, CGRectGetMaxX(rect)};
  double dys[4] = {rect.origin.y, rect.origin.y + ci.top, CGRectGetMaxY(rect) - ci.bottom, CGRectGetMaxY(rect)};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      slice(sxs[i], sys[j], sxs[i + 1] - sxs[i], sys[j + 1] - sys[j], dxs[i], dys[j], dxs[i + 1] - dxs[i],
            dys[j + 1] - dys[j]);
}

std::vector<uint8_t> UIImagePNGRepresentation(const std::shared_ptr<UIImage>& image) {
  std::vector<uint8_t> out;
  if (!image || !image->surface()) return out;
  // cairo delivers the file in pieces, so the callback appends each to `out` through the closure
  // pointer.
  cairo_surface_write_to_png_stream(
      image->surface(),
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* v = static_cast<std::vector<uint8_t>*>(closure);
        v->insert(v->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  return out;
}

std::vector<uint8_t> UIImageJPEGRepresentation(const std::shared_ptr<UIImage>& image, double quality) {
  std::vector<uint8_t> out;
  if (!image || !image->surface()) return out;
  tjhandle h = tjInitCompress();
  if (!h) return out;
  cairo_surface_flush(image->surface());
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // Maps 0..1 to TurboJPEG's 1..100: 0.8 becomes 80, values outside are clamped, and 0 is raised
  // to 1 at the call because TurboJPEG does not accept 0.
  int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
  // JPEG has no alpha, and the stored colours are premultiplied, so translucent pixels come out as
  // if laid over black. TurboJPEG allocates the output because `jpeg` starts as null, so it must
  // be released with tjFree after the copy.
  if (tjCompress2(h, cairo_image_surface_get_data(image->surface()), image->pixelWidth(),
                  cairo_image_surface_get_stride(image->surface()), image->pixelHeight(), TJPF_BGRA, &jpeg, &size,
                  TJSAMP_420, std::max(1, q), 0) == 0)
    out.assign(jpeg, jpeg + size);
  if (jpeg) tjFree(jpeg);
  tjDestroy(h);
  return out;
}
