// Carries bytes over a TCP socket, with a TLS layer on top when setTls asks for it. config
// resolves the host and stores the settings, connect opens the socket and runs the handshake, and
// send and recv then take the plain or the TLS path depending on whether __Tls is set. setTls and
// config must come before connect, which reads what they stored. close puts the object back in the
// unconnected state, from which connect may be called again.
#define OBSS_SRC "libObss/src/obss_tcptrans.cpp"
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

#include <cstdlib>

#include "libObss/src/obss.h"
#include "libObss/src/obss_log.h"

// The TLS session over a connected socket; its I/O goes through the bounded socket functions.
struct OBSS_TcpTrans::Tls {
  mbedtls_ssl_context ssl;
  mbedtls_ssl_config conf;
  mbedtls_x509_crt ca;
  mbedtls_entropy_context entropy;
  mbedtls_ctr_drbg_context drbg;
  int fd = -1;
  int timeout = 10;

  Tls() {
    mbedtls_ssl_init(&ssl);
    mbedtls_ssl_config_init(&conf);
    mbedtls_x509_crt_init(&ca);
    mbedtls_entropy_init(&entropy);
    mbedtls_ctr_drbg_init(&drbg);
  }
  // The session is freed before the configuration it points to, and the random generator before
  // the entropy source it draws from.
  ~Tls() {
    mbedtls_ssl_free(&ssl);
    mbedtls_ssl_config_free(&conf);
    mbedtls_x509_crt_free(&ca);
    mbedtls_ctr_drbg_free(&drbg);
    mbedtls_entropy_free(&entropy);
  }
  static int bioSend(void* ctx, const unsigned char* buf, size_t len) {
    auto* t = static_cast<Tls*>(ctx);
    int n = tcp_Send(t->fd, buf, len, t->timeout);
    return n < 0 ? MBEDTLS_ERR_NET_SEND_FAILED : n;
  }
  // A zero is passed on unchanged, which mbedtls takes as the end of the stream.
  static int bioRecv(void* ctx, unsigned char* buf, size_t len) {
    auto* t = static_cast<Tls*>(ctx);
    int n = tcp_Recv(t->fd, buf, len, t->timeout);
    return n < 0 ? MBEDTLS_ERR_NET_RECV_FAILED : n;
  }
  // Returns 0 once the handshake is done, -1 for a setup failure, or the mbedtls error code of the
  // handshake.
  int start(int socket, int timeoutSec, const std::string& caFile, const std::string& host) {
    fd = socket;
    timeout = timeoutSec;
    static const char kPers[] = "obss";
    // A positive result from the certificate parser means that some entries were skipped, so only
    // a negative one counts as failure.
    if (mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, reinterpret_cast<const unsigned char*>(kPers),
                              sizeof(kPers)) != 0 ||
        mbedtls_x509_crt_parse_file(&ca, caFile.c_str()) < 0 ||
        mbedtls_ssl_config_defaults(&conf, MBEDTLS_SSL_IS_CLIENT, MBEDTLS_SSL_TRANSPORT_STREAM,
                                    MBEDTLS_SSL_PRESET_DEFAULT) != 0) {
      return -1;
    }
    mbedtls_ssl_conf_authmode(&conf, MBEDTLS_SSL_VERIFY_REQUIRED);
    mbedtls_ssl_conf_ca_chain(&conf, &ca, nullptr);
    mbedtls_ssl_conf_rng(&conf, mbedtls_ctr_drbg_random, &drbg);
    // The host name is sent to the server and also checked against its certificate.
    if (mbedtls_ssl_setup(&ssl, &conf) != 0 || mbedtls_ssl_set_hostname(&ssl, host.c_str()) != 0) return -1;
    // mbedtls keeps this pointer for the callbacks, so the object must stay at one address; its
    // owner holds it in a unique_ptr.
    mbedtls_ssl_set_bio(&ssl, this, bioSend, bioRecv, nullptr);
    int ret;
    while ((ret = mbedtls_ssl_handshake(&ssl)) != 0) {
      if (ret != MBEDTLS_ERR_SSL_WANT_READ && ret != MBEDTLS_ERR_SSL_WANT_WRITE) return ret;
    }
    return 0;
  }
};

OBSS_TcpTrans::OBSS_TcpTrans() = default;

OBSS_TcpTrans::~OBSS_TcpTrans() {
  close();
  std::free(__HostIp);
}

void OBSS_TcpTrans::setTls(bool useTls, const char* caFile) {
  __UseTls = useTls;
  __CaFile = caFile != nullptr ? caFile : "";
}

int OBSS_TcpTrans::config(const char* hostName, uint16_t port, int timeout) {
  OBSS_CHECK_RET(hostName != NULL, -1);
  char ip[20] = {};
  int ret = tcp_GetHostIp(hostName, ip, sizeof(ip));
  OBSS_CHECK_RET(ret == 0, -1);
  // Settings change only after the name is resolved, so a failed lookup leaves the old ones in
  // place.
  std::free(__HostIp);
  __HostIp = obss_dupString(ip);
  __HostName = hostName;
  __Port = port;
  __Timeout = timeout;
  return 0;
}

int OBSS_TcpTrans::connect() {
  close();
  int socket = tcp_Connect(__HostIp, __Port, __Timeout);
  OBSS_CHECK_RET(socket > 0, -1);
  __Socket = socket;
  if (__UseTls) {
    __Tls = std::make_unique<Tls>();
    int tls_ret = __Tls->start(__Socket, __Timeout, __CaFile, __HostName);
    if (tls_ret != 0) {
      // Error codes are negative and are negated for the usual hexadecimal form; a setup failure
      // of -1 prints as -0x0001.
      OBSS_LOG_ERR("\"tls handshake with %s failed: -0x%04x\"", __HostName.c_str(), static_cast<unsigned>(-tls_ret));
      close();
      return -1;
    }
  }
  return 0;
}

int OBSS_TcpTrans::send(const void* data, size_t length) {
  OBSS_CHECK_RET(__Socket > 0, -1);
  if (__Tls == nullptr) return tcp_Send(__Socket, data, length, __Timeout);
  const auto* p = static_cast<const unsigned char*>(data);
  size_t sent = 0;
  while (sent < length) {
    // One write may take only part of the data. After a want code the same pointer and length are
    // passed again, as mbedtls requires, because sent has not moved.
    int n = mbedtls_ssl_write(&__Tls->ssl, p + sent, length - sent);
    if (n == MBEDTLS_ERR_SSL_WANT_READ || n == MBEDTLS_ERR_SSL_WANT_WRITE) continue;
    if (n <= 0) return -1;
    sent += static_cast<size_t>(n);
  }
  return static_cast<int>(sent);
}

int OBSS_TcpTrans::recv(void* buffer, size_t size) {
  OBSS_CHECK_RET(__Socket > 0, -1);
  if (__Tls == nullptr) return tcp_Recv(__Socket, buffer, size, __Timeout);
  for (;;) {
    int n = mbedtls_ssl_read(&__Tls->ssl, static_cast<unsigned char*>(buffer), size);
    if (n == MBEDTLS_ERR_SSL_WANT_READ || n == MBEDTLS_ERR_SSL_WANT_WRITE) continue;
    if (n == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY || n == 0) return 0;
    return n < 0 ? -1 : n;
  }
}

void OBSS_TcpTrans::close() {
  // The closing notice still travels through the socket, so it goes out before the session is
  // freed and the descriptor closed.
  if (__Tls != nullptr && __Socket > 0) mbedtls_ssl_close_notify(&__Tls->ssl);
  __Tls.reset();
  if (__Socket > 0) tcp_Close(__Socket);
  __Socket = -1;
}
