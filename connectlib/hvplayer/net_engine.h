// The old engine's single-threaded network loop: registered socket handles with callbacks, a timer heap,
// deferred calls (local and posted from other threads), the device-search socket and the UDP socket that
// carries the engine's datagrams. Everything but ne_post, ne_wakeup and ne_now_ms runs on the engine thread.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <map>
#include <string>

// Returned by ne_read and ne_send when the socket would block; larger than any buffer the callers pass.
inline constexpr int NE_WOULD_BLOCK = 0x7FFFFFF0;

using ne_connect_cb = void (*)(void* user, int result, uint32_t localIp, uint16_t localPort);
using ne_io_cb = void (*)(void* user);
using ne_timer_cb = void (*)(uint32_t type, void* user);
using ne_call_fn = void (*)(uint32_t id, void* a, void* b);

// A fixed-capacity min-heap of timers by expiry; the old and the new engine each own one.
class ne_timer_heap {
 public:
  static constexpr int kCapacity = 200;
  struct node {
    uint32_t id = 0;
    uint64_t expiry = 0;
    uint32_t firstDelay = 0;
    uint32_t interval = 0;
    int repeat = 1;
    int fired = 0;
    ne_timer_cb callback = nullptr;
    uint32_t type = 0;
    void* user = nullptr;
    int heapIndex = -1;
  };

  ne_timer_heap() = default;
  ~ne_timer_heap();
  ne_timer_heap(const ne_timer_heap&) = delete;
  ne_timer_heap& operator=(const ne_timer_heap&) = delete;
  int init();  // seeds the random generator and empties the heap
  // Returns the timer id or -1 when the heap is full.
  int add(uint64_t now, uint32_t firstDelay, uint32_t interval, int repeat, ne_timer_cb cb, uint32_t type, void* user);
  void cancel(uint32_t id);
  bool empty() const { return count_ == 0; }
  uint64_t earliest() const { return count_ > 0 ? heap_[0]->expiry : 0; }
  // Fires every timer due at `now`, in expiry order.
  void runDue(uint64_t now);
  bool has(uint32_t id) const;
  int size() const { return count_; }

 private:
  void up(int i);
  void down(int i);
  void removeAt(int i);
  void swapAt(int i, int j);

  node* heap_[kCapacity] = {};
  int count_ = 0;
  uint32_t nextId_ = 0;
  std::map<uint32_t, node*> ids_;
  node* running_ = nullptr;
  bool cancelledWhileRunning_ = false;
};

int ne_init();
// Runs the loop until poll fails with an error other than EINTR.
void ne_run();
// One turn of the loop, waiting at most `maxWaitMs` (tests drive the loop this way). Returns -1 when the
// wait failed for good.
int ne_run_once(int maxWaitMs);
uint64_t ne_now_ms();
// Engine time at the end of the last completed turn (tests wait for it to catch up with their clock).
uint64_t ne_last_turn_ms();
// Wakes the loop from its wait; any thread.
void ne_wakeup();

int ne_listen(ne_io_cb readCb, void* user, uint16_t port);
int ne_accept(int listenId, ne_io_cb readCb, ne_io_cb writeCb, ne_io_cb exceptCb, void* user);
int ne_connect(ne_connect_cb cb, void* user, const char* host, uint16_t port);
int ne_adopt(int fd, ne_io_cb readCb, ne_io_cb writeCb, ne_io_cb exceptCb, void* user);
void ne_monitor_read(int id);
void ne_monitor_write(int id);
void ne_unmonitor_write(int id);
void ne_close_handle(int id);
int ne_detach_handle(int id);
int ne_read(int id, void* buf, int size);
int ne_send(int id, const void* data, int len);
uint16_t ne_local_port(int id);
int ne_handle_count();

int ne_add_timer(uint32_t firstDelay, uint32_t interval, int repeat, ne_timer_cb cb, uint32_t type, void* user);
void ne_cancel_timer(int id);
// true: ne_run returns after its current turn (a later ne_run needs false again).
void ne_stop_run(bool stop);

void ne_post_local(ne_call_fn fn, uint32_t id, void* a, void* b);
bool ne_post(ne_call_fn fn, uint32_t id, void* a, void* b);  // false when the engine is not running

// Broadcasts the old engine's device-search probe.
void ne_search_devices();
void ne_reopen_sockets();

// Receivers of the engine's datagrams, set by the player.
struct ne_udp_handlers {
  // Search answer (kind 3 or 4, device number, identity).
  void (*searchResult)(int kind, const char* nbrno, const char* identity) = nullptr;
  // External-address answer; returns 1 when consumed.
  int (*externalAddr)(const std::string& session, uint32_t extIp, uint16_t extPort, uint32_t fromIp,
                      uint16_t fromPort) = nullptr;
  // Punch probe; returns 1 when consumed.
  int (*punchProbe)(const std::string& session, const std::string& nbrno, uint32_t kind, uint32_t value,
                    uint32_t fromIp, uint16_t fromPort) = nullptr;
};
void ne_set_udp_handlers(const ne_udp_handlers& h);

// A KCP conversation fed by the engine's UDP socket.
class ne_kcp_input {
 public:
  virtual ~ne_kcp_input() = default;
  virtual void kcpInput(const uint8_t* data, int len) = 0;
  virtual void kcpClock(uint32_t nowMs) = 0;
};
int ne_add_kcp_conn(uint32_t conv, ne_kcp_input* conn, uint32_t peerIp, uint16_t peerPort);
void ne_del_kcp_conn(uint32_t conv, uint32_t peerIp, uint16_t peerPort);

// Datagrams on the shared KCP socket or on a NAT socket of a hole-punching process. Each returns the
// bytes sent or -1 (logged).
int ne_kcp_sendto(const void* data, int len, const sockaddr_in* to);
int ne_fd_sendto(int fd, const void* data, int len, const sockaddr_in* to);
// The local port of the shared KCP socket (0 when it is not open).
uint16_t ne_kcp_port();
// External-address request (151) and punch probe (153); `fd` -1 means the shared KCP socket.
int ne_send_addr_request(const char* session, const char* host, uint16_t port, int fd = -1);
int ne_send_punch_probe(const char* session, const char* nbrno, const char* host, uint16_t port, uint32_t value,
                        int fd = -1);
// One datagram of 1 to 8 random bytes to each port of `ports`, sent with the IPv4 TTL `hops` (0 or less: 5).
void ne_send_ttl_spray(const char* host, const uint16_t* ports, int count, int hops, int fd = -1);
void ne_set_ttl(int fd, int ttl);
// Extra UDP sockets read by the loop like the KCP socket; -1 when none could be made.
int ne_open_nat_socket();
void ne_close_nat_socket(int fd);

// Validators of the engine's datagrams (also used by the fuzz target).
bool ne_parse_addr_answer(const uint8_t* d, int len, std::string* session, uint32_t* ip, uint16_t* port);
bool ne_parse_punch_probe(const uint8_t* d, int len, std::string* session, std::string* nbrno, uint32_t* kind,
                          uint32_t* value);
// A 91-byte device-search answer: kind 3 or 4, or 0 when it is not a valid answer.
int ne_parse_search_answer(const uint8_t* d, int len, std::string* nbrno, std::string* identity);
