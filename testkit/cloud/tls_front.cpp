#include "testkit/cloud/tls_front.h"

#include <arpa/inet.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "testkit/cloud/loopback.h"

namespace tk::cloud {

namespace {
// Socket I/O for the TLS layer that never raises SIGPIPE when the client has gone.
int bioSend(void* ctx, const unsigned char* buf, size_t len) {
  ssize_t n = ::send(*static_cast<int*>(ctx), buf, len, MSG_NOSIGNAL);
  return n < 0 ? MBEDTLS_ERR_NET_SEND_FAILED : static_cast<int>(n);
}
int bioRecv(void* ctx, unsigned char* buf, size_t len) {
  ssize_t n = ::recv(*static_cast<int*>(ctx), buf, len, 0);
  return n < 0 ? MBEDTLS_ERR_NET_RECV_FAILED : static_cast<int>(n);
}
}  // namespace

bool makeTestCertificate(const std::string& dir, const std::string& commonName) {
  std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=" + commonName + "' -keyout '" + dir +
                    "/key.pem' -out '" + dir + "/cert.pem' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

struct TlsFront::Config {
  mbedtls_ssl_config conf;
  mbedtls_x509_crt cert;
  mbedtls_pk_context key;
  mbedtls_entropy_context entropy;
  mbedtls_ctr_drbg_context drbg;
  Config() {
    mbedtls_ssl_config_init(&conf);
    mbedtls_x509_crt_init(&cert);
    mbedtls_pk_init(&key);
    mbedtls_entropy_init(&entropy);
    mbedtls_ctr_drbg_init(&drbg);
  }
  ~Config() {
    mbedtls_ssl_config_free(&conf);
    mbedtls_x509_crt_free(&cert);
    mbedtls_pk_free(&key);
    mbedtls_ctr_drbg_free(&drbg);
    mbedtls_entropy_free(&entropy);
  }
};

TlsFront::TlsFront(uint16_t upstreamPort, const std::string& certFile, const std::string& keyFile)
    : upstream_(upstreamPort), config_(std::make_unique<Config>()) {
  Config& c = *config_;
  ok_ = mbedtls_ctr_drbg_seed(&c.drbg, mbedtls_entropy_func, &c.entropy, nullptr, 0) == 0 &&
        mbedtls_x509_crt_parse_file(&c.cert, certFile.c_str()) == 0 &&
        mbedtls_pk_parse_keyfile(&c.key, keyFile.c_str(), nullptr) == 0 &&
        mbedtls_ssl_config_defaults(&c.conf, MBEDTLS_SSL_IS_SERVER, MBEDTLS_SSL_TRANSPORT_STREAM,
                                    MBEDTLS_SSL_PRESET_DEFAULT) == 0;
  if (!ok_) return;
  mbedtls_ssl_conf_rng(&c.conf, mbedtls_ctr_drbg_random, &c.drbg);
  ok_ = mbedtls_ssl_conf_own_cert(&c.conf, &c.cert, &c.key) == 0;
  listenFd_ = listenLoopback(port_);
  thread_ = std::thread([this] { loop(); });
}

TlsFront::~TlsFront() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  for (auto& t : conns_) t.join();
  if (listenFd_ >= 0) ::close(listenFd_);
}

void TlsFront::loop() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> l(mu_);
    conns_.emplace_back([this, fd] { relay(fd); });
  }
}

void TlsFront::relay(int fd) {
  mbedtls_ssl_context ssl;
  mbedtls_ssl_init(&ssl);
  int up = -1;
  do {
    if (mbedtls_ssl_setup(&ssl, &config_->conf) != 0) break;
    mbedtls_ssl_set_bio(&ssl, &fd, bioSend, bioRecv, nullptr);
    int ret;
    pollfd hp{fd, POLLIN, 0};
    while ((ret = mbedtls_ssl_handshake(&ssl)) == MBEDTLS_ERR_SSL_WANT_READ || ret == MBEDTLS_ERR_SSL_WANT_WRITE) {
      if (stop_ || ::poll(&hp, 1, 50) < 0) break;
    }
    if (ret != 0) break;
    up = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(upstream_);
    if (::connect(up, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) break;
    unsigned char buf[4096];
    while (!stop_) {
      pollfd p[2] = {{fd, POLLIN, 0}, {up, POLLIN, 0}};
      if (mbedtls_ssl_get_bytes_avail(&ssl) == 0 && ::poll(p, 2, 50) <= 0) continue;
      if (mbedtls_ssl_get_bytes_avail(&ssl) > 0 || (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        int n = mbedtls_ssl_read(&ssl, buf, sizeof(buf));
        if (n == MBEDTLS_ERR_SSL_WANT_READ) continue;
        if (n <= 0) break;
        if (::send(up, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
      }
      if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t n = ::recv(up, buf, sizeof(buf), 0);
        if (n <= 0) {
          mbedtls_ssl_close_notify(&ssl);
          break;
        }
        size_t off = 0;
        while (off < static_cast<size_t>(n)) {
          int w = mbedtls_ssl_write(&ssl, buf + off, static_cast<size_t>(n) - off);
          if (w <= 0) break;
          off += static_cast<size_t>(w);
        }
        if (off < static_cast<size_t>(n)) break;
      }
    }
  } while (false);
  mbedtls_ssl_free(&ssl);
  if (up >= 0) ::close(up);
  ::close(fd);
}

}  // namespace tk::cloud
