/*
 * Plays the device end of the trunk protocol on loopback, over TCP or reliable UDP. One thread
 * accepts, and each connection has a serving thread that cuts the byte stream into trunks, joins
 * trunks into messages and passes these to the built-in replies or the test's callbacks. Sends
 * from tests and replies go out as trunks under the connection's sendMu. mu_ guards the records
 * and the connection lists; where both locks are held, sendMu is taken first. With the direct
 * path, one more thread relays datagrams from a second UDP port to the listener.
 */
#include "testkit/vtldev/fake_device.h"

#include <arpa/inet.h>
#include <mbedtls/aes.h>
#include <mbedtls/base64.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/rsa.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>

#include "VtlSDK/src/net/vtl_sock.h"
#include "vtltp.pb.h"

namespace tk::vtldev {

namespace {

void be16(Bytes& b, uint32_t v) {
  b.push_back(char(v >> 8));
  b.push_back(char(v));
}
void be24(Bytes& b, uint32_t v) {
  // The writers build on each other, highest byte first: 0x012345 goes out as 01 here and as 23 45
  // from be16. Bits above the 24th are lost.
  b.push_back(char(v >> 16));
  be16(b, v);
}
void be32(Bytes& b, uint32_t v) {
  be16(b, v >> 16);
  be16(b, v);
}
void be64(Bytes& b, uint64_t v) {
  be32(b, uint32_t(v >> 32));
  be32(b, uint32_t(v));
}
uint32_t rd16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t rd24(const uint8_t* p) { return uint32_t(p[0]) << 16 | rd16(p + 1); }
uint32_t rd32(const uint8_t* p) { return rd16(p) << 16 | rd16(p + 2); }
uint64_t rd64(const uint8_t* p) { return uint64_t(rd32(p)) << 32 | rd32(p + 4); }

// Protobuf bytes do not mark their own end, so a four-byte length goes in front; raw payload can
// then follow directly behind the message.
Bytes framed(const google::protobuf::MessageLite& m) {
  Bytes out;
  Bytes body = m.SerializeAsString();
  be32(out, uint32_t(body.size()));
  return out + body;
}

}  // namespace

// The eight bytes are a 1, the head length 8, the stream, the encryption flag and the trunk
// length. The length counts the head as well, so a 100-byte body needs 108, and it has to fit in
// 24 bits. serve() reads the same offsets.
Bytes trunkHead(int stream, bool encrypted, uint32_t trunkLen) {
  Bytes h;
  h.push_back(1);
  h.push_back(8);
  be16(h, uint32_t(stream));
  h.push_back(encrypted ? 1 : 0);
  be24(h, trunkLen);
  return h;
}

// Gives a whole message in one piece, without the cutting into trunks that sendSplit does. The
// header carries the payload size, which tells the receiver when the message is complete.
Bytes messageBody(uint32_t service, const Bytes& payload) {
  VtlVtltpMessageHeader h;
  h.set_service_id(service);
  h.set_playload(uint32_t(payload.size()));
  return framed(h) + payload;
}

// The device's RSA key pair and its random generator. Decrypting changes the contexts and several
// serving threads may handle a login at the same time, so rsaDecrypt holds mu while it uses them.
struct FakeDevice::Keys {
  mbedtls_rsa_context rsa;
  mbedtls_entropy_context entropy;
  mbedtls_ctr_drbg_context drbg;
  std::mutex mu;
};

// One accepted connection, carried either by fd (TCP) or by rudp. Its serving thread, the serving_
// record and the newest_ pointers share ownership, so a sender that got it from current() can
// still use it after its record has gone.
struct FakeDevice::Conn {
  int fd = -1;
  vtl_sock* rudp = nullptr;
  int id = 0, gid = 0;  // the ids a p2p connect names
  bool login = false;   // guarded by the device's mu_: a client logged in on this connection
  bool ended = false;   // guarded by the device's mu_: its serving thread is about to return
  std::mutex sendMu;
  // The switch to a direct path: on the logged-in connection, the direct connection that takes its sends
  // once switched (`via`) and whether the client's switch marker arrived; on the direct connection, the
  // connection it serves. Guarded by sendMu (via, p2p) or set once before use (bound).
  std::shared_ptr<Conn> via, p2p, bound;
  std::atomic<bool> peerSwitched{false};
  std::atomic<bool> open{true};
  bool encrypted = false;  // a session key was agreed
  uint8_t key[32] = {};
  // The message being gathered on one stream. There is one for each stream number, so trunks of
  // different streams may alternate without mixing their payloads.
  struct Partial {
    bool active = false;
    uint32_t service = 0;
    uint32_t len = 0;
    Bytes data;
  };
  std::map<int, Partial> partial;

  // Holds sendMu for the whole of b, so trunks from different threads do not mix their bytes.
  // After the switch the lock is given up before the direct connection's own lock is taken, so
  // this call does not hold both.
  int sendAll(const Bytes& b) {
    std::shared_ptr<Conn> v;
    {
      std::lock_guard<std::mutex> g(sendMu);
      if (!via) return sendLocked(b);
      v = via;
    }
    return v->sendAll(b);
  }
  // The caller holds sendMu. The loop is needed because a send may take only part of b; off counts
  // what has gone.
  int sendLocked(const Bytes& b) {
    size_t off = 0;
    auto start = std::chrono::steady_clock::now();
    while (off < b.size() && open) {
      int n;
      if (rudp) {
        n = vtl_sock_send(rudp, b.data() + off, int(b.size() - off), 100);
      } else {
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE
        // and end the test process.
        ssize_t s = ::send(fd, b.data() + off, b.size() - off, MSG_NOSIGNAL);
        // A full buffer or an interrupted call counts as zero bytes sent, so the loop waits up to
        // 50 ms for room and tries again instead of failing.
        if (s < 0 && (errno == EAGAIN || errno == EINTR)) s = 0;
        n = int(s);
        if (n == 0) {
          pollfd p{fd, POLLOUT, 0};
          poll(&p, 1, 50);
        }
      }
      if (n < 0) return -1;
      off += size_t(n);
      // A client that stops reading would otherwise keep the sender, and with it sendMu, here
      // without end.
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) return -1;
    }
    return 0;
  }
  // Gives the number of bytes read, 0 when nothing came within ms, or a negative value when the
  // connection is over.
  int recvSome(uint8_t* buf, int cap, int ms) {
    if (rudp) return vtl_sock_recv(rudp, buf, cap, ms, 0);
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, ms);
    if (r <= 0) return r;
    ssize_t n = ::recv(fd, buf, size_t(cap), 0);
    // recv reports the peer's orderly close as 0, which here would mean a time-out, so it becomes
    // -1.
    if (n == 0) return -1;
    if (n < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
    return int(n);
  }
  void close() {
    // Cleared before the lock is asked for: a thread busy in sendLocked holds sendMu and leaves
    // its loop only when it sees this flag, its send fails or its 30 s are up.
    open = false;
    std::lock_guard<std::mutex> g(sendMu);
    // Shut down but not closed. The serving thread may be polling this descriptor, and a closed
    // number could be given to another socket meanwhile; the shutdown also wakes that poll.
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
  }
};

FakeDevice::FakeDevice(Options o) : opt_(std::move(o)), keys_(new Keys) {
  mbedtls_rsa_init(&keys_->rsa, MBEDTLS_RSA_PKCS_V15, 0);
  mbedtls_entropy_init(&keys_->entropy);
  mbedtls_ctr_drbg_init(&keys_->drbg);
  // The text is only a personalisation string of 11 bytes mixed into the seed; the randomness
  // comes from the entropy context.
  mbedtls_ctr_drbg_seed(&keys_->drbg, mbedtls_entropy_func, &keys_->entropy,
                        reinterpret_cast<const unsigned char*>("fake device"), 11);
  mbedtls_rsa_gen_key(&keys_->rsa, mbedtls_ctr_drbg_random, &keys_->drbg, 2048, 65537);
  mbedtls_mpi n, e;
  mbedtls_mpi_init(&n);
  mbedtls_mpi_init(&e);
  mbedtls_rsa_export(&keys_->rsa, &n, nullptr, nullptr, nullptr, &e);
  Bytes nb(mbedtls_mpi_size(&n), '\0'), eb(mbedtls_mpi_size(&e), '\0');
  mbedtls_mpi_write_binary(&n, reinterpret_cast<unsigned char*>(nb.data()), nb.size());
  mbedtls_mpi_write_binary(&e, reinterpret_cast<unsigned char*>(eb.data()), eb.size());
  mbedtls_mpi_free(&n);
  mbedtls_mpi_free(&e);
  // The blob is length, modulus, length, exponent, with big-endian lengths. A 2048-bit modulus
  // takes 256 bytes and 65537 takes 3, so the whole is 4 + 256 + 4 + 3 = 267 bytes.
  be32(pubBlob_, uint32_t(nb.size()));
  pubBlob_ += nb;
  be32(pubBlob_, uint32_t(eb.size()));
  pubBlob_ += eb;

  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The port stays 0, so the kernel picks a free one and devices can run side by side; getsockname
  // then writes the chosen port into a.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t l = sizeof a;
  if (opt_.rudp) {
    vtl_net_init(0);
    udpFd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    ::bind(udpFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(udpFd_, reinterpret_cast<sockaddr*>(&a), &l);
    vtl_sock* lst = vtl_sock_create_rudp_on(AF_INET, SOCK_STREAM, 0, udpFd_);
    vtl_sock_listen(lst, 16);
    rudpListener_ = lst;
  } else {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listenFd_, 16);
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &l);
  }
  port_ = ntohs(a.sin_port);
  // The direct path has a UDP port of its own, the one answerNat hands out. Its thread forwards to
  // port_, so it may start only once port_ is known.
  if (opt_.rudp && opt_.p2p) {
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t dl = sizeof d;
    directFd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ::bind(directFd_, reinterpret_cast<sockaddr*>(&d), sizeof d);
    getsockname(directFd_, reinterpret_cast<sockaddr*>(&d), &dl);
    directPort_ = ntohs(d.sin_port);
    directThread_ = std::thread([this] { directLoop(); });
  }
  // Until a test sets its own callback, service data is echoed on the same stream as service 4. It
  // is in place before the accept thread starts, since serving threads call it.
  onServiceData = [this](int stream, const Bytes& payload) { sendStreamMessage(stream, 4, payload); };
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

FakeDevice::~FakeDevice() {
  // The accept and direct threads watch this flag and wake at least every 20 ms. They are joined
  // first, so that serving_ no longer changes and directFd_ is no longer polled when it is closed.
  stop_ = true;
  if (acceptThread_.joinable()) acceptThread_.join();
  if (directThread_.joinable()) directThread_.join();
  if (directFd_ >= 0) ::close(directFd_);
  // Closed outside mu_: a serving thread holds its connection's send lock while it records under mu_.
  std::vector<std::shared_ptr<Conn>> open;
  {
    std::lock_guard<std::mutex> g(mu_);
    for (auto& s : serving_) open.push_back(s.conn);
  }
  for (auto& c : open) c->close();
  // The accept thread is gone: nothing else moves a serving thread out now.
  for (auto& s : serving_)
    if (s.thread.joinable()) s.thread.join();
  // These two may have left serving_ already, through joinEnded, or may still be in the list and
  // so appear twice. That is why the loop below resets fd and rudp after closing them.
  if (newest_) open.push_back(newest_);
  if (newestLogin_) open.push_back(newestLogin_);
  for (auto& c : open) {
    if (c->fd >= 0) ::close(c->fd);
    if (c->rudp) vtl_sock_close(c->rudp);
    c->fd = -1;
    c->rudp = nullptr;
    std::lock_guard<std::mutex> g(c->sendMu);
    c->via = c->p2p = c->bound = nullptr;  // the pairs point at each other
  }
  // The transport's multiplexer owns the UDP descriptor once the listener rides on it, and closes it
  // when its last socket goes: closing it here as well could close a descriptor re-used meanwhile.
  if (rudpListener_)
    vtl_sock_close(static_cast<vtl_sock*>(rudpListener_));
  else if (udpFd_ >= 0)
    ::close(udpFd_);
  if (listenFd_ >= 0) ::close(listenFd_);
  // The keys go last, because a serving thread could be decrypting a login until it was joined.
  mbedtls_ctr_drbg_free(&keys_->drbg);
  mbedtls_entropy_free(&keys_->entropy);
  mbedtls_rsa_free(&keys_->rsa);
}

void FakeDevice::acceptLoop() {
  while (!stop_) {
    // Runs on each turn, and the waits below last at most 20 ms, so ended threads are collected
    // and stop_ is noticed soon even when no client comes.
    joinEnded();
    auto c = std::make_shared<Conn>();
    if (opt_.rudp) {
      auto* lst = static_cast<vtl_sock*>(rudpListener_);
      if (vtl_sock_wait_readable(lst, 20) <= 0) continue;
      c->rudp = vtl_sock_accept(lst, nullptr, nullptr);
      if (!c->rudp) continue;
    } else {
      pollfd p{listenFd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      c->fd = ::accept(listenFd_, nullptr, nullptr);
      if (c->fd < 0) continue;
    }
    // Held until the record is in serving_. The new thread may run at once, but its first search
    // for its own record under mu_ waits until the record is there.
    std::lock_guard<std::mutex> g(mu_);
    // Ids count from 1 in the order of accepting, so a higher id means a newer connection; the
    // first one gets id 1 and gid 7001.
    c->id = accepted_.load() + 1;
    c->gid = 7000 + c->id;
    newest_ = c;
    accepted_++;
    serving_.push_back({c, std::thread([this, c] { serve(c); })});
  }
}

// Joins the serving threads that have ended and lets their records go, so a device that serves connection after
// connection for hours keeps only the open ones (and the one or two that sends still go to, see current()).
void FakeDevice::joinEnded() {
  std::vector<Serving> ended;
  {
    // The records are only moved out under mu_. Joining and releasing them happens after it is
    // given up, so getters and senders are not held up.
    std::lock_guard<std::mutex> g(mu_);
    for (auto it = serving_.begin(); it != serving_.end();) {
      if (it->conn->ended) {
        ended.push_back(std::move(*it));
        it = serving_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& s : ended) {
    s.thread.join();
    // A direct connection points back at the connection it served, which points at it: once the direct one has
    // ended, only its back pointer goes, so that connection's sends still take the direct path while a test
    // may send on it.
    s.conn->bound = nullptr;
  }
}

size_t FakeDevice::connectionRecords() {
  std::lock_guard<std::mutex> g(mu_);
  return serving_.size();
}

std::shared_ptr<FakeDevice::Conn> FakeDevice::current() {
  std::lock_guard<std::mutex> g(mu_);
  // With the direct path, the newest connection a client logged in on: a direct connection only carries
  // another one's trunks.
  if (opt_.p2p) {
    // newestLogin_ may have ended and left serving_, so it is the starting point and a logged-in
    // record with a higher id replaces it. Example: connection 1 logged in and connection 2 is its
    // direct path. Sends go to 1, whose sendAll passes them on to 2 after the switch. Before a
    // login the newest connection is used.
    std::shared_ptr<Conn> best = newestLogin_ && newestLogin_->login ? newestLogin_ : nullptr;
    for (auto& s : serving_)
      if (s.conn->login && (!best || s.conn->id > best->id)) best = s.conn;
    if (best) return best;
  }
  return newest_;
}

// Finds the shared owner of a connection known only by reference, which pairing two connections
// needs. Gives null once the record has left serving_.
std::shared_ptr<FakeDevice::Conn> FakeDevice::self(Conn& c) {
  std::lock_guard<std::mutex> g(mu_);
  for (auto& s : serving_)
    if (s.conn.get() == &c) return s.conn;
  return nullptr;
}

void FakeDevice::record(const std::string& line) {
  std::lock_guard<std::mutex> g(mu_);
  journal_.add(line);
  cv_.notify_all();
}

void FakeDevice::keepAtMost(size_t n) {
  std::lock_guard<std::mutex> g(mu_);
  notifies_.keepAtMost(n);
  journal_.keepAtMost(n);
  data_.keepAtMost(n);
}

// Runs pred without holding mu_, so pred may call the getters, which lock it. The check after the
// loop gives pred a last chance, and with ms 0 it is the only one.
bool FakeDevice::waitFor(const std::function<bool()>& pred, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return pred();
}

bool FakeDevice::rsaDecrypt(const Bytes& cipher, Bytes& plain) {
  std::lock_guard<std::mutex> g(keys_->mu);
  // The cipher text is a row of blocks of the key's size, 256 bytes for 2048 bits. 512 bytes are
  // two blocks whose plain texts are joined; an empty or uneven length is refused. When a later
  // block fails, plain still holds the earlier ones.
  size_t k = mbedtls_rsa_get_len(&keys_->rsa);
  if (cipher.empty() || cipher.size() % k != 0) return false;
  plain.clear();
  for (size_t off = 0; off < cipher.size(); off += k) {
    unsigned char out[512];
    size_t olen = 0;
    if (mbedtls_rsa_pkcs1_decrypt(&keys_->rsa, mbedtls_ctr_drbg_random, &keys_->drbg, MBEDTLS_RSA_PRIVATE, &olen,
                                  reinterpret_cast<const unsigned char*>(cipher.data() + off), out, sizeof out) != 0)
      return false;
    plain.append(reinterpret_cast<char*>(out), olen);
  }
  return true;
}

static Bytes aesEcb(bool enc, const uint8_t key[32], const Bytes& in) {
  mbedtls_aes_context a;
  mbedtls_aes_init(&a);
  Bytes src = in;
  if (enc) {
    // Padding is added even to a full block, so that the last byte always tells how much to
    // remove: 20 bytes get 12 bytes of value 12, and 16 bytes get a whole block of 16s.
    size_t pad = 16 - in.size() % 16;
    src.append(pad, char(pad));
    mbedtls_aes_setkey_enc(&a, key, 256);
  } else {
    mbedtls_aes_setkey_dec(&a, key, 256);
  }
  Bytes out(src.size(), '\0');
  for (size_t off = 0; off + 16 <= src.size(); off += 16)
    mbedtls_aes_crypt_ecb(&a, enc ? MBEDTLS_AES_ENCRYPT : MBEDTLS_AES_DECRYPT,
                          reinterpret_cast<const unsigned char*>(src.data() + off),
                          reinterpret_cast<unsigned char*>(out.data() + off));
  mbedtls_aes_free(&a);
  if (!enc) {
    if (out.empty()) return out;
    size_t pad = uint8_t(out.back());
    // A pad length outside 1 to 16 gives an empty result. Input that is not a multiple of 16 ends
    // here as well: its last bytes are not decrypted, stay zero and read as pad 0.
    if (pad == 0 || pad > 16 || pad > out.size()) return Bytes();
    out.resize(out.size() - pad);
  }
  return out;
}

void FakeDevice::sendTrunk(Conn& c, int stream, const Bytes& body, bool encrypt) {
  if (silent_) return;  // a silent device sends nothing either
  Bytes b = body;
  // The flag in the head says what was really done: before a session key is agreed, or with an
  // empty body, the trunk goes in the clear even if the caller asked for encryption.
  bool enc = encrypt && c.encrypted && !body.empty();
  if (enc) b = aesEcb(true, c.key, body);
  // The length is taken after padding: a 100-byte body becomes 112 bytes encrypted and makes a
  // trunk of 120.
  Bytes t = trunkHead(stream, enc, uint32_t(b.size() + 8)) + b;
  c.sendAll(t);
}

// A command travels as a service 0 message whose payload starts with the command's own length,
// which handleMessage reads on the way in.
void FakeDevice::sendCmd(Conn& c, int stream, const Bytes& packed, bool encrypt) {
  Bytes payload;
  be32(payload, uint32_t(packed.size()));
  payload += packed;
  sendSplit(c, stream, 0, payload, encrypt);
}

// Only the first trunk carries the message header; the others are bare payload that the receiver
// adds up to the announced size. sendMu is held for one trunk at a time, so other streams may come
// in between, but two messages on one stream must be sent one after the other.
void FakeDevice::sendSplit(Conn& c, int stream, int service, const Bytes& payload, bool encrypt) {
  VtlVtltpMessageHeader h;
  h.set_service_id(uint32_t(service));
  h.set_playload(uint32_t(payload.size()));
  Bytes first = framed(h);
  // The 24 bytes leave room for the 8-byte head and up to 16 bytes of padding. A full body of
  // 32744 bytes is padded to 32752 and makes a trunk of 32760, within 32768. The first trunk also
  // gives up the size of the message header.
  size_t room = 32768 - 24 - first.size();
  size_t take = payload.size() < room ? payload.size() : room;
  sendTrunk(c, stream, first + payload.substr(0, take), encrypt);
  for (size_t off = take; off < payload.size(); off += 32768 - 24)
    sendTrunk(c, stream, payload.substr(off, 32768 - 24), encrypt);
}

// The common way out for stream data. Before a client has connected there is nowhere to send, and
// the message is dropped.
void FakeDevice::sendStreamMessage(int stream, int service, const Bytes& payload, bool encrypt) {
  auto c = current();
  if (!c) return;
  sendSplit(*c, stream, service, payload, encrypt);
}

// The message is the frame description alone, with no data behind it. The audio part is fixed to
// one channel, 8000 Hz and 16 bits, whatever acodec is.
void FakeDevice::sendMetadata(int stream, int service, uint32_t vcodec, uint32_t width, uint32_t height,
                              uint32_t fps10k, uint32_t acodec, const Bytes& userDefined) {
  VtlVtltpStreamFrame f;
  auto* m = f.mutable_metadata();
  m->set_video_codec(vcodec);
  m->set_video_width(width);
  m->set_video_height(height);
  m->set_video_framerate(fps10k);
  m->set_audio_codec(acodec);
  m->set_audio_channels(1);
  m->set_audio_sample_rate(8000);
  m->set_audio_sample_bits(16);
  if (!userDefined.empty()) m->set_user_defined(userDefined);
  sendStreamMessage(stream, service, framed(f));
}

void FakeDevice::sendVideo(int stream, int service, uint32_t type, const Bytes& data, uint64_t ts) {
  VtlVtltpStreamFrame f;
  f.mutable_video()->set_type(type);
  // The frame message holds only the size of the data; the bytes themselves follow it in the same
  // stream message.
  f.mutable_video()->set_playload(uint32_t(data.size()));
  f.mutable_video()->set_timestamp(ts);
  sendStreamMessage(stream, service, framed(f) + data);
}

void FakeDevice::sendAudio(int stream, int service, const Bytes& data, uint64_t ts) {
  VtlVtltpStreamFrame f;
  f.mutable_audio()->set_playload(uint32_t(data.size()));
  f.mutable_audio()->set_timestamp(ts);
  sendStreamMessage(stream, service, framed(f) + data);
}

void FakeDevice::sendDownPackage(int stream, uint32_t id, const Bytes& data, uint64_t fileSize, uint64_t pos) {
  VtlVtltpDownPackage p;
  p.set_pkg_id(id);
  p.set_playload(uint32_t(data.size()));
  p.set_file_size(fileSize);
  p.set_send_pos(pos);
  // Noted before the send, so that in the journal "pkg:5" stands ahead of the "ack:5" that answers
  // it.
  record("pkg:" + std::to_string(id));
  sendStreamMessage(stream, 3, framed(p) + data);
}

void FakeDevice::sendCommandRequest(int stream, int command, uint32_t reqId, const Bytes& param) {
  auto c = current();
  if (!c) return;
  VtlVtltpCmdMsg m;
  m.mutable_rpc_request()->set_command(uint32_t(command));
  m.mutable_rpc_request()->set_req_id(reqId);
  m.mutable_rpc_request()->set_param(param);
  sendCmd(*c, stream, m.SerializeAsString(), true);
}

// Lets a test answer later, from its own thread, a request for which onRpc chose not to answer;
// command and reqId are then the ones onRpc was given.
void FakeDevice::sendRpcResponse(int stream, int command, uint32_t reqId, int err, const Bytes& result) {
  auto c = current();
  if (!c) return;
  VtlVtltpCmdMsg m;
  auto* r = m.mutable_rpc_response();
  r->set_command(uint32_t(command));
  r->set_req_id(reqId);
  r->set_err_code(err);
  if (!result.empty()) r->set_result(result);
  sendCmd(*c, stream, m.SerializeAsString(), true);
}

void FakeDevice::closeStream(int stream) {
  auto c = current();
  if (!c) return;
  VtlVtltpCmdMsg m;
  // Command 4 as a request from the device closes the stream. The client's response comes back
  // through handleCommand, which records it as "closed:" with the stream number.
  m.mutable_rpc_request()->set_command(4);
  m.mutable_rpc_request()->set_req_id(0);
  sendCmd(*c, stream, m.SerializeAsString(), true);
}

void FakeDevice::sendDisconnect(int code) {
  auto c = current();
  if (!c) return;
  VtlVtltpDisConnectParam d;
  d.set_disconn_ec(code);
  VtlVtltpCmdMsg m;
  m.mutable_notify()->set_command(2);
  m.mutable_notify()->set_data(d.SerializeAsString());
  sendCmd(*c, 1, m.SerializeAsString(), true);
}

// Bypasses framing and encryption, so a test can send bytes that form no proper trunk.
void FakeDevice::sendRaw(const Bytes& b) {
  if (silent_) return;
  if (auto c = current()) c->sendAll(b);
}

void FakeDevice::dropConnection() {
  if (auto c = current()) c->close();
}

// Unlike dropConnection, which closes only the connection that sends go to, this also reaches
// direct connections and older ones.
void FakeDevice::dropConnections() {
  std::vector<std::shared_ptr<Conn>> open;
  {
    std::lock_guard<std::mutex> g(mu_);
    for (auto& s : serving_) open.push_back(s.conn);
  }
  for (auto& c : open) c->close();
}

// These getters return copies made under mu_, because serving threads may write the fields while a
// test reads them.
std::string FakeDevice::seenUser() {
  std::lock_guard<std::mutex> g(mu_);
  return user_;
}
std::string FakeDevice::seenPassword() {
  std::lock_guard<std::mutex> g(mu_);
  return password_;
}
uint32_t FakeDevice::seenClientType() {
  std::lock_guard<std::mutex> g(mu_);
  return clientType_;
}
uint32_t FakeDevice::seenEncryptType() {
  std::lock_guard<std::mutex> g(mu_);
  return encryptType_;
}
size_t FakeDevice::seenAesKeyCipherLen() {
  std::lock_guard<std::mutex> g(mu_);
  return aesCipherLen_;
}
std::vector<Notify> FakeDevice::notifies() {
  std::lock_guard<std::mutex> g(mu_);
  return notifies_.kept();
}
std::vector<std::string> FakeDevice::journal() {
  std::lock_guard<std::mutex> g(mu_);
  return journal_.kept();
}
std::vector<Bytes> FakeDevice::serviceData(int stream) {
  std::lock_guard<std::mutex> g(mu_);
  std::vector<Bytes> out;
  for (const auto& d : data_.kept())
    if (d.stream == stream) out.push_back(d.data);
  return out;
}
std::vector<Notify> FakeDevice::notifiesFrom(size_t& next) {
  std::lock_guard<std::mutex> g(mu_);
  return notifies_.from(next);
}
std::vector<std::string> FakeDevice::journalFrom(size_t& next) {
  std::lock_guard<std::mutex> g(mu_);
  return journal_.from(next);
}
std::vector<ServiceData> FakeDevice::serviceDataFrom(size_t& next) {
  std::lock_guard<std::mutex> g(mu_);
  return data_.from(next);
}

// The thread of one connection. buf keeps the bytes of an unfinished trunk from one read to the
// next, and a single read may also bring several trunks, which the inner loop takes out one by
// one.
void FakeDevice::serve(std::shared_ptr<Conn> c) {
  Bytes buf;
  uint8_t tmp[65536];
  while (!stop_ && c->open) {
    // A silent device does not read either, so the client's bytes wait in the transport until the
    // flag is cleared.
    if (silent_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    int n = c->recvSome(tmp, sizeof tmp, 10);
    if (n < 0) break;
    // A direct connection may have buffered trunks before the switch marker came. Perhaps no
    // further bytes follow, so after the marker even an empty read has to go on and look at buf.
    if (n == 0 && !(c->bound && c->bound->peerSwitched && buf.size() >= 8)) continue;
    buf.append(reinterpret_cast<char*>(tmp), size_t(n));
    for (;;) {
      if (buf.size() < 8) break;
      // A direct connection's trunks belong to the connection it serves, after that one's switch marker.
      Conn* logical = c->bound ? c->bound.get() : c.get();
      if (c->bound && !c->bound->peerSwitched) break;
      const auto* p = reinterpret_cast<const uint8_t*>(buf.data());
      uint32_t headLen = p[1];
      uint32_t trunkLen = rd24(p + 5);
      // The trunk length includes the head, so a smaller value would make the body length below
      // wrap around. Heads longer than 8 bytes are accepted and skipped by their stated length.
      // close() clears open, which also ends the outer loop.
      if (headLen < 8 || trunkLen < headLen) {
        c->close();
        break;
      }
      if (buf.size() < trunkLen) break;
      int stream = int(rd16(p + 2));
      Bytes body = buf.substr(headLen, trunkLen - headLen);
      // The session key was agreed at login on the connection being served; the direct connection
      // carrying the trunk has none of its own.
      if (p[4]) body = aesEcb(false, logical->key, body);
      buf.erase(0, trunkLen);
      handleTrunk(*logical, stream, reinterpret_cast<const uint8_t*>(body.data()), body.size());
    }
  }
  c->close();
  {
    // The peer is gone: its descriptor goes now rather than with the device.
    std::lock_guard<std::mutex> g(c->sendMu);
    if (c->fd >= 0) ::close(c->fd);
    c->fd = -1;
    if (c->rudp) vtl_sock_close(c->rudp);
    c->rudp = nullptr;
  }
  // The accept thread joins this thread and lets its record go.
  std::lock_guard<std::mutex> g(mu_);
  c->ended = true;
}

// Stream 0 carries link control: keepalives (command 0) and the switch to the direct path (command
// 2). Other streams carry messages, which may be spread over several trunks and are passed on when
// complete.
void FakeDevice::handleTrunk(Conn& c, int stream, const uint8_t* body, size_t len) {
  if (stream == 0) {
    if (len < 2) return;
    uint32_t cmd = rd16(body);
    // The command and two 8-byte times make 18 bytes; the 4-byte id behind them is optional and
    // read only from 22 bytes on.
    if (cmd == 0 && len >= 18) {
      uint64_t t1 = rd64(body + 2), t2 = rd64(body + 10);
      uint32_t id = len >= 22 ? rd32(body + 18) : 0;
      keepalives_++;
      // A probe is answered (now, t1, id) unless a test's send holds the socket: this thread must keep
      // reading, or a client waiting for its own bytes to be read would wait on us.
      std::unique_lock<std::mutex> l(c.sendMu, std::try_to_lock);
      if (t1 != 0 && t2 == 0 && l.owns_lock()) {
        Bytes a;
        be16(a, 0);
        // The first time is a fixed 1 and the probe's own time comes back in second place. With a
        // second time that is not zero, the answer does not look like a probe by the test above.
        be64(a, 1);
        be64(a, t1);
        be32(a, id);
        Bytes t = trunkHead(0, false, uint32_t(a.size() + 8)) + a;
        std::shared_ptr<Conn> via = c.via;
        if (!via) {
          c.sendLocked(t);
        } else {
          // sendAll takes the direct connection's lock, so this one is released first; sendLocked
          // in the other branch needs the lock still held.
          l.unlock();
          via->sendAll(t);
        }
      }
    }
    if (cmd == 2) {
      // The client's marker: its last trunk on the old path. Answer with ours as our last trunk there,
      // then send on the direct connection; its trunks are read from now on.
      std::lock_guard<std::mutex> g(c.sendMu);
      // Nothing happens when no direct connection has been paired yet, or when a second marker
      // arrives after the switch.
      if (!c.p2p || c.via) return;
      Bytes a;
      be16(a, 2);
      c.sendLocked(trunkHead(0, false, uint32_t(a.size() + 8)) + a);
      // Set under the same lock under which the marker went out. A sender waiting in sendAll then
      // finds via and takes the new path, so no trunk can follow the marker on the old one.
      c.via = c.p2p;
      // Releases the trunks that the direct connection's serving thread has been holding back in
      // its buffer.
      c.peerSwitched = true;
      switched_ = true;
      record("switched");
    }
    return;
  }
  Conn::Partial& part = c.partial[stream];
  size_t off = 0;
  // The first trunk of a message must hold the whole message header; one that is too short or does
  // not parse is dropped and the stream stays idle.
  if (!part.active) {
    if (len < 4) return;
    uint32_t l1 = rd32(body);
    if (4 + size_t(l1) > len) return;
    VtlVtltpMessageHeader h;
    if (!h.ParseFromArray(body + 4, int(l1))) return;
    part.active = true;
    part.service = h.service_id();
    part.len = h.playload();
    part.data.clear();
    off = 4 + l1;
  }
  size_t want = part.len - part.data.size();
  // Takes no more than the message still needs: with 60 of 100 bytes gathered, a 48-byte body
  // gives 40 and the rest is ignored. A message with no payload is complete at once.
  size_t take = len - off < want ? len - off : want;
  part.data.append(reinterpret_cast<const char*>(body + off), take);
  if (part.data.size() < part.len) return;
  part.active = false;
  Bytes payload;
  // Swapping empties the gathered data without copying it, and the stream is ready for its next
  // message before this one is handled.
  payload.swap(part.data);
  handleMessage(c, stream, part.service, payload);
}

void FakeDevice::handleMessage(Conn& c, int stream, uint32_t service, const Bytes& payload) {
  if (service != 0) {
    {
      std::lock_guard<std::mutex> g(mu_);
      data_.add({stream, payload});
      cv_.notify_all();
    }
    // Called after mu_ is released, because the callback may send or read records, and both lock
    // mu_; the default echo does so through current().
    if (onServiceData) onServiceData(stream, payload);
    return;
  }
  if (payload.size() < 4) return;
  uint32_t l2 = rd32(reinterpret_cast<const uint8_t*>(payload.data()));
  // The command may be shorter than the payload, and the rest is ignored; a length that runs past
  // the end drops the message.
  if (4 + size_t(l2) > payload.size()) return;
  handleCommand(c, stream, payload.substr(4, l2));
}

// Notifies are recorded, the answer to a device's close is noted, and requests are answered with
// their own command and request id. Stream 1 carries keys, login and the direct path, other
// streams their open and close, and commands from 256 up go to the test's onRpc on whichever
// stream they come. A request that fits none of these gets no answer.
void FakeDevice::handleCommand(Conn& c, int stream, const Bytes& cmdBytes) {
  VtlVtltpCmdMsg m;
  if (!m.ParseFromString(cmdBytes)) return;
  VtlVtltpCmdMsg out;
  if (m.has_notify()) {
    const auto& n = m.notify();
    // The client's goodbye sets only its flag and a journal line; it does not appear in notifies()
    // and onNotify is not called.
    if (stream == 1 && n.command() == 2) {
      disconnectSeen_ = true;
      record("disconnect");
      return;
    }
    {
      std::lock_guard<std::mutex> g(mu_);
      notifies_.add({stream, int(n.command()), n.data()});
      // Command 513 acknowledges a package sent by sendDownPackage. The line goes straight into
      // journal_ because mu_ is already held here and record() would lock it a second time.
      if (n.command() == 513) {
        VtlVtltpDownPackageAck ack;
        if (ack.ParseFromString(n.data()) && ack.has_pkg_id()) journal_.add("ack:" + std::to_string(ack.pkg_id()));
      }
      cv_.notify_all();
    }
    if (onNotify) onNotify(stream, int(n.command()), n.data());
    return;
  }
  if (m.has_rpc_response() && stream != 1 && m.rpc_response().command() == 4) {
    record("closed:" + std::to_string(stream));  // the phone's answer to the device's close
    return;
  }
  if (!m.has_rpc_request()) return;
  const auto& q = m.rpc_request();
  auto* r = out.mutable_rpc_response();
  r->set_command(q.command());
  r->set_req_id(q.req_id());
  if (stream == 1 && q.command() == 7) {
    VtlVtltpRpcGetPubKeyRespResult res;
    res.set_pub_key(pubBlob_);
    r->set_err_code(0);
    r->set_result(res.SerializeAsString());
    // Sent in the clear, since the client needs this key before a session key can exist.
    sendCmd(c, 1, out.SerializeAsString(), false);
    return;
  }
  if (stream == 1 && q.command() == 1) {
    VtlVtltpRpcConnectParam p;
    p.ParseFromString(q.param());
    std::string user = p.user(), pwd = p.pwd();
    // With type 1, user and password are base64 text around RSA blocks, while the AES key is the
    // bare RSA block. Text that cannot be decoded becomes empty, so the login is then compared
    // with an empty name or password.
    if (p.encrypt_type() == 1) {
      auto unb64 = [](const std::string& t) {
        Bytes out(t.size(), '\0');
        size_t olen = 0;
        if (mbedtls_base64_decode(reinterpret_cast<unsigned char*>(out.data()), out.size(), &olen,
                                  reinterpret_cast<const unsigned char*>(t.data()), t.size()) != 0)
          return Bytes();
        out.resize(olen);
        return out;
      };
      Bytes u, w, k;
      rsaDecrypt(unb64(p.user()), u);
      rsaDecrypt(unb64(p.pwd()), w);
      rsaDecrypt(p.aes_key(), k);
      // The decrypted text may have zero bytes after it, so it is cut at the first one; without
      // one the whole text is kept.
      user = u.empty() ? u : u.substr(0, u.find('\0'));
      pwd = w.empty() ? w : w.substr(0, w.find('\0'));
      if (k.size() == 32) memcpy(c.key, k.data(), 32);
    }
    {
      std::lock_guard<std::mutex> g(mu_);
      user_ = user;
      password_ = pwd;
      clientType_ = p.client_type();
      encryptType_ = p.encrypt_type();
      aesCipherLen_ = p.aes_key().size();
    }
    // The encryption type has to match as well, so right credentials sent with another type than
    // the device is set to are refused.
    bool ok = user == opt_.user && pwd == opt_.password && int(p.encrypt_type()) == opt_.encryptType;
    r->set_err_code(ok ? 0 : opt_.loginError);
    r->set_err_msg(ok ? "" : "user verify failed");
    VtlVtltpRpcConnectRespResult res;
    res.set_p2p_peer_host("127.0.0.1");
    res.set_p2p_peer_port(uint32_t(port_));
    auto* d = res.mutable_dev_info();
    d->set_uoid_eid(opt_.eid);
    d->set_name(opt_.name);
    d->set_dev_type(opt_.devType);
    d->set_dev_sub_type(0);
    d->set_channel_num(opt_.channels);
    d->set_sub_stream_num(2);
    d->set_props("{}");
    if (ok) r->set_result(res.SerializeAsString());
    sendCmd(c, 1, out.SerializeAsString(), false);
    // Trunks can be encrypted from here on; the login answer itself has gone out in the clear.
    c.encrypted = ok && p.encrypt_type() == 1;
    {
      std::lock_guard<std::mutex> g(mu_);
      c.login = ok;
      // Sends go to the newest connection a client logged in on (with the direct path), also once it ended.
      if (ok && (!newestLogin_ || newestLogin_->id < c.id))
        for (auto& s : serving_)
          if (s.conn.get() == &c) newestLogin_ = s.conn;
    }
    // Set after the connection lists are up to date, so a test that waits for this flag and then
    // sends reaches the connection that logged in.
    if (ok) loggedIn_ = true;
    record(ok ? "login" : "login-refused");
    return;
  }
  // Without opt_.p2p, this request and the next one match nothing further down and stay
  // unanswered.
  if (stream == 1 && q.command() == 5 && opt_.p2p) {
    answerNat(c, q.param());
    return;
  }
  if (stream == 1 && q.command() == 6 && opt_.p2p) {
    answerP2pConnect(self(c), q.param());
    return;
  }
  if (stream != 1 && q.command() == 3) {
    VtlVtltpRpcOpenStreamParam p;
    p.ParseFromString(q.param());
    record("open:" + std::to_string(p.service_id()));
    // Without a handler the open is refused with -29.
    OpenReply rep = onOpen ? onOpen(stream, int(p.service_id()), p.data()) : OpenReply{-29, {}};
    r->set_err_code(rep.err);
    VtlVtltpRpcOpenStreamResult res;
    if (!rep.response.empty()) res.set_data(rep.response);
    if (rep.err == 0) r->set_result(res.SerializeAsString());
    sendCmd(c, stream, out.SerializeAsString(), true);
    // "open:" is noted on arrival and "opened:" only after the answer was sent, so a test that
    // waits for "opened:" sends its stream data behind the answer.
    record("opened:" + std::to_string(stream));
    return;
  }
  if (stream != 1 && q.command() == 4) {
    record("close:" + std::to_string(stream));
    if (onClose) onClose(stream);
    r->set_err_code(0);
    sendCmd(c, stream, out.SerializeAsString(), true);
    return;
  }
  if (q.command() >= 256) {
    record("rpc:" + std::to_string(q.command()));
    // Without a handler the request fails with -1. A handler can also hold the answer back, and
    // the test may send it later with sendRpcResponse.
    RpcReply rep = onRpc ? onRpc(int(q.command()), q.req_id(), q.param()) : RpcReply{true, -1, {}};
    if (!rep.answer) return;
    r->set_err_code(rep.err);
    if (!rep.result.empty()) r->set_result(rep.result);
    sendCmd(c, stream, out.SerializeAsString(), true);
  }
}

// ---- the direct path ----------------------------------------------------------------------------------

namespace {

// Compact address: u16 family 2 (big-endian), port and IPv4 address as on the wire.
Bytes compactV4(const sockaddr_in& a) {
  Bytes b;
  be16(b, 2);
  // sockaddr_in already keeps the port and the address in network order, so the bytes are copied
  // as they stand.
  b.append(reinterpret_cast<const char*>(&a.sin_port), 2);
  b.append(reinterpret_cast<const char*>(&a.sin_addr), 4);
  return b;
}
// Legacy address: 16 bytes, family 2 little-endian, port, address, eight zero bytes.
Bytes legacyV4(const sockaddr_in& a) {
  Bytes b;
  b.push_back(2);
  b.push_back(0);
  b.append(reinterpret_cast<const char*>(&a.sin_port), 2);
  b.append(reinterpret_cast<const char*>(&a.sin_addr), 4);
  b.append(8, '\0');
  return b;
}
bool readCompactV4(const Bytes& b, sockaddr_in* out) {
  // Two bytes each for family and port and four for the address; bytes after these eight are
  // ignored.
  if (b.size() < 8 || rd16(reinterpret_cast<const uint8_t*>(b.data())) != 2) return false;
  *out = sockaddr_in{};
  out->sin_family = AF_INET;
  memcpy(&out->sin_port, b.data() + 2, 2);
  memcpy(&out->sin_addr, b.data() + 4, 4);
  return true;
}
// A 52-byte probe: head 1, 9, 3, 0, body length 44, mark 10000, type, session, eid (32 bytes), role, 3 zeros.
Bytes probe(uint16_t type, uint32_t session, const std::string& eid, uint8_t role) {
  Bytes b;
  b.push_back(1);
  b.push_back(9);
  b.push_back(3);
  b.push_back(0);
  // The length counts what follows it: 2 + 2 + 4 + 32 + 1 + 3 = 44, and with the eight bytes so
  // far the probe has 52.
  be32(b, 44);
  be16(b, 10000);
  be16(b, type);
  be32(b, session);
  // Cut or filled with zeros to exactly 32 bytes, so the fields behind it keep their places
  // whatever the eid's length.
  Bytes e = eid.substr(0, 32);
  e.resize(32, '\0');
  b += e;
  b.push_back(char(role));
  b.append(3, '\0');
  return b;
}

}  // namespace

void FakeDevice::answerNat(Conn& c, const Bytes& param) {
  natRequests_++;
  record("nat");
  VtlVtltpRpcNatTraversalParam q;
  q.ParseFromString(param);
  uint32_t session;
  {
    std::lock_guard<std::mutex> g(mu_);
    // The first request gets session 0x2001, the next 0x2002. Only the latest is kept, so a direct
    // connect that names an earlier session is refused.
    session = natSession_ = 0x2000 + uint32_t(natRequests_.load());
  }
  sockaddr_in direct{};
  direct.sin_family = AF_INET;
  direct.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  direct.sin_port = htons(uint16_t(directPort_));
  VtlVtltpRpcNatTraversalResult res;
  res.set_err_code(0);
  if (opt_.upnpDirect) {
    // A public address that answers nothing, and the direct one as mapped by the gateway.
    sockaddr_in dead = direct;
    dead.sin_port = htons(9);
    res.add_pub_addrs2(compactV4(dead));
    res.set_try_upnp_addr(true);
    res.add_upnp_addrs(compactV4(direct));
  } else {
    res.add_pub_addrs(legacyV4(direct));
    res.add_pub_addrs2(compactV4(direct));
  }
  res.set_session(session);
  res.set_conn_id(uint32_t(c.id));
  res.set_conn_gid(uint32_t(c.gid));
  res.set_proto_ver(1);
  Bytes result = res.SerializeAsString();
  int err = 0;
  // The hook runs before the answer is built from result and err; when it returns false, neither
  // an answer nor probes go out.
  if (onNatRequest && !onNatRequest(result, err)) return;
  VtlVtltpCmdMsg out;
  auto* r = out.mutable_rpc_response();
  r->set_command(5);
  r->set_req_id(0);
  r->set_err_code(err);
  r->set_result(result);
  sendCmd(c, 1, out.SerializeAsString(), true);
  // Both ends probe: ours go to the client's candidates from the direct port.
  for (const auto& a : q.pub_addrs2()) {
    sockaddr_in to{};
    // Candidates that are too short or not IPv4 are passed over.
    if (!readCompactV4(a, &to)) continue;
    Bytes pkt = probe(0x6001, session, opt_.eid, 2);
    ::sendto(directFd_, pkt.data(), pkt.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
}

// Runs on the new connection that came in through the direct port and pairs it with the logged-in
// one the client names. Id, gid and session must all match: for the first connection and the first
// request these are 1, 7001 and 0x2001.
void FakeDevice::answerP2pConnect(const std::shared_ptr<Conn>& c, const Bytes& param) {
  if (!c) return;
  p2pConnects_++;
  VtlVtltpRpcP2pConnectParam q;
  bool parsed = q.ParseFromString(param);
  std::shared_ptr<Conn> target;
  {
    std::lock_guard<std::mutex> g(mu_);
    for (auto& s : serving_) {
      const auto& x = s.conn;
      if (parsed && x->login && x->id == int(q.conn_id()) && x->gid == int(q.conn_gid()) && q.session() == natSession_)
        target = x;
    }
  }
  VtlVtltpCmdMsg out;
  auto* r = out.mutable_rpc_response();
  r->set_command(6);
  r->set_req_id(0);
  if (!target) {
    record("p2p-refused");
    r->set_err_code(-3);
    r->set_err_msg("invalid handle");
    sendCmd(*c, 1, out.SerializeAsString(), false);
    return;
  }
  // Bound before the answer leaves, so the client's marker can never find the direct path unknown.
  {
    std::lock_guard<std::mutex> g(target->sendMu);
    target->p2p = c;
  }
  // From here on serve() treats this connection's trunks as the target's and holds them back until
  // the target's switch marker. The field is set by this connection's own serving thread, the same
  // one that reads it there.
  c->bound = target;
  VtlVtltpRpcP2pConnectRespResult res;
  res.set_p2p_peer_host("127.0.0.1");
  res.set_p2p_peer_port(uint32_t(directPort_));
  r->set_err_code(0);
  r->set_result(res.SerializeAsString());
  record("p2p-connect");
  Bytes payload;
  VtlVtltpMessageHeader h;
  Bytes packed = out.SerializeAsString();
  // The layout is the one sendCmd gives: trunk head, message header, command length, command; here
  // it goes out as a single trunk in the clear.
  be32(payload, uint32_t(packed.size()));
  payload += packed;
  h.set_service_id(0);
  h.set_playload(uint32_t(payload.size()));
  Bytes body = framed(h) + payload;
  c->sendAll(trunkHead(1, false, uint32_t(body.size() + 8)) + body);
}

// Relays between the direct port and the reliable-UDP listener. Probes and connect tests are
// answered here; other datagrams are forwarded through a socket kept for each client address, so
// the listener sees a separate peer for each client and its replies can be led back to the right
// one.
void FakeDevice::directLoop() {
  // Client address -> socket that stands for it towards the listener.
  struct Link {
    sockaddr_in client;
    int fd;
  };
  std::vector<Link> links;
  sockaddr_in listener{};
  listener.sin_family = AF_INET;
  listener.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  listener.sin_port = htons(uint16_t(port_));
  uint8_t buf[65536];
  while (!stop_) {
    // Rebuilt on each turn because links may have grown. Entry 0 is the direct port and entry i
    // belongs to links[i - 1].
    std::vector<pollfd> p{{directFd_, POLLIN, 0}};
    for (auto& l : links) p.push_back({l.fd, POLLIN, 0});
    if (poll(p.data(), p.size(), 20) <= 0) continue;
    if (p[0].revents & POLLIN) {
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      ssize_t n = recvfrom(directFd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
      // While blocked, datagrams are still read but dropped, here and on the way back, so what was
      // sent meanwhile does not arrive later.
      if (n > 0 && !directBlocked_) {
        bool isProbe = n >= 48 && buf[0] == 1 && buf[1] == 9 && buf[2] == 3 && buf[3] == 0 && rd16(buf + 8) == 10000;
        if (isProbe) {
          if (rd16(buf + 10) == 0x6001) {
            Bytes echo(reinterpret_cast<char*>(buf), size_t(n));
            // Bytes 10 and 11 are the probe's type: 0x6001 becomes 0x6002, and the rest goes back
            // as it came, session and eid included.
            echo[10] = char(0x60);
            echo[11] = 0x02;
            ::sendto(directFd_, echo.data(), echo.size(), 0, reinterpret_cast<sockaddr*>(&from), fl);
            probesAnswered_++;
          }
        } else if (n >= 8 && buf[0] == 1 && buf[1] == 7) {
          // Connect test: head 1, 7, 3, direction, body length; a request for our eid gets the result.
          VtlVtltpRpcConnectTestParam q;
          // The stated length must match the datagram exactly and the eid must be ours; a test
          // that fails this is dropped without an answer and is not forwarded.
          if (buf[2] == 3 && buf[3] == 1 && rd32(buf + 4) == uint32_t(n - 8) && q.ParseFromArray(buf + 8, int(n - 8)) &&
              q.eid() == opt_.eid) {
            VtlVtltpRpcConnectTestResult r;
            r.set_eid(q.eid());
            r.set_session(q.session());
            Bytes body = r.SerializeAsString();
            Bytes out{'\x01', '\x07', '\x03', '\x02'};
            be32(out, uint32_t(body.size()));
            out += body;
            ::sendto(directFd_, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), fl);
            connectTests_++;
          }
        } else {
          Link* link = nullptr;
          for (auto& l : links)
            if (l.client.sin_addr.s_addr == from.sin_addr.s_addr && l.client.sin_port == from.sin_port) link = &l;
          if (!link) {
            // A socket of its own gives this client its own source port towards the listener, so
            // two clients are not taken for one.
            int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            links.push_back({from, fd});
            // Taken after push_back, which may move the links in memory.
            link = &links.back();
          }
          ::sendto(link->fd, buf, size_t(n), 0, reinterpret_cast<sockaddr*>(&listener), sizeof listener);
        }
      }
    }
    // Runs over p, not links: a link added in this turn has no poll entry yet and is served from
    // the next one.
    for (size_t i = 1; i < p.size(); ++i) {
      if (!(p[i].revents & POLLIN)) continue;
      ssize_t n = recv(p[i].fd, buf, sizeof buf, 0);
      if (n > 0 && !directBlocked_)
        ::sendto(directFd_, buf, size_t(n), 0, reinterpret_cast<sockaddr*>(&links[i - 1].client),
                 sizeof links[i - 1].client);
    }
  }
  for (auto& l : links) ::close(l.fd);
}

}  // namespace tk::vtldev
