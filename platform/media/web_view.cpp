#include "platform/media/web_view.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/text_encoding.h"
#include "platform/foundation/url_session.h"

namespace tv::media {
namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

std::string decodeEntities(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    size_t semi = s.find(';', i);
    if (semi == std::string::npos || semi - i > 10) {
      out += s[i];
      continue;
    }
    std::string name = s.substr(i + 1, semi - i - 1);
    static const std::pair<const char*, const char*> named[] = {{"amp", "&"},   {"lt", "<"},   {"gt", ">"},
                                                                {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    bool done = false;
    for (auto& [n, v] : named)
      if (name == n) {
        out += v;
        done = true;
      }
    if (!done && name.size() > 1 && name[0] == '#') {
      bool hex = name[1] == 'x' || name[1] == 'X';
      std::string digits = name.substr(hex ? 2 : 1);
      if (!digits.empty() && digits.size() <= 7 && std::all_of(digits.begin(), digits.end(), [&](unsigned char c) {
            return hex ? std::isxdigit(c) : std::isdigit(c);
          })) {
        const uint32_t cp = uint32_t(std::stoul(digits, nullptr, hex ? 16 : 10));
        tv::appendUtf8(out, cp == 0 ? 0xFFFD : cp);  // a NUL entity is not a character
        done = true;
      }
    }
    if (!done) {
      out += s[i];
      continue;
    }
    i = semi;
  }
  return out;
}

}  // namespace

std::string htmlTitle(const std::string& html) {
  std::string l = lower(html);
  size_t open = l.find("<title");
  while (open != std::string::npos && open + 6 < l.size() && l[open + 6] != '>' &&
         !std::isspace((unsigned char)l[open + 6]))
    open = l.find("<title", open + 6);
  if (open == std::string::npos) return "";
  size_t start = l.find('>', open);
  if (start == std::string::npos) return "";
  size_t end = l.find("</title", start);
  if (end == std::string::npos) return "";
  std::string text = decodeEntities(html.substr(start + 1, end - start - 1));
  std::string out;
  bool space = false;
  for (unsigned char c : text) {
    if (std::isspace(c)) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += char(c);
  }
  return out;
}

}  // namespace tv::media

WKWebView::WKWebView(CGRect frame) : UIView(frame) { setClassName("WKWebView"); }

WKWebView::~WKWebView() {
  if (task_) task_->cancel();
}

void WKWebView::loadRequest(const NSURLRequest& request) { navigate(request, WKNavigationTypeOther, -1); }

void WKWebView::reload() {
  if (current_ >= 0) navigate(history_[size_t(current_)], WKNavigationTypeReload, current_);
}

void WKWebView::goBack() {
  if (canGoBack()) navigate(history_[size_t(current_ - 1)], WKNavigationTypeBackForward, current_ - 1);
}

void WKWebView::stopLoading() {
  ++generation_;
  if (task_) task_->cancel();
  task_.reset();
}

void WKWebView::navigate(const NSURLRequest& request, WKNavigationType type, long historyIndex) {
  stopLoading();
  uint64_t gen = generation_;
  auto d = navigationDelegate.lock();
  std::weak_ptr<WKWebView> weak = std::static_pointer_cast<WKWebView>(shared_from_this());
  auto decided = [weak, request, historyIndex, gen](WKNavigationActionPolicy policy) {
    auto self = weak.lock();
    if (!self || self->generation_ != gen || policy != WKNavigationActionPolicyAllow) return;
    self->start(request, historyIndex, gen);
  };
  if (d)
    d->decidePolicyForNavigationAction(*this, {request, type}, decided);
  else
    decided(WKNavigationActionPolicyAllow);
}

void WKWebView::start(const NSURLRequest& request, long historyIndex, uint64_t gen) {
  std::string scheme = tv::media::lower(request.URL.substr(0, request.URL.find(':')));
  if (request.URL.find(':') == std::string::npos || (scheme != "http" && scheme != "https")) {
    // Only web pages are fetched; the delegate has seen the request and may hand it elsewhere.
    NSError error(NSURLErrorDomain, NSURLErrorUnsupportedURL);
    if (auto d = navigationDelegate.lock()) d->didFailProvisionalNavigation(*this, error);
    return;
  }
  if (auto d = navigationDelegate.lock()) d->didStartProvisionalNavigation(*this);
  if (generation_ != gen) return;  // the delegate started another navigation
  std::weak_ptr<WKWebView> weak = std::static_pointer_cast<WKWebView>(shared_from_this());
  task_ = NSURLSession::sharedSession()->dataTaskWithRequest(
      request, [weak, request, historyIndex, gen](const std::vector<uint8_t>& data,
                                                  const std::shared_ptr<NSHTTPURLResponse>& response,
                                                  const std::shared_ptr<NSError>& error) {
        auto self = weak.lock();
        if (!self || self->generation_ != gen) return;
        self->task_.reset();
        if (error || !response || int64_t(data.size()) > kMaxPageBytes) {
          NSError e = error ? *error : NSError(NSURLErrorDomain, NSURLErrorBadServerResponse);
          if (auto d = self->navigationDelegate.lock()) d->didFailProvisionalNavigation(*self, e);
          return;
        }
        // Committed: the page is now what the view shows.
        if (historyIndex >= 0) {
          self->current_ = historyIndex;
        } else {
          self->history_.resize(size_t(self->current_ + 1));
          self->history_.push_back(request);
          self->current_ = long(self->history_.size()) - 1;
        }
        self->url_ = response->URL.empty() ? request.URL : response->URL;
        if (auto d = self->navigationDelegate.lock()) d->didCommitNavigation(*self);
        if (self->generation_ != gen) return;
        self->setTitle(tv::media::htmlTitle(std::string(data.begin(), data.end())));
        if (auto d = self->navigationDelegate.lock()) d->didFinishNavigation(*self);
      });
  task_->resume();
}

void WKWebView::setTitle(const std::string& title) {
  if (title == title_) return;
  title_ = title;
  if (titleObserver) titleObserver(title_);
}

void WKWebView::evaluateJavaScript(const std::string& script,
                                   std::function<void(const Json::Value&, const std::shared_ptr<NSError>&)> done) {
  std::string s = script;
  while (!s.empty() && (std::isspace((unsigned char)s.back()) || s.back() == ';')) s.pop_back();
  s.erase(0, s.find_first_not_of(" \t\r\n"));
  std::weak_ptr<WKWebView> weak = std::static_pointer_cast<WKWebView>(shared_from_this());
  dispatch_async(dispatch_get_main_queue(), [weak, s, done] {
    auto self = weak.lock();
    if (!self || !done) return;
    if (s == "document.title")
      done(Json::Value(self->title_), nullptr);
    else
      done(Json::Value(), NSError::errorWithDomain("WKErrorDomain", 4));  // a script the view does not run
  });
}
