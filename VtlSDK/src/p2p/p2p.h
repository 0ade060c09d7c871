// NAT-traversal sessions ("P2P", version text "1.0004"): each session holds up to 16 candidate addresses
// of a peer and probes every one of them with request packets at growing intervals (0, 100, 300, ...,
// 12,700 ms) from the local UDP socket given with it, until one answers or all have had 8 requests and
// 25.5 s. Both ends probe at once: a request from the peer is answered at once and its source becomes a
// further candidate. The first candidate that answers is reported (event 1); a session whose candidates
// all finished without an answer is reported failed (event 2).
//
// The library keeps its own records on the process heap and logs only through its log callback. Its
// millisecond clock is the project clock's wall time, so its give-ups run on virtual time in tests.
// Callbacks are never called with a lock of the library held, so they may call back into it.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

enum : int { P2P_EVENT_SUCCESS = 1, P2P_EVENT_FAILED = 2 };
enum : int { P2P_MAX_CANDIDATES = 16, P2P_EID_MAX = 32, P2P_REQUEST_LEN = 52, P2P_MIN_PACKET_LEN = 48 };
enum : uint32_t { P2P_CAND_HOST = 1, P2P_CAND_SERVER = 2, P2P_CAND_PEER = 3 };
enum : uint32_t { P2P_STATE_CHECKING = 1, P2P_STATE_SUCCEEDED = 2, P2P_STATE_FINISHED = 3 };
enum : uint16_t { P2P_TYPE_REQUEST = 0x6001, P2P_TYPE_RESPONSE = 0x6002, P2P_PROTOCOL_MARK = 10000 };

// (event, session id, eid, eid length, address, address length, socket, user data). Event 1 carries the
// answering candidate's address and the socket it was probed from; event 2 carries none (null, 0, 0).
typedef void (*p2p_event_callback)(int event, uint32_t session, const char* eid, int eidLen, const sockaddr* addr,
                                   int addrLen, int sock, void* user);
typedef void (*p2p_log_callback)(const char* text, int len);

// A P2P packet as read from a datagram.
struct p2p_packet {
  uint16_t type = 0;  // P2P_TYPE_REQUEST or P2P_TYPE_RESPONSE
  uint32_t session = 0;
  uint8_t eid[P2P_EID_MAX] = {};
  uint8_t role = 0;  // 0 when the packet holds no role byte (48 bytes)
};
// 0 when `data` is a P2P packet (at least 48 bytes, head 1, 9, 3, 0, protocol mark 10000, type request or
// response; the body length is not looked at), -1 otherwise.
int p2p_parse_packet(const uint8_t* data, int len, p2p_packet* out);
// Writes the 52-byte request; returns 52.
int p2p_write_request(uint8_t* out, uint32_t session, const uint8_t eid[P2P_EID_MAX], uint8_t role);

// One library state. The flat functions below use the process's instance; tests may run several.
class P2pLib {
 public:
  P2pLib() = default;
  ~P2pLib();
  P2pLib(const P2pLib&) = delete;
  P2pLib& operator=(const P2pLib&) = delete;

  void setLogCallback(p2p_log_callback cb);
  int start(int maxSessions, p2p_event_callback cb);
  // Ends the worker (it finishes its current pass), then frees every session. Not from a callback.
  int stop();
  int createSession(uint32_t session, const char* eid, int eidLen, void* user, int role);
  int addCandidate(uint32_t session, const char* eid, int eidLen, const sockaddr* addr, int addrLen, int type,
                   int sock);
  int inputPacket(int sock, const void* data, int len, const sockaddr* from, int fromLen);

  bool running() const { return status_.load() == 1; }
  // The worker thread, for tests that step a virtual clock in time with it.
  std::thread::id workerId() const { return workerId_; }

  struct Session;
  struct Outbox;

 private:
  void run();
  void checkPass(Session& s, int64_t now, Outbox& out);
  int addCandidateLocked(Session& s, const sockaddr* addr, int addrLen, uint32_t type, int sock, int64_t now,
                         Outbox& out);
  Session* findSession(uint32_t session, const uint8_t eid[P2P_EID_MAX]);
  void flush(Outbox& out);
  void freeSessions();

  std::atomic<int> status_{0};          // 0 stopped, 1 running, 2 stopping
  std::mutex mu_;                       // guards the list (head_, count_, max_) and the callbacks
  Session* head_ = nullptr;             // guarded by mu_
  int count_ = 0;                       // guarded by mu_
  int max_ = 0;                         // guarded by mu_
  p2p_event_callback event_ = nullptr;  // guarded by mu_
  p2p_log_callback log_ = nullptr;      // guarded by mu_
  std::thread worker_;
  std::thread::id workerId_;
  std::mutex sleepMu_;
  std::condition_variable sleepCv_;
};

P2pLib& p2p_instance();

// The library's interface: 0 on success, 1 on failure.
int p2p_set_log_callback(p2p_log_callback cb);
int p2p_start(int ignored, int maxSessions, p2p_event_callback cb);
int p2p_stop();
int p2p_create_session(uint32_t session, const char* eid, int eidLen, void* user, int role);
int p2p_add_candidate(uint32_t session, const char* eid, int eidLen, const sockaddr* addr, int addrLen, int type,
                      int sock);
// 1 only when a pointer is missing, the length is 0 or the library is not running.
int p2p_input_packet(int sock, const void* data, int len, const sockaddr* from, int fromLen);
