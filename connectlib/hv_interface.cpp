// The flat interface: routing by device type, waiting events for unknown types, the device file.
#include "connectlib/hv_interface.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <set>
#include <thread>

#include "QLKPlayerSDK/base/wthread.h"
#include "connectlib/hv_buf.h"
#include "connectlib/hv_engine_cb.h"
#include "connectlib/hv_log.h"
#include "connectlib/hv_test_seams.h"
#include "connectlib/hvplayer/hv_player.h"
#include "connectlib/splayer/splayer.h"
#include "platform/base/process_end.h"

namespace {

// A call made for a number whose type is not known yet. It stays in the waiting list until
// device_type_fetch_cb replays it, the tick expires it, or its number is deleted or its connect is
// dropped. kind decides the cast to the derived type, so it must match the object: 2 for a
// connect, 0 or 1 for a request. The list owns events through base pointers, hence the virtual
// destructor.
struct waiting_event_t {
  explicit waiting_event_t(uint32_t k) : kind(k) {}
  virtual ~waiting_event_t() = default;
  uint32_t kind;  // 0 AP-mode configuration, 1 direct transmit, 2 connect
  // Stays 0 until the first tick that sees the event, so the time limit runs from that tick and
  // not from the call.
  uint64_t firstCheck = 0;
};

// Holds copies of everything the caller passed, because the replay happens on another thread long
// after the call has returned.
struct request_waiting_event_t : waiting_event_t {
  using waiting_event_t::waiting_event_t;
  std::string nbrno;
  std::vector<uint8_t> data;
  std::string user, password;
  int id = -1;
};

struct connect_waiting_event_t : waiting_event_t {
  connect_waiting_event_t() : waiting_event_t(2) {}
  // nbrno keeps its channel suffix for the engine; matching against a device goes through
  // baseNumber.
  std::string nbrno, addr, user, password;
  int flag = 0;
  int hplayer = -1;
};

// Interface state: all of it guarded by `lock`. Never destroyed, so engine threads may call back while
// the process exits.
struct State {
  pthread_mutex_t* lock = nullptr;
  // Devices whose type is known, from the file or a look-up. Deleting a number leaves its entry
  // here, so adding it again needs no new look-up.
  std::map<std::string, hv_device_entry> deviceMap;
  // Numbers that were added but have no type yet, and upgraded ones whose type is being asked for
  // again.
  std::set<std::string> unknownSet;
  // True from the start of a look-up until device_type_fetch_cb, which keeps these calls to one
  // look-up at a time. Numbers added meanwhile are picked up by the callback.
  bool fetchInProgress = false;
  // The device type each handle was connected with. Later calls on the handle pick their engine by
  // this, not by deviceMap, whose type may have changed since.
  std::map<uint32_t, uint32_t> hplayerMap;
  // Handles already given to the application whose connect still sits in the waiting list. They
  // move to hplayerMap once an engine takes them.
  std::set<uint32_t> pendingConnects;
  std::list<std::unique_ptr<waiting_event_t>> waiting;
  std::string dir;
  hv_connected_cb connected = nullptr;
  hv_data_cb data = nullptr;
  // Incremented before use, so the first id is 2000001. Connects and requests draw on the same
  // counter and cannot share an id until it wraps.
  uint32_t nextId = 2000000;
  // Set once the file has been emptied on purpose; without it the next save would write the
  // devices back.
  bool saveDisabled = false;
};

State& S() {
  static auto* s = new State;
  return *s;
}

std::once_flag g_lockOnce;
// Entry points that take the lock call this first, so they work even when nothing has run hv_init
// yet.
void ensureLock() {
  std::call_once(g_lockOnce, [] { S().lock = create_thread_mutex(); });
}

bool legalNumber(const char* n) {
  if (n == nullptr) return false;
  // A slot is 20 bytes. One with no terminator measures 20 and is refused, so accepted numbers
  // have 6 to 19 characters.
  size_t l = strnlen(n, 20);
  return l >= 6 && l <= 19;
}

std::vector<std::string> slotsToList(const char* slots, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.emplace_back(slots + 20 * i, strnlen(slots + 20 * i, 20));
  return out;
}

// The reverse of slotsToList. Slots start zeroed and take at most 19 bytes, so the last byte of
// each stays a terminator.
std::vector<char> listToSlots(const std::vector<std::string>& numbers) {
  std::vector<char> slots(numbers.size() * 20, 0);
  for (size_t i = 0; i < numbers.size(); ++i)
    memcpy(slots.data() + 20 * i, numbers[i].data(), numbers[i].size() < 19 ? numbers[i].size() : 19);
  return slots;
}

void oldAdd(const std::vector<std::string>& numbers) {
  if (numbers.empty()) return;
  std::vector<char> slots = listToSlots(numbers);
  hvplayer_add_nbrnos(slots.data(), static_cast<int>(numbers.size()));
}

void oldDel(const std::vector<std::string>& numbers) {
  if (numbers.empty()) return;
  std::vector<char> slots = listToSlots(numbers);
  hvplayer_del_nbrnos(slots.data(), static_cast<int>(numbers.size()));
}

// Devices are added without a channel but may be connected with one: HV0001234_5 belongs to
// HV0001234. A text without a channel from 0 to 63 is returned whole.
std::string baseNumber(const std::string& n) {
  std::string base;
  int ch = 0;
  if (hv_split_channel(n.c_str(), &base, &ch) == 0) return base;
  return n;
}

// The caller holds the lock and has checked that no look-up is running. It asks for the whole
// unknown set, not just the newest number. An empty set must return before the flag is set, since
// no answer would come to clear it.
void startTypeFetch() {
  State& s = S();
  std::vector<std::string> list(s.unknownSet.begin(), s.unknownSet.end());
  if (list.empty()) return;
  s.fetchInProgress = true;
  splayer_lookup_device_types(list);
}

// AP-mode data the old engine keeps is at most 1024 bytes after the kind byte.
bool apDataFits(uint32_t type, int length) { return !hv_is_old_type(type) || length - 1 <= 1024; }

// For the old engine a length of 1025 passes, one kind byte and 1024 of data, while 1026 is
// refused. A refusal is logged and the application gets no notice.
void routeApConfig(uint32_t type, uint32_t id, const std::string& nbrno, const uint8_t* data, int length,
                   const std::string& user, const std::string& password) {
  if (!apDataFits(type, length)) {
    hv_log(HV_LOG_WARN, "config wifi in AP mode, data_len=%d, no legal", length);
    return;
  }
  if (hv_is_old_type(type))
    hvplayer_config_wifi_in_AP_mode(id, nbrno.c_str(), data, length, user.c_str(), password.c_str());
  else if (hv_is_new_type(type))
    splayer_config_wifi_in_AP_mode(id, nbrno.c_str(), data, length, user.c_str(), password.c_str());
  else
    hv_log(HV_LOG_WARN, "unhandle device type when config wifi in AP mode, %u", type);
}

// Relies on dir ending in a slash, which hv_init sees to.
std::string infoPath() { return S().dir + "smconfig"; }

// Failures collected under the interface lock and reported after it is released.
struct Notices {
  std::vector<uint32_t> connects, transmits;
  hv_connected_cb connected = nullptr;
  hv_data_cb data = nullptr;
  // The callbacks are copied along with the decision to fail, so send can use them without
  // touching the shared state.
  void take() {  // under the lock
    connected = S().connected;
    data = S().data;
  }
  // Must run with the lock released: the application may call hv_connect or hv_disconnect from its
  // callback, and both take that lock.
  void send(const char* who) {
    for (uint32_t hp : connects) {
      hv_log(HV_LOG_WARN, "%s, connect timeout %d", who, static_cast<int>(hp));
      if (connected != nullptr) connected(hp, 2, 1);
    }
    for (uint32_t id : transmits)
      if (data != nullptr) data(id, DT_DIRECT_TRANSMIT, nullptr, 0, 0, HV_RES_NO_ANSWER);
  }
};

void loadDeviceInfo() {
  int rc = hv_read_device_info(infoPath(), &S().deviceMap);
  if (rc > 0) hv_log(HV_LOG_WARN, "%s nolegal %d", "smconfig", rc);
}

}  // namespace

// ---- device information file ----

int hv_read_device_info(const std::string& path, std::map<std::string, hv_device_entry>* map) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) {
    hv_log(HV_LOG_WARN, "load device info failed, %s, %d, %s", path.c_str(), errno, strerror(errno));
    return -1;
  }
  // One byte more than the limit of 20480, so a file that is too long shows itself by filling the
  // buffer. Fewer than 6 bytes cannot hold a block head, so an emptied file also ends in -1.
  std::vector<uint8_t> buf(20481);
  size_t n = fread(buf.data(), 1, buf.size(), f);
  fclose(f);
  if (n < 6 || n > 20480) {
    hv_log(HV_LOG_WARN, "load device info failed, file too longer, %d", static_cast<int>(n));
    return -1;
  }
  return hv_parse_device_info(buf.data(), n, map);
}

// The file is a run of blocks: a u32 type, a u16 count, then for each entry the number and its
// relay text, both behind a u16 length. The function returns 1 when a block ends with fewer than 4
// bytes left, and other positive codes for the place where reading stopped. Entries read up to
// that point stay in the map.
int hv_parse_device_info(const uint8_t* d, size_t len, std::map<std::string, hv_device_entry>* map) {
  size_t pos = 0;
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(d[at] | (d[at + 1] << 8)); };
  for (;;) {
    // pos does not pass len, so comparing what is left cannot wrap around, while adding a length
    // read from the file to pos would need a check of its own.
    if (len - pos < 6) return 2;
    // The top byte is made unsigned before the shift, because 128 or more shifted by 24 does not
    // fit an int.
    uint32_t type = d[pos] | (d[pos + 1] << 8) | (d[pos + 2] << 16) | (static_cast<uint32_t>(d[pos + 3]) << 24);
    uint32_t count = u16(pos + 4);
    pos += 6;
    if (count > 1000) return 3;
    for (uint32_t i = 0; i < count; ++i) {
      if (len - pos < 2) return 4;
      uint32_t nl = u16(pos);
      pos += 2;
      if (nl > 24) return 5;
      if (len - pos < nl) return 8;  // number runs past the end
      std::string number(reinterpret_cast<const char*>(d + pos), nl);
      pos += nl;
      if (len - pos < 2) return 6;
      uint32_t rl = u16(pos);
      pos += 2;
      // An empty relay text is an entry whose address is not known yet.
      if (rl > 0 && rl < 10) return 7;
      if (rl > 63 || len - pos < rl) return 9;
      std::string relay(reinterpret_cast<const char*>(d + pos), rl);
      pos += rl;
      // emplace keeps an existing entry, so the first of two equal numbers wins, as does one
      // already in the caller's map.
      map->emplace(number, hv_device_entry{type, relay});
    }
    // Four or five bytes left go round once more and end as 2, a block head cut short.
    if (len - pos < 4) return 1;
  }
}

std::vector<uint8_t> hv_build_device_info(const std::map<std::string, hv_device_entry>& map) {
  std::vector<uint8_t> out;
  for (uint32_t type : {3u, 4u}) {
    // The six head bytes are reserved now and filled in below, when the number of entries that
    // made it into the block is known.
    std::vector<uint8_t> block(6, 0);
    uint32_t count = 0;
    for (const auto& [n, e] : map) {
      // The file holds types 3 and 4, one block each; a device of another type is not saved and
      // has to be looked up again after a restart.
      if (e.type != type) continue;
      // What the file (20480 bytes) or the block (1000 entries) cannot hold is left out, as are texts the
      // loader would refuse.
      size_t need = 4 + n.size() + e.relay.size();
      if (n.size() > 24 || e.relay.size() > 63 || (!e.relay.empty() && e.relay.size() < 10)) continue;
      // Goes on instead of stopping, because a shorter entry further on may still fit in the bytes
      // that are left. out holds the earlier block, so the limit covers the whole file.
      if (count >= 1000 || out.size() + block.size() + need > 20480) continue;
      block.push_back(static_cast<uint8_t>(n.size()));
      block.push_back(static_cast<uint8_t>(n.size() >> 8));
      block.insert(block.end(), n.begin(), n.end());
      block.push_back(static_cast<uint8_t>(e.relay.size()));
      block.push_back(static_cast<uint8_t>(e.relay.size() >> 8));
      block.insert(block.end(), e.relay.begin(), e.relay.end());
      ++count;
    }
    // A type with no entries leaves no block, and a map without types 3 and 4 gives an empty file.
    if (count == 0) continue;
    for (int i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(type >> (8 * i));
    block[4] = static_cast<uint8_t>(count);
    block[5] = static_cast<uint8_t>(count >> 8);
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

namespace {
// Called with the lock held, since it walks deviceMap. The file is rewritten from the start each
// time and is created for its owner alone.
void saveDeviceInfo() {
  State& s = S();
  if (s.saveDisabled) return;
  std::string path = infoPath();
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    hv_log(HV_LOG_WARN, "save device info failed, %s, %d, %s", path.c_str(), errno, strerror(errno));
    return;
  }
  std::vector<uint8_t> bytes = hv_build_device_info(s.deviceMap);
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t w = write(fd, bytes.data() + off, bytes.size() - off);
    // An interrupted write is repeated, and a partial one goes on from where it stopped.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    off += static_cast<size_t>(w);
  }
  close(fd);
}
}  // namespace

// Empties the file but leaves the devices in memory, so the running session goes on as before.
// Saving is switched off only when the file could be opened.
void hv_clear_device_info() {
  std::string path = infoPath();
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    hv_log(HV_LOG_WARN, "rm device info failed, %s, %d, %s", path.c_str(), errno, strerror(errno));
    return;
  }
  close(fd);
  S().saveDisabled = true;
}

// Puts the device and request state back to its start. The lock, the directory and the callbacks
// stay, so hv_init need not run again.
void hv_reset_interface_for_tests() {
  ensureLock();
  State& s = S();
  wmutex_guard g(s.lock);
  s.deviceMap.clear();
  s.unknownSet.clear();
  s.fetchInProgress = false;
  s.hplayerMap.clear();
  s.pendingConnects.clear();
  s.waiting.clear();
  s.nextId = 2000000;
  s.saveDisabled = false;
}

// ---- interface ----

int hv_init(const char* dir, hv_connected_cb connected, hv_data_cb data, hv_disconnected_cb disconnected, hv_cmd_cb cmd,
            hv_search_result_cb search) {
  ensureLock();
  if (hv_log_init() != 0) {
    printf("=========================hv player init failed, log");
    return -1;
  }
  std::string d = dir != nullptr ? dir : "";
  // Null and empty both become "/", and "data" becomes "data/", as file names are simply appended.
  if (d.empty() || d.back() != '/') d += "/";
  std::string logPath = d + "dl.log";
  hv_log_open(logPath.c_str(), HV_LOG_TRACE);
  {
    // The devices and callbacks must be in place before either engine starts, because the engines
    // call back into this state from their own threads.
    wmutex_guard g(S().lock);
    S().dir = d;
    loadDeviceInfo();
    S().connected = connected;
    S().data = data;
  }
  if (hvplayer_init(dir, connected, data, disconnected, cmd, search) != 0) {
    hv_log(HV_LOG_WARN, "hv player init failed when init player1");
    return -1;
  }
  if (splayer_init(dir, connected, data, disconnected) != 0) {
    hv_log(HV_LOG_WARN, "splayer init failed when init player2");
    return -1;
  }
  // The engines' threads run until the process ends; they are joined before it exits.
  tv::atProcessEnd("connect library", [] {
    hvcore_player()->endThreads();
    hvplayer_end_search();
    splayer_end();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}

void hv_set_user_id(const char* userId) {
  if (userId == nullptr) {
    printf("===================user id is empty when set");
    return;
  }
  // Both engines get the id, as a device may belong to either and can move between them.
  hvplayer_set_user_id(userId);
  splayer_set_user_id(userId);
}

const char* hv_get_version() { return "2018070601"; }

int hv_add_nbrnos(const char* slots, int count) {
  ensureLock();
  if (count < 1 || slots == nullptr) {
    hv_log(HV_LOG_WARN, "hv_add_nbrnos, num=%d\n", 0);
    return -1;
  }
  // All slots are checked before anything is added: one bad number among three means none of them
  // is taken. hv_del_nbrnos, by contrast, skips bad ones and goes on.
  for (int i = 0; i < count; ++i)
    if (!legalNumber(slots + 20 * i)) {
      std::string bad(slots + 20 * i, strnlen(slots + 20 * i, 20));
      hv_log(HV_LOG_WARN, "hv_add_nbrnos, no-legal nbrno=%s", bad.c_str());
      return -1;
    }
  State& s = S();
  wmutex_guard g(s.lock);
  std::vector<std::string> oldNums, newNums, newRelays;
  std::vector<uint32_t> newTypes;
  for (const auto& n : slotsToList(slots, count)) {
    auto it = s.deviceMap.find(n);
    if (it == s.deviceMap.end()) {
      s.unknownSet.insert(n);
    } else if (hv_is_old_type(it->second.type)) {
      oldNums.push_back(n);
    } else if (hv_is_new_type(it->second.type)) {
      newNums.push_back(n);
      // Relay texts and types go along index by index with the numbers, so the three lists must
      // grow together.
      newRelays.push_back(it->second.relay);
      newTypes.push_back(it->second.type);
    } else {
      hv_log(HV_LOG_WARN, "unsupported device type when add nbrnos, %u", it->second.type);
    }
  }
  oldAdd(oldNums);
  if (!newNums.empty()) splayer_add_nbrnos(newNums, newRelays, newTypes);
  // With a look-up already running the new numbers just wait in the set; its callback sees that
  // the set has grown and asks again.
  if (!s.unknownSet.empty() && !s.fetchInProgress) startTypeFetch();
  return 0;
}

// Removes numbers from the engine that serves them. Known devices keep their deviceMap entry, and
// handles still open stay in hplayerMap until hv_disconnect.
void hv_del_nbrnos(const char* slots, int count) {
  ensureLock();
  if (count < 1 || slots == nullptr) {
    printf("hv_del_nbrnos, num=%d\n", 0);
    return;
  }
  std::vector<std::string> nums;
  for (int i = 0; i < count; ++i) {
    if (!legalNumber(slots + 20 * i)) {
      std::string bad(slots + 20 * i, strnlen(slots + 20 * i, 20));
      hv_log(HV_LOG_WARN, "del_nbrnos, no-legal nbrno=%s", bad.c_str());
      continue;
    }
    nums.emplace_back(slots + 20 * i, strnlen(slots + 20 * i, 20));
  }
  if (nums.empty()) {
    printf("hv_del_nbrnos, num=%d\n", 0);
    return;
  }
  State& s = S();
  wmutex_guard g(s.lock);
  std::vector<std::string> oldNums, newNums;
  for (const auto& n : nums) {
    auto it = s.deviceMap.find(n);
    if (it != s.deviceMap.end()) {
      if (hv_is_old_type(it->second.type))
        oldNums.push_back(n);
      else if (hv_is_new_type(it->second.type))
        newNums.push_back(n);
      else
        hv_log(HV_LOG_WARN, "unsupported device type when del nbrnos, %u", it->second.type);
      continue;
    }
    if (s.unknownSet.erase(n) == 0) {
      hv_log(HV_LOG_WARN, "nbrno=%s hasn't been add yet when del", n.c_str());
      continue;
    }
    // No type will be awaited for this number any more, so its waiting calls are dropped too,
    // without a notice to the application. A dropped connect also leaves pendingConnects, after
    // which its handle is unknown.
    for (auto w = s.waiting.begin(); w != s.waiting.end();) {
      waiting_event_t* e = w->get();
      bool match = false;
      if (e->kind == 2) {
        auto* c = static_cast<connect_waiting_event_t*>(e);
        match = baseNumber(c->nbrno) == n;
        if (match) s.pendingConnects.erase(static_cast<uint32_t>(c->hplayer));
      } else if (e->kind == 0 || e->kind == 1) {
        match = static_cast<request_waiting_event_t*>(e)->nbrno == n;
      } else {
        hv_log(HV_LOG_WARN, "del nbrno, unknown wait event type, %d", static_cast<int>(e->kind));
      }
      w = match ? s.waiting.erase(w) : std::next(w);
    }
  }
  oldDel(oldNums);
  if (!newNums.empty()) splayer_del_nbrnos(newNums);
}

// Returns the handle or -1. A device of known type goes straight to its engine; for an unknown one
// the call is queued and the handle returned at once, and a later failure arrives through the
// connected callback.
int hv_connect(const char* nbrno, const char* addr, int playDirectly, int* failReason, const char* user,
               const char* password) {
  ensureLock();
  hv_log(HV_LOG_WARN, "hv_connect, %s", nbrno != nullptr ? nbrno : "");
  if (nbrno == nullptr) {
    hv_log(HV_LOG_WARN, "connect, nbrno is null");
    return -1;
  }
  // Lets the code below write a reason without testing the pointer each time.
  int dummy = 0;
  if (failReason == nullptr) failReason = &dummy;
  *failReason = 0;
  if (user == nullptr) {
    hv_log(HV_LOG_WARN, "connect, device_user_name is null");
    return -1;
  }
  if (password == nullptr) {
    hv_log(HV_LOG_WARN, "connect, device_user_pw is null");
    return -1;
  }
  // User name and password may have 59 characters at most; the reasons 4 and 5 tell which of them
  // was too long.
  if (strlen(user) >= 60) {
    *failReason = 4;
    return -1;
  }
  if (strlen(password) >= 60) {
    *failReason = 5;
    return -1;
  }
  const char* a = addr != nullptr ? addr : "";
  State& s = S();
  wmutex_guard g(s.lock);
  // The id is used up even when the connect is refused below, so handles may have gaps.
  uint32_t hplayer = ++s.nextId;
  std::string base = baseNumber(nbrno);
  auto it = s.deviceMap.find(base);
  if (it != s.deviceMap.end()) {
    uint32_t t = it->second.type;
    int rc;
    if (hv_is_old_type(t)) {
      rc = hvplayer_connect(hplayer, nbrno, a, playDirectly, failReason, user, password);
    } else if (hv_is_new_type(t)) {
      rc = static_cast<int>(splayer_connect(hplayer, nbrno, a, playDirectly, user, password));
    } else {
      hv_log(HV_LOG_WARN, "unsupported device type when connect, %u", t);
      return -1;
    }
    // The value the engine returns becomes the handle, and its type is stored so that later calls
    // reach the same engine.
    if (rc == -1) return -1;
    s.hplayerMap[static_cast<uint32_t>(rc)] = t;
    return rc;
  }
  if (s.unknownSet.count(base) == 0) {
    hv_log(HV_LOG_WARN, "nbrno=%s hasn't been add yet when connect", base.c_str());
    return -1;
  }
  auto e = std::make_unique<connect_waiting_event_t>();
  e->nbrno = nbrno;
  e->addr = a;
  e->flag = playDirectly;
  e->user = user;
  e->password = password;
  e->hplayer = static_cast<int>(hplayer);
  s.waiting.push_back(std::move(e));
  s.pendingConnects.insert(hplayer);
  // At the AP address the port guess takes the place of the look-up. The event waits in the list
  // either way, for device_type_fetch_cb or the time limit.
  if (strcmp(a, HV_AP_DEVICE_IP) == 0) {
    splayer_guess_ap_port(nbrno);
  } else if (!s.fetchInProgress) {
    hv_log(HV_LOG_TRACE, "unknown, start to fetch");
    startTypeFetch();
  }
  return static_cast<int>(hplayer);
}

// A handle is either live in hplayerMap or still pending. For a live one the engine is told; for a
// pending one the queued event has to go as well, or the next type answer would open a connection
// nobody wants.
void hv_disconnect(uint32_t hplayer) {
  ensureLock();
  hv_log(HV_LOG_WARN, "hv_disconnect, %u", hplayer);
  State& s = S();
  wmutex_guard g(s.lock);
  auto it = s.hplayerMap.find(hplayer);
  if (it != s.hplayerMap.end()) {
    if (hv_is_old_type(it->second))
      hvplayer_disconnect(hplayer);
    else if (hv_is_new_type(it->second))
      splayer_disconnect(hplayer);
    else
      hv_log(HV_LOG_WARN, "unsupported device type when call hv_disconnect, %u", it->second);
    s.hplayerMap.erase(it);
    return;
  }
  if (s.pendingConnects.erase(hplayer) != 0) {
    for (auto w = s.waiting.begin(); w != s.waiting.end(); ++w)
      if ((*w)->kind == 2 &&
          static_cast<uint32_t>(static_cast<connect_waiting_event_t*>(w->get())->hplayer) == hplayer) {
        s.waiting.erase(w);
        break;
      }
    return;
  }
  hv_log(HV_LOG_WARN, "unknown hplayer=%u when call hv_disconnect", hplayer);
}

void hv_send_data(uint32_t hplayer, const uint8_t* data, int length) {
  ensureLock();
  // Takes 2 to 511999 bytes.
  if (data == nullptr || length < 2 || length > 511999) {
    hv_log(HV_LOG_WARN, "send data, data_len no legal, %d", length);
    return;
  }
  State& s = S();
  wmutex_guard g(s.lock);
  auto it = s.hplayerMap.find(hplayer);
  // A connect still waiting for its type is not in this map, so data sent on it is logged and
  // dropped, not queued.
  if (it == s.hplayerMap.end()) {
    hv_log(HV_LOG_WARN, "unknown hplayer=%u when call hv_send_data", hplayer);
    return;
  }
  if (hv_is_old_type(it->second))
    hvplayer_send_data(hplayer, data, length);
  else if (hv_is_new_type(it->second))
    splayer_send_data(hplayer, data, length);
}

namespace {
// Picks the engine by the type stored at connect time. As with sending, a handle that is still
// pending counts as unknown, and the order is not remembered for later.
void orderCall(uint32_t hplayer, bool order) {
  ensureLock();
  State& s = S();
  wmutex_guard g(s.lock);
  auto it = s.hplayerMap.find(hplayer);
  if (it == s.hplayerMap.end()) {
    hv_log(HV_LOG_WARN, order ? "unknown hplayer=%u when order" : "unknown hplayer=%u when unorder", hplayer);
    return;
  }
  if (hv_is_old_type(it->second))
    order ? hvplayer_order_realtime_media_data(hplayer) : hvplayer_unorder_realtime_media_data(hplayer);
  else if (hv_is_new_type(it->second))
    order ? splayer_order_realtime_media_data(hplayer) : splayer_unorder_realtime_media_data(hplayer);
}

// Checks shared by the AP-mode configuration and the direct transmit; false (logged) when refused.
bool requestArgsOk(const char* prefix, const char* nbrno, const uint8_t* data, int length, const char* user,
                   const char* password) {
  // Checks run in order and stop at the first fault. A length outside 1 to 2047 logs for itself
  // because its message carries the number.
  const char* fault = nullptr;
  if (nbrno == nullptr)
    fault = "nbrno is null";
  else if (data == nullptr)
    fault = "data is null";
  else if (length < 1 || length > 2047) {
    hv_log(HV_LOG_WARN, "%sdata_len=%d, no legal", prefix, length);
    return false;
  } else if (user == nullptr)
    fault = "device_user_name is null";
  else if (password == nullptr)
    fault = "device_user_pw is null";
  if (fault == nullptr) return true;
  hv_log(HV_LOG_WARN, "%s%s", prefix, fault);
  return false;
}

// Takes kind 0 or 1. The pointers must have passed requestArgsOk, since they are turned into
// strings and copied here without another test.
std::unique_ptr<request_waiting_event_t> requestEvent(uint32_t kind, uint32_t id, const char* nbrno,
                                                      const uint8_t* data, int length, const char* user,
                                                      const char* password) {
  auto e = std::make_unique<request_waiting_event_t>(kind);
  e->nbrno = nbrno;
  e->data.assign(data, data + length);
  e->user = user;
  e->password = password;
  e->id = static_cast<int>(id);
  return e;
}
}  // namespace

void hv_order_realtime_media_data(uint32_t hplayer) { orderCall(hplayer, true); }
void hv_unorder_realtime_media_data(uint32_t hplayer) { orderCall(hplayer, false); }

void hv_config_wifi_in_AP_mode(const char* nbrno, const uint8_t* data, int length, const char* user,
                               const char* password) {
  ensureLock();
  if (!requestArgsOk("config wifi in AP mode, ", nbrno, data, length, user, password)) return;
  State& s = S();
  wmutex_guard g(s.lock);
  uint32_t id = ++s.nextId;
  // The number is matched as given, with no channel stripped, unlike in hv_connect.
  auto it = s.deviceMap.find(nbrno);
  if (it != s.deviceMap.end()) {
    routeApConfig(it->second.type, id, nbrno, data, length, user, password);
    return;
  }
  if (s.unknownSet.count(nbrno) == 0) {
    hv_log(HV_LOG_WARN, "nbrno=%s hasn't been added yet when call hv_config_wifi_in_AP_mode", nbrno);
    return;
  }
  // The id is not returned, so the application cannot follow this request; if no type turns up in
  // time, it ends with a log line alone.
  s.waiting.push_back(requestEvent(0, id, nbrno, data, length, user, password));
  hv_log(HV_LOG_WARN, "config wifi");
  splayer_guess_ap_port(nbrno);
}

// Returns the id under which the outcome arrives. For a queued request that gets no type in time,
// or one no engine handles, the data callback gets this id with HV_RES_NO_ANSWER.
int hv_direct_transmit_to_device(const char* nbrno, const uint8_t* data, int length, const char* user,
                                 const char* password) {
  ensureLock();
  if (!requestArgsOk("direct transmit to device, ", nbrno, data, length, user, password)) return -1;
  State& s = S();
  wmutex_guard g(s.lock);
  uint32_t id = ++s.nextId;
  auto it = s.deviceMap.find(nbrno);
  if (it != s.deviceMap.end()) {
    uint32_t t = it->second.type;
    if (hv_is_old_type(t))
      return static_cast<int>(hvplayer_direct_transmit_to_device(id, nbrno, data, length, user, password));
    if (hv_is_new_type(t))
      return static_cast<int>(splayer_direct_transmit_to_device(id, nbrno, data, length, user, password));
    hv_log(HV_LOG_WARN, "unsupported device type when direct transmit to device, %u", t);
    return -1;
  }
  if (s.unknownSet.count(nbrno) == 0) {
    hv_log(HV_LOG_WARN, "nbrno=%s hasn't been added yet when call hv_direct_transmit_to_device", nbrno);
    return -1;
  }
  s.waiting.push_back(requestEvent(1, id, nbrno, data, length, user, password));
  if (!s.fetchInProgress) {
    hv_log(HV_LOG_TRACE, "unknown, start to fetch, 2");
    startTypeFetch();
  }
  return static_cast<int>(id);
}

int hv_search_devices() { return hvplayer_search_cateye(); }
void hv_close_search() { hvplayer_close_search(); }

void hv_unlock_screen_reinit() {
  hvplayer_unlock_screen_reinit();
  splayer_unlock_screen_reinit();
}

void hv_stream_media_device_upgrade(const char* nbrno) {
  ensureLock();
  if (!legalNumber(nbrno)) {
    hv_log(HV_LOG_WARN, "hv_stream_media_device_upgrade, no-legal nbrno=%s", nbrno != nullptr ? nbrno : "");
    return;
  }
  State& s = S();
  wmutex_guard g(s.lock);
  splayer_device_upgrade(nbrno);
  // The number joins the unknown set while deviceMap still holds its old type. Calls look in
  // deviceMap first, so they go on using the old engine until the new type arrives.
  s.unknownSet.insert(nbrno);
  if (!s.fetchInProgress) {
    hv_log(HV_LOG_TRACE, "device upgrade, fetch type %s", nbrno);
    startTypeFetch();
  }
}

// ---- new-engine callbacks ----

void device_type_fetch_cb(const std::vector<std::string>& numbers, const std::vector<uint32_t>& types,
                          std::set<std::string>& upgraded) {
  // Works in a fixed order under the lock: sort the answers, update the engines, replay the
  // waiting calls, perhaps start another look-up, save. Failures are collected on the way and
  // reported after the lock is released.
  ensureLock();
  State& s = S();
  Notices out;
  std::vector<uint32_t>& failedConnects = out.connects;
  std::vector<uint32_t>& failedTransmits = out.transmits;
  {
    wmutex_guard g(s.lock);
    out.take();
    s.fetchInProgress = false;
    size_t zeros = 0;
    std::vector<std::string> oldDels, newDels, oldAdds, newAdds, newRelays;
    std::vector<uint32_t> newTypes;
    // Files a number under the engine that handles its type and returns false when neither does.
    // The relay text starts empty; hv_set_relay_addrs fills it in later.
    auto addFor = [&](const std::string& n, uint32_t t) {
      if (hv_is_old_type(t)) {
        oldAdds.push_back(n);
        return true;
      }
      if (hv_is_new_type(t)) {
        newAdds.push_back(n);
        newRelays.emplace_back();
        newTypes.push_back(t);
        return true;
      }
      return false;
    };
    // The lists are matched by index, so a longer one is cut to the shorter.
    size_t n = numbers.size() < types.size() ? numbers.size() : types.size();
    for (size_t i = 0; i < n; ++i) {
      const std::string& num = numbers[i];
      uint32_t t = types[i];
      // Not found: the number stays in the unknown set and its waiting calls stay queued until
      // they time out. The count is needed below to decide on another look-up.
      if (t == 0) {
        ++zeros;
        continue;
      }
      // An upgraded number is done only when its answer names the new engine. Any other answer
      // leaves it in the set, so it is asked for again.
      if (hv_is_new_type(t)) upgraded.erase(num);
      s.unknownSet.erase(num);
      auto it = s.deviceMap.find(num);
      if (it == s.deviceMap.end()) {
        if (!addFor(num, t)) hv_log(HV_LOG_WARN, "unsupported device type when fetch cb, %s=%u", num.c_str(), t);
        // Stored even when neither engine handles the type, so later calls are refused as
        // unsupported and not looked up again.
        s.deviceMap[num] = {t, ""};
      } else if (it->second.type != t) {
        // The device changed type. Moving from one engine to the other means a delete there and an
        // add here, and the relay text stored with the former type is cleared.
        uint32_t old = it->second.type;
        if (hv_is_old_type(old)) {
          oldDels.push_back(num);
          if (!(hv_is_new_type(t) && addFor(num, t)))
            hv_log(HV_LOG_WARN, "unsupported device type when fetch cb 2, %s=%u", num.c_str(), t);
        } else if (hv_is_new_type(old)) {
          newDels.push_back(num);
          if (!(hv_is_old_type(t) && addFor(num, t)))
            hv_log(HV_LOG_WARN, "unsupported device type when fetch cb 3, %s=%u", num.c_str(), t);
        } else if (!addFor(num, t)) {
          hv_log(HV_LOG_WARN, "unsupported device type when fetch cb 4, %s=%u", num.c_str(), t);
        }
        it->second = {t, ""};
      }
    }
    // Deletes go first, so a number is not left with both engines, and adds come before the replay
    // below, which hands calls for these numbers to their engines.
    oldDel(oldDels);
    if (!newDels.empty()) splayer_del_nbrnos(newDels);
    oldAdd(oldAdds);
    if (!newAdds.empty()) splayer_add_nbrnos(newAdds, newRelays, newTypes);
    for (size_t i = 0; i < n; ++i) {
      uint32_t t = types[i];
      if (t == 0) continue;
      const std::string& num = numbers[i];
      for (auto w = s.waiting.begin(); w != s.waiting.end();) {
        waiting_event_t* e = w->get();
        bool done = false;
        if (e->kind == 2) {
          auto* c = static_cast<connect_waiting_event_t*>(e);
          // One answer serves every waiting connect to the device, whatever its channel:
          // HV0001234_1 and HV0001234_2 both match HV0001234.
          if (baseNumber(c->nbrno) == num) {
            done = true;
            uint32_t hp = static_cast<uint32_t>(c->hplayer);
            int reason = 0;
            if (hv_is_old_type(t)) {
              // Passes on the handle the application got from hv_connect, so it stays usable. The
              // fail reason goes nowhere, as that call returned long ago.
              hvplayer_connect(hp, c->nbrno.c_str(), c->addr.c_str(), c->flag, &reason, c->user.c_str(),
                               c->password.c_str());
              s.hplayerMap[hp] = t;
            } else if (hv_is_new_type(t)) {
              splayer_connect(hp, c->nbrno.c_str(), c->addr.c_str(), c->flag, c->user.c_str(), c->password.c_str());
              s.hplayerMap[hp] = t;
            } else {
              hv_log(HV_LOG_WARN, "unhandle device type when connect, dtf cb, %u", t);
              failedConnects.push_back(hp);
            }
            // Started or failed, the connect is no longer pending.
            s.pendingConnects.erase(hp);
          }
        } else if (e->kind == 1 || e->kind == 0) {
          auto* r = static_cast<request_waiting_event_t*>(e);
          if (r->nbrno == num) {
            done = true;
            uint32_t id = static_cast<uint32_t>(r->id);
            int len = static_cast<int>(r->data.size());
            if (e->kind == 1) {
              if (hv_is_old_type(t))
                hvplayer_direct_transmit_to_device(id, num.c_str(), r->data.data(), len, r->user.c_str(),
                                                   r->password.c_str());
              else if (hv_is_new_type(t))
                splayer_direct_transmit_to_device(id, num.c_str(), r->data.data(), len, r->user.c_str(),
                                                  r->password.c_str());
              else {
                hv_log(HV_LOG_WARN, "unhandle device type when direct transform, dtf cb, %d", static_cast<int>(t));
                // Only noted here; the callback has to wait until the lock is free.
                failedTransmits.push_back(id);
              }
            } else if (hv_is_old_type(t) || hv_is_new_type(t)) {
              routeApConfig(t, id, num, r->data.data(), len, r->user, r->password);
            } else {
              hv_log(HV_LOG_WARN, "unsupported device type when config AP mode, fetch cb, %u", t);
            }
          }
        } else {
          hv_log(HV_LOG_WARN, "unknown device type when dtf cb, %d", static_cast<int>(e->kind));
        }
        // erase hands back the next element, so the loop does not advance by itself.
        w = done ? s.waiting.erase(w) : std::next(w);
      }
    }
    // Asks again only if there is something new to ask. With three numbers asked and two not
    // found, two remain and the counts agree, so it stops; a number added meanwhile makes it 3
    // against 2 and starts another look-up. Upgraded numbers still without a new-engine type are
    // asked for regardless.
    if ((!s.unknownSet.empty() && s.unknownSet.size() != zeros) || !upgraded.empty()) {
      std::vector<std::string> list(s.unknownSet.begin(), s.unknownSet.end());
      for (const auto& u : upgraded)
        if (s.unknownSet.count(u) == 0) list.push_back(u);
      s.fetchInProgress = true;
      splayer_lookup_device_types(list);
    }
    saveDeviceInfo();
  }
  out.send("device_type_fetch_cb");
}

void media_svr_interface_time_cb(uint64_t now) {
  ensureLock();
  State& s = S();
  Notices out;
  std::vector<uint32_t>& connects = out.connects;
  std::vector<uint32_t>& transmits = out.transmits;
  {
    wmutex_guard g(s.lock);
    out.take();
    for (auto w = s.waiting.begin(); w != s.waiting.end();) {
      waiting_event_t* e = w->get();
      // The first tick starts the clock. A connect first seen at 5000 expires at the first tick
      // from 15000 on, an AP-mode configuration from 17000 on.
      if (e->firstCheck == 0) e->firstCheck = now;
      uint64_t limit = e->kind == 0 ? 12000 : 10000;
      bool expired = now >= e->firstCheck + limit;
      if (expired && e->kind == 2) {
        hv_log(HV_LOG_WARN, "smp interface, connect timeout");
        uint32_t hp = static_cast<uint32_t>(static_cast<connect_waiting_event_t*>(e)->hplayer);
        // The handle must leave pendingConnects with its event; after that hv_disconnect treats it
        // as unknown.
        s.pendingConnects.erase(hp);
        connects.push_back(hp);
      } else if (expired && e->kind == 1) {
        hv_log(HV_LOG_WARN, "smp interface, direct transmit timeout");
        transmits.push_back(static_cast<uint32_t>(static_cast<request_waiting_event_t*>(e)->id));
      } else if (expired && e->kind == 0) {
        hv_log(HV_LOG_WARN, "smp interface, config wifi timeout");
      } else if (expired) {
        hv_log(HV_LOG_WARN, "unknown device type when dtf cb, %d", static_cast<int>(e->kind));
        // An event of an unexpected kind is kept, as there is no way to tell what notice it would
        // need.
        expired = false;
      }
      w = expired ? s.waiting.erase(w) : std::next(w);
    }
  }
  out.send("media_svr_interface_time_cb");
}

// Handles one direction, new engine to old, and ignores other pairs. The stored relay text is
// cleared, and the move is saved so that the next start goes to the old engine directly. Handles
// opened before keep their type in hplayerMap.
void hv_move_to_old_engine(const std::string& nbrno, uint32_t currentType, uint32_t newType) {
  ensureLock();
  if (!hv_is_new_type(currentType) || !hv_is_old_type(newType)) return;
  State& s = S();
  wmutex_guard g(s.lock);
  splayer_del_nbrnos({nbrno});
  oldAdd({nbrno});
  s.deviceMap[nbrno] = {newType, ""};
  saveDeviceInfo();
}

void hv_set_relay_addrs(const std::vector<std::string>& numbers, const std::vector<std::string>& texts) {
  ensureLock();
  State& s = S();
  wmutex_guard g(s.lock);
  // Pairs are matched by index up to the shorter list, and numbers without an entry are passed
  // over. Saving the texts lets hv_add_nbrnos hand them to the new engine after a restart.
  for (size_t i = 0; i < numbers.size() && i < texts.size(); ++i) {
    auto it = s.deviceMap.find(numbers[i]);
    if (it != s.deviceMap.end()) it->second.relay = texts[i];
  }
  saveDeviceInfo();
}
