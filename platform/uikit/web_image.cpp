/*
 * Fills an image view from a memory map, then from a file named by the URL's MD5, then by an HTTP
 * download whose picture is kept in both. setWebImage drives this on the main thread and wraps the
 * view and the caller's completion in one closure, which runs whichever source answers. Two tables
 * tie it together: one gathers the closures waiting on a URL, the other holds the URL a view last
 * asked for, so a late picture is dropped.
 */
#include "platform/uikit/web_image.h"

#include <map>
#include <vector>

#include "platform/base/crypto.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/url_session.h"
#include "platform/uikit/checks.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/image.h"

namespace tv {
namespace {

constexpr size_t kMemoryEntries = 200;

struct Pending {
  std::vector<WebImageCompletion> waiting;
};

// Main thread only.
std::map<std::string, std::shared_ptr<UIImage>> g_memory;
std::vector<std::string> g_memoryOrder;  // oldest first
std::map<std::string, Pending> g_pending;
// What each image view asked for last.
std::map<const UIImageView*, std::pair<std::weak_ptr<UIImageView>, std::string>> g_wanted;

// Keeps the map and the order list on the same keys: a URL already held keeps its picture and its
// place, and a lookup does not renew it. With 200 entries held, a new one makes 201 and the oldest
// leaves.
void remember(const std::string& url, const std::shared_ptr<UIImage>& image) {
  if (g_memory.emplace(url, image).second) g_memoryOrder.push_back(url);
  while (g_memoryOrder.size() > kMemoryEntries) {
    g_memory.erase(g_memoryOrder.front());
    g_memoryOrder.erase(g_memoryOrder.begin());
  }
}

bool webURL(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

// The entry leaves the table before the callbacks run, so a completion that asks for the same URL
// again starts a new entry instead of changing the list being walked.
void finish(const std::string& url, const std::shared_ptr<UIImage>& image, const std::string& error) {
  auto it = g_pending.find(url);
  if (it == g_pending.end()) return;
  auto waiting = std::move(it->second.waiting);
  g_pending.erase(it);
  for (auto& w : waiting) w(image, error);
}

}  // namespace

WebImageCache& WebImageCache::shared() {
  static WebImageCache cache;
  return cache;
}

std::string WebImageCache::diskPath(const std::string& url) const {
  auto dirs = NSSearchPathForDirectoriesInDomains(NSCachesDirectory);
  return (dirs.empty() ? std::string("/tmp") : dirs.front()) + "/WebImages/" + tv::md5Hex(url);
}

std::shared_ptr<UIImage> WebImageCache::imageFromMemory(const std::string& url) {
  auto it = g_memory.find(url);
  return it == g_memory.end() ? nullptr : it->second;
}

std::shared_ptr<UIImage> WebImageCache::imageFromDisk(const std::string& url) {
  auto bytes = NSFileManager::defaultManager().contentsAtPath(diskPath(url));
  if (!bytes || bytes->empty() || bytes->size() > kMaxBytes) return nullptr;
  auto image = UIImage::imageWithData(*bytes);
  if (image) remember(url, image);
  return image;
}

void WebImageCache::clearMemory() {
  g_memory.clear();
  g_memoryOrder.clear();
}

void WebImageCache::clearDisk() {
  // Only the folder part is used: the hash after the last slash is cut off.
  std::string dir = diskPath("");
  NSFileManager::defaultManager().removeItemAtPath(dir.substr(0, dir.rfind('/')));
}

void setWebImage(const std::shared_ptr<UIImageView>& view, const std::string& url,
                 const std::shared_ptr<UIImage>& placeholder, WebImageCompletion completed) {
  UIKIT_MAIN_THREAD();
  // Entries of views that died while waiting are not erased by deliver, so they are cleared here.
  std::erase_if(g_wanted, [](const auto& e) { return e.second.first.expired(); });
  if (view) {
    view->setImage(placeholder);
    g_wanted[view.get()] = {view, url};
  }
  std::weak_ptr<UIImageView> weak = view;
  auto deliver = [weak, url, completed](const std::shared_ptr<UIImage>& image, const std::string& error) {
    if (auto v = weak.lock()) {
      auto it = g_wanted.find(v.get());
      // A view asked for another URL since: this picture is not for it.
      if (it == g_wanted.end() || it->second.second != url) return;
      // Erased before the completion runs, so a completion that loads another URL into this view
      // keeps its new entry.
      g_wanted.erase(it);
      if (image) v->setImage(image);
    }
    if (completed) completed(image, error);
  };
  WebImageCache& cache = WebImageCache::shared();
  if (!webURL(url)) return deliver(nullptr, "not an http or https address");
  if (auto image = cache.imageFromMemory(url)) return deliver(image, "");
  if (auto image = cache.imageFromDisk(url)) return deliver(image, "");
  // Must be read before the next line, whose [] creates the entry: the first request sees false
  // and downloads, later ones just wait.
  bool started = g_pending.count(url) > 0;
  g_pending[url].waiting.push_back(deliver);
  if (started) return;
  ++cache.downloads_;
  auto task = NSURLSession::sharedSession()->dataTaskWithURL(
      url, [url](const std::vector<uint8_t>& data, const std::shared_ptr<NSHTTPURLResponse>& response,
                 const std::shared_ptr<NSError>& error) {
        if (error || !response || response->statusCode != 200) return finish(url, nullptr, "download failed");
        if (data.empty() || data.size() > WebImageCache::kMaxBytes) return finish(url, nullptr, "not a picture");
        auto image = UIImage::imageWithData(data);
        if (!image) return finish(url, nullptr, "not a picture");
        WebImageCache& c = WebImageCache::shared();
        std::string path = c.diskPath(url);
        NSFileManager& files = NSFileManager::defaultManager();
        files.createDirectoryAtPath(path.substr(0, path.rfind('/')), true);
        files.createFileAtPath(path, data);
        // Stored before finish, so a completion asking for this URL finds it in memory.
        remember(url, image);
        finish(url, image, "");
      });
  task->resume();
}

}  // namespace tv
