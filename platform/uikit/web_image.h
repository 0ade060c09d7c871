// Image download with a cache, as the published package the screens use gives it: an image view shows its
// placeholder at once, then the picture of the URL from memory, from the disk cache (Library/Caches), or
// downloaded (http and https only; at most 20 MB; decoded within the picture limits). A view given another
// URL before the first arrives shows only the later one (the earlier request is dropped with its completion). Requests
// for one URL in flight share a download.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class UIImage;
class UIImageView;

namespace tv {

using WebImageCompletion = std::function<void(const std::shared_ptr<UIImage>& image, const std::string& error)>;

// sd_setImageWithURL:placeholderImage:completed: — main thread; the completion comes on the main thread, with
// the picture or why there is none.
void setWebImage(const std::shared_ptr<UIImageView>& view, const std::string& url,
                 const std::shared_ptr<UIImage>& placeholder, WebImageCompletion completed = {});

// The cache behind it (main thread).
class WebImageCache {
 public:
  static constexpr uint64_t kMaxBytes = 20ULL << 20;
  static WebImageCache& shared();
  std::shared_ptr<UIImage> imageFromMemory(const std::string& url);
  // Reads the disk cache (and keeps the picture in memory); nil when absent or damaged.
  std::shared_ptr<UIImage> imageFromDisk(const std::string& url);
  // The file a URL's picture is kept in.
  std::string diskPath(const std::string& url) const;
  void clearMemory();
  void clearDisk();
  // Downloads started so far (tests count them).
  long downloads() const { return downloads_; }

 private:
  friend void setWebImage(const std::shared_ptr<UIImageView>&, const std::string&, const std::shared_ptr<UIImage>&,
                          WebImageCompletion);
  long downloads_ = 0;
};

}  // namespace tv
