#include "platform/services/remote_push.h"

#include <fcntl.h>
#include <json/reader.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/sandbox.h"

namespace tv::services {
namespace {

std::mutex g_pathMu;
std::string g_socketPath;  // guarded by g_pathMu; empty: the sandbox default

// A slow or silent writer may hold the listener this long per read, never longer.
constexpr int kReadWaitMs = 2000;

bool parseObject(const std::string& text, Json::Value& out) {
  // The reader would stop at a NUL and take what comes before it; JSON text never holds one.
  if (text.find('\0') != std::string::npos) return false;
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["rejectDupKeys"] = true;
  builder["stackLimit"] = 64;
  builder["failIfExtra"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &out, &errors)) return false;
  } catch (const std::exception&) {  // nesting deeper than the limit
    return false;
  }
  return out.isObject();
}

void reply(int fd, const char* text) {
  ssize_t n = ::send(fd, text, std::strlen(text), MSG_NOSIGNAL);
  (void)n;
}

}  // namespace

RemotePush& RemotePush::shared() {
  static RemotePush push;
  return push;
}

RemotePush::~RemotePush() { stop(); }

std::string RemotePush::socketPath() {
  std::lock_guard<std::mutex> lock(g_pathMu);
  if (!g_socketPath.empty()) return g_socketPath;
  return tv::sandbox::tmp() + "/push.sock";
}

void RemotePush::setSocketPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_pathMu);
  g_socketPath = path;
}

bool RemotePush::start() {
  std::lock_guard<std::mutex> startLock(startMu_);
  if (listening()) return true;
  tv::sandbox::prepare();
  std::string path = socketPath();
  sockaddr_un addr{};
  if (path.empty() || path.size() >= sizeof(addr.sun_path)) {
    std::fprintf(stderr, "push: socket path too long: %s\n", path.c_str());
    return false;
  }
  // Only a stale socket is cleared; any other file at that path is left alone and the start fails.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      std::fprintf(stderr, "push: %s exists and is not a socket\n", path.c_str());
      return false;
    }
    ::unlink(path.c_str());
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  // The socket file is made owner-only from the start: no moment exists when others could connect.
  mode_t old = ::umask(077);
  int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  ::umask(old);
  if (rc != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
    std::fprintf(stderr, "push: cannot listen on %s: %s\n", path.c_str(), std::strerror(errno));
    ::close(fd);
    return false;
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    listenFd_ = fd;
    wakePipe_[0] = wake[0];
    wakePipe_[1] = wake[1];
    boundPath_ = path;
  }
  listener_ = std::thread([this, fd, w = wake[0]] { listenLoop(fd, w); });
  return true;
}

void RemotePush::stop() {
  std::lock_guard<std::mutex> startLock(startMu_);
  int wakeWrite;
  {
    std::lock_guard<std::mutex> lock(mu_);
    wakeWrite = wakePipe_[1];
  }
  if (wakeWrite >= 0) {
    char b = 1;
    ssize_t n = ::write(wakeWrite, &b, 1);
    (void)n;
  }
  if (listener_.joinable()) listener_.join();
  std::lock_guard<std::mutex> lock(mu_);
  if (listenFd_ >= 0) ::close(listenFd_);
  for (int& p : wakePipe_) {
    if (p >= 0) ::close(p);
    p = -1;
  }
  if (!boundPath_.empty()) ::unlink(boundPath_.c_str());
  listenFd_ = -1;
  boundPath_.clear();
}

bool RemotePush::listening() const {
  std::lock_guard<std::mutex> lock(mu_);
  return listenFd_ >= 0;
}

void RemotePush::listenLoop(int listenFd, int wakeFd) {
  for (;;) {
    pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int c = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    serve(c);
    ::close(c);
  }
}

void RemotePush::serve(int fd) {
  // The file mode already keeps others out; the peer's credentials are checked as well, because a socket
  // passed on by an owner process would otherwise let anyone in.
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
    reply(fd, "refused\n");
    return;
  }
  std::string text;
  char buf[1024];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, kReadWaitMs);
    if (r <= 0) {
      reply(fd, "timeout\n");
      return;
    }
    ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, size_t(n));
    if (text.size() > kMaxPayloadBytes) {
      reply(fd, "too-large\n");
      return;
    }
  }
  reply(fd, deliver(text) ? "ok\n" : "bad-payload\n");
}

bool RemotePush::deliver(const std::string& json) {
  if (json.size() > kMaxPayloadBytes) return false;
  Json::Value payload;
  if (!parseObject(json, payload)) return false;
  std::unique_lock<std::mutex> lock(mu_);
  if (!launched_) {
    if (launchPayload_.isNull())
      launchPayload_ = payload;
    else
      held_.push_back(payload);
    return true;
  }
  lock.unlock();
  post(payload);
  return true;
}

void RemotePush::post(const Json::Value& payload) {
  dispatch_async(dispatch_get_main_queue(), [this, payload] {
    std::shared_ptr<RemoteNotificationDelegate> d;
    {
      std::lock_guard<std::mutex> lock(mu_);
      d = delegate_.lock();
    }
    if (d) d->didReceiveRemoteNotification(payload);
  });
}

Json::Value RemotePush::launchOptions() const {
  std::lock_guard<std::mutex> lock(mu_);
  if (launchPayload_.isNull()) return Json::Value();
  Json::Value options(Json::objectValue);
  options[UIApplicationLaunchOptionsRemoteNotificationKey] = launchPayload_;
  return options;
}

void RemotePush::finishLaunching(const std::weak_ptr<RemoteNotificationDelegate>& delegate) {
  std::vector<Json::Value> held;
  {
    std::lock_guard<std::mutex> lock(mu_);
    delegate_ = delegate;
    launched_ = true;
    held.swap(held_);
  }
  for (auto& p : held) post(p);
}

std::vector<uint8_t> RemotePush::deviceToken() {
  tv::sandbox::prepare();
  std::string path = tv::sandbox::applicationSupport() + "/push-token";
  std::vector<uint8_t> token(kTokenBytes);
  {
    std::ifstream in(path, std::ios::binary);
    if (in.read(reinterpret_cast<char*>(token.data()), kTokenBytes) && in.peek() == EOF) return token;
  }
  size_t got = 0;
  while (got < kTokenBytes) {
    ssize_t n = ::getrandom(token.data() + got, kTokenBytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    got += size_t(n);
  }
  std::string part = path + ".part";
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  bool ok = ::write(fd, token.data(), kTokenBytes) == ssize_t(kTokenBytes);
  ok = (::fsync(fd) == 0) && ok;
  ::close(fd);
  if (!ok || ::rename(part.c_str(), path.c_str()) != 0) {
    ::unlink(part.c_str());
    return {};
  }
  return token;
}

void RemotePush::registerForRemoteNotifications() {
  std::vector<uint8_t> token = deviceToken();
  dispatch_async(dispatch_get_main_queue(), [this, token] {
    std::shared_ptr<RemoteNotificationDelegate> d;
    {
      std::lock_guard<std::mutex> lock(mu_);
      d = delegate_.lock();
    }
    if (!d) return;
    if (token.empty())
      d->didFailToRegisterForRemoteNotificationsWithError("no device token: the sandbox cannot keep one");
    else
      d->didRegisterForRemoteNotificationsWithDeviceToken(token);
  });
}

void RemotePush::reset() {
  stop();
  std::lock_guard<std::mutex> lock(mu_);
  launched_ = false;
  launchPayload_ = Json::Value();
  held_.clear();
  delegate_.reset();
}

}  // namespace tv::services
