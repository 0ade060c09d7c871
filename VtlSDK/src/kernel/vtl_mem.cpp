/*
 * Serves memory from anonymous mappings, with a 48-byte header in front of each user block. A
 * request is sized by choose and then taken from a slab of equal slots or, when large, given a
 * mapping of its own; a side table of entries records the block so that a release can be checked
 * against it. The pool functions lock through PoolLock, while the global functions hold g_mu
 * around one pool created without a lock. Slabs that become empty and released large blocks are
 * unmapped at once.
 */
#include "VtlSDK/src/kernel/vtl_mem.h"

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define VTL_LEAK_CHECKED 1
#else
#define VTL_LEAK_CHECKED 0
#endif

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "platform/base/crypto.h"

namespace {

constexpr uint32_t kBlockMarker = 0xAB689124;
constexpr uint32_t kSlabMarker = 0xBA451304;
constexpr uint32_t kRefMarker = 0xE8761304;
constexpr int kClasses = 32;
constexpr int kDescPerPage = 682;
// 32 pages of 682 descriptors limit a class set to 21824 slabs existing at the same time.
constexpr int kDescPages = 32;
constexpr int kEntriesPerPage = 4096;
constexpr int kEntryPages = 256;
// Both limits leave room for the header in a power of two: 2000 + 48 = 2048 and 32720 + 48 =
// 32768. The tests for elemSize <= 2048 further down depend on the first sum.
constexpr size_t kSmallMax = 2000;
constexpr size_t kMediumMax = 32720;
constexpr size_t kLargeUnit = 32768;

const char* const kAllocNames[] = {"vtl_malloc/vtl_calloc/vtl_realloc", "malloc/calloc/realloc", "new/new[]"};
const char* const kFreeNames[] = {"vtl_free", "free", "delete/delete[]"};

struct Slab;

// While a block is in use, `newer` and `older` link it into a live list; once its slot is
// released, `newer` links the slab's released chain instead. `slab` is null for a large block,
// which is how a release tells the two kinds apart. `id` and `key` must match the block's checker
// entry.
struct Block {
  Block* newer;
  Block* older;
  uint32_t marker;
  uint32_t size;
  void* user;
  Slab* slab;
  uint32_t id;
  uint32_t key;
};
static_assert(sizeof(Block) == kVtlMemHeaderBytes, "block header is 48 bytes");

struct Slab {
  uint32_t marker;
  uint32_t handed;  // slots handed out from the fresh end
  char* base;
  Block* released;  // released slots, linked through `newer`
  Block* live;      // newest first
  Slab* prev;
  Slab* next;
  uint32_t elemSize;
  uint32_t slots;
  int cls;
  int liveCount;
};

// Counters of one class set or of the large list.
struct Counters {
  uint64_t mapped = 0;
  // A slab slot is counted from its first use until the whole slab is unmapped, so releasing a
  // single block does not lower this.
  uint64_t handed = 0;
  uint64_t alloc[4] = {};  // total, then per family
  uint32_t mappings = 0;   // since the last snapshot
  uint32_t allocs[4] = {};
};

// A slab is in `room` while it can still supply a slot and in `full` otherwise, never in both. The
// arrays are indexed by the class from choose, which runs from 5 (64-byte slots) to 14 (32768-byte
// slots).
struct ClassSet {
  Slab* room[kClasses];
  Slab* full[kClasses];
  Slab* descPages[kDescPages];
  int descUsed;  // never-used descriptors handed out so far
  Slab* recycled;
  Counters c;
};

struct LargeList {
  Block* head;
  Counters c;
};

// An entry keeps its id for good and is reused for later blocks under a new key. The live list is
// doubly linked; the released list uses `next` alone.
struct Entry {
  Entry* prev;
  Entry* next;
  int allocated;
  int id;
  uint32_t key;
  void* block;
  uint32_t size;
  uint32_t family;
  const char* file;
  uint32_t line;
  int64_t time;
};

struct Checker {
  Entry* pages[kEntryPages];
  Entry* live;
  Entry* released;
  uint32_t nextId;
  uint32_t key;
  uint32_t errors;
};

}  // namespace

struct vtl_mem_pool {
  int locking;
  uint64_t limit;
  std::mutex* mu;  // placed in `muStorage` when locking
  alignas(std::mutex) unsigned char muStorage[sizeof(std::mutex)];
  ClassSet small;
  ClassSet medium;
  LargeList large;
  Checker checker;
  uint64_t mapped;
  uint64_t allocated[4];
  uint32_t mappings;
  uint32_t allocs[4];
  int64_t lastSnapshotMs;
};

size_t vtl_align16(size_t n) { return (n + 15) & ~size_t(15); }
// Gives whole units: 32769 with a unit of 32768 becomes 65536. A non-zero unit needs n to be at
// least 1, because n - 1 wraps at zero.
size_t vtl_round_up_to(size_t n, size_t unit) { return unit == 0 ? 0 : unit * ((n - 1) / unit + 1); }

// Records in the pool's mappings hold pointers to ordinary heap objects (a polling set's wait state, the
// vectors inside it); the leak checker scans only the heap and the globals, so the mappings are roots of
// its scan in sanitizer builds.
void* vtl_mmap(size_t len) {
  // Anonymous mappings arrive zero-filled, and pool creation and the checker's pages rely on that
  // for their empty lists and counters.
  void* p = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
#if VTL_LEAK_CHECKED
  __lsan_register_root_region(p, len);
#endif
  return p;
}

namespace {

void unmap(void* p, size_t len) {
#if VTL_LEAK_CHECKED
  __lsan_unregister_root_region(p, len);
#endif
  munmap(p, len);
}

struct ClassChoice {
  int kind;  // 0 small, 1 medium, 2 large
  int cls;
  uint32_t elem;
  uint32_t slots;
  size_t largeLen;
};

// Rounds the size to 16, adds the header and doubles from 64 until it fits. For 100 bytes: 112 +
// 48 = 160, so a 256-byte slot, class 7, 64 slots. For 40000 bytes: a large mapping of 65536. Zero
// is treated as 16 bytes and takes a 64-byte slot.
ClassChoice choose(size_t size) {
  ClassChoice c{};
  size_t r = vtl_align16(size);
  if (r == 0) r = 16;
  if (r > kMediumMax) {
    c.kind = 2;
    c.largeLen = vtl_round_up_to(r + kVtlMemHeaderBytes, kLargeUnit);
    return c;
  }
  c.kind = r <= kSmallMax ? 0 : 1;
  uint32_t e = 64;
  int k = 5;
  while (e < r + kVtlMemHeaderBytes) {
    e <<= 1;
    ++k;
  }
  c.elem = e;
  c.cls = k;
  // Fewer slots for larger elements keep a slab at 512 KiB or less.
  c.slots = e <= 4096 ? 64 : (e <= 16384 ? 32 : 16);
  return c;
}

void listPush(Slab** head, Slab* s) {
  s->prev = nullptr;
  s->next = *head;
  if (*head) (*head)->prev = s;
  *head = s;
}
// The head must belong to the list that holds s, because a slab without a predecessor causes that
// head to be rewritten.
void listUnlink(Slab** head, Slab* s) {
  if (s->prev)
    s->prev->next = s->next;
  else
    *head = s->next;
  if (s->next) s->next->prev = s->prev;
  s->prev = s->next = nullptr;
}

void liveLink(Block** head, Block* b) {
  b->older = *head;
  b->newer = nullptr;
  if (*head) (*head)->newer = b;
  *head = b;
}
void liveUnlink(Block** head, Block* b) {
  if (b->newer)
    b->newer->older = b->older;
  else
    *head = b->older;
  if (b->older) b->older->newer = b->newer;
  b->newer = b->older = nullptr;
}

// Prefers a recycled descriptor, then the next unused one, mapping its page on first need. Index
// 700, for example, is slot 18 of page 1. Descriptor pages are not unmapped when slabs go, so a
// descriptor can be handed out again. Returns null when the table is full or the mapping fails.
Slab* newDescriptor(ClassSet& cs) {
  if (cs.recycled) {
    Slab* s = cs.recycled;
    cs.recycled = s->next;
    memset(s, 0, sizeof *s);
    return s;
  }
  if (cs.descUsed >= kDescPerPage * kDescPages) return nullptr;
  int page = cs.descUsed / kDescPerPage;
  if (!cs.descPages[page]) {
    size_t len = vtl_round_up_to(sizeof(Slab) * kDescPerPage, 4096);
    cs.descPages[page] = static_cast<Slab*>(vtl_mmap(len));
    if (!cs.descPages[page]) return nullptr;
    cs.c.mapped += len;
    cs.c.mappings++;
  }
  Slab* s = &cs.descPages[page][cs.descUsed % kDescPerPage];
  cs.descUsed++;
  cs.c.handed += sizeof(Slab);
  memset(s, 0, sizeof *s);
  return s;
}

void initHeader(Block* b, size_t size) {
  memset(b, 0, sizeof *b);
  b->marker = kBlockMarker;
  b->size = uint32_t(size);
  b->user = reinterpret_cast<char*>(b) + kVtlMemHeaderBytes;
}

// Takes a slot from the first slab with room, mapping a new slab if the class has none. Released
// slots are reused before fresh ones, so the fresh end advances only when nothing has been given
// back.
Block* slabAlloc(ClassSet& cs, const ClassChoice& ch, size_t size) {
  Slab* s = cs.room[ch.cls];
  if (!s) {
    s = newDescriptor(cs);
    if (!s) return nullptr;
    size_t len = size_t(ch.slots) * ch.elem;
    s->base = static_cast<char*>(vtl_mmap(len));
    if (!s->base) {
      // The descriptor was already taken, so it goes back on the recycled list or it would be
      // lost.
      s->next = cs.recycled;
      cs.recycled = s;
      return nullptr;
    }
    s->marker = kSlabMarker;
    s->elemSize = ch.elem;
    s->slots = ch.slots;
    s->cls = ch.cls;
    cs.c.mapped += len;
    cs.c.mappings++;
    listPush(&cs.room[ch.cls], s);
  }
  Block* b;
  if (s->released) {
    b = s->released;
    s->released = b->newer;
  } else {
    b = reinterpret_cast<Block*>(s->base + size_t(s->handed) * s->elemSize);
    s->handed++;
    cs.c.handed += s->elemSize;
  }
  initHeader(b, size);
  b->slab = s;
  liveLink(&s->live, b);
  s->liveCount++;
  // The slab leaves the room list as soon as its last slot is taken, so the head of that list can
  // always supply one.
  if (s->handed == s->slots && !s->released) {
    listUnlink(&cs.room[ch.cls], s);
    listPush(&cs.full[ch.cls], s);
  }
  return b;
}

void slabFree(ClassSet& cs, Block* b) {
  Slab* s = b->slab;
  // Must be worked out before the block joins the released chain, since a non-empty chain makes
  // the slab look as if it had room.
  bool wasFull = s->handed == s->slots && !s->released;
  if (wasFull) {
    listUnlink(&cs.full[s->cls], s);
    listPush(&cs.room[s->cls], s);
  }
  // Has to come before `newer` is reused for the released chain; otherwise the neighbours in the
  // live list would be joined through the wrong link.
  liveUnlink(&s->live, b);
  s->liveCount--;
  // The header stays readable so that a second release is caught by the checker.
  b->newer = s->released;
  s->released = b;
  // By now the slab is certainly in the room list, because a full one was moved there above. The
  // block lies inside the memory being unmapped, so neither it nor its header may be touched
  // afterwards.
  if (s->liveCount == 0) {
    // Empty slabs go back to the system at once.
    size_t len = size_t(s->slots) * s->elemSize;
    unmap(s->base, len);
    cs.c.mapped -= len;
    cs.c.handed -= size_t(s->handed) * s->elemSize;
    listUnlink(&cs.room[s->cls], s);
    s->marker = 0;
    s->next = cs.recycled;
    cs.recycled = s;
  }
}

// Records a new block in a reused entry or, if there is none, in the next unused id. When no entry
// can be had, the block is still served and carries the untracked id with key 0.
void checkerRegister(Checker& ck, Block* b, int family, const char* file, int line) {
  Entry* e = nullptr;
  if (ck.released) {
    e = ck.released;
    ck.released = e->next;
  } else if (ck.nextId < kVtlMemUntrackedId) {
    uint32_t id = ck.nextId;
    Entry*& page = ck.pages[id / kEntriesPerPage];
    if (!page) page = static_cast<Entry*>(vtl_mmap(sizeof(Entry) * kEntriesPerPage));
    if (page) {
      e = &page[id % kEntriesPerPage];
      e->id = int(id);
      ck.nextId++;
    }
  }
  if (!e) {
    b->id = kVtlMemUntrackedId;
    b->key = 0;
    return;
  }
  // A fresh key for each registration makes an older header with the same id fail the comparison
  // in checkerRelease.
  ck.key++;
  e->key = ck.key;
  e->allocated = 1;
  e->block = b;
  e->size = b->size;
  e->family = uint32_t(family);
  e->file = file;
  e->line = uint32_t(line);
  e->time = vtl_time_ms();
  e->prev = nullptr;
  e->next = ck.live;
  if (ck.live) ck.live->prev = e;
  ck.live = e;
  b->id = uint32_t(e->id);
  b->key = e->key;
}

int checkerRelease(Checker& ck, Block* b, int family) {
  if (b->id == kVtlMemUntrackedId && b->key == 0 && ck.nextId == kVtlMemUntrackedId) return 0;
  // The id comes from the block header, so it is checked against the issued range before it is
  // used to index the pages.
  if (b->id >= ck.nextId) {
    ck.errors++;
    printf("vtl_mem: block %p free failed, checker id error, id=%d\n", static_cast<void*>(b), int(b->id));
    return -1;
  }
  Entry* e = &ck.pages[b->id / kEntriesPerPage][b->id % kEntriesPerPage];
  // Entry and header must agree on key, address and size, and the entry must still be allocated.
  // The last condition rejects a second release of the same block while its entry has not been
  // reused.
  if (e->key != b->key || e->block != b || e->size != b->size || !e->allocated) {
    ck.errors++;
    printf(
        "vtl_mem: block %p free failed, access failed, id=%d, key=%d, size=%d, s_ptr=%p, s_key=%d, s_size=%d, "
        "s_alloced=%d\n",
        static_cast<void*>(b), int(b->id), int(b->key), int(b->size), e->block, int(e->key), int(e->size),
        e->allocated);
    return -1;
  }
  // A family mismatch is counted and printed, but the release continues and returns 0.
  if (e->family != uint32_t(family)) {
    ck.errors++;
    printf("vtl_mem: block %p alloc by %s but free by %s\n", static_cast<void*>(b),
           kAllocNames[e->family < 3 ? e->family : 0], kFreeNames[family]);
  }
  e->allocated = 0;
  if (e->prev)
    e->prev->next = e->next;
  else
    ck.live = e->next;
  if (e->next) e->next->prev = e->prev;
  e->prev = nullptr;
  e->next = ck.released;
  ck.released = e;
  return 0;
}

// For a pool created without locking, this does nothing and the caller must serialise access. The
// mutex is not recursive, so code holding it uses poolAllocLocked and poolFreeLocked instead of
// the public functions.
struct PoolLock {
  explicit PoolLock(vtl_mem_pool* p) : mu(p->locking ? p->mu : nullptr) {
    if (mu) mu->lock();
  }
  ~PoolLock() {
    if (mu) mu->unlock();
  }
  std::mutex* mu;
};

Counters& countersFor(vtl_mem_pool* pool, Block* b) {
  if (!b->slab) return pool->large.c;
  return b->slab->elemSize <= 2048 ? pool->small.c : pool->medium.c;
}

// A user pointer must look like one of ours before its header is read.
Block* headerOf(void* p) {
  auto* b = reinterpret_cast<Block*>(static_cast<char*>(p) - kVtlMemHeaderBytes);
  // The header must also point back at p, which turns away most pointers into the middle of a
  // block. A released slot keeps its marker and passes here, leaving a second release for the
  // checker to detect.
  if (b->marker != kBlockMarker || b->user != p) return nullptr;
  return b;
}

void* poolAllocLocked(vtl_mem_pool* pool, size_t size, int family, const char* file, int line) {
  // The header stores the size in 32 bits, so larger requests are refused before it is filled in.
  if (family < 0 || family > 2 || size > 0x7FFFFFFF) return nullptr;
  // The limit counts requested bytes without headers, and 0 means no limit. With a limit of 1000
  // and 900 in use, 100 more bytes fit and 101 do not. C++ family requests are exempt, yet their
  // bytes still count towards the total that the others are measured against.
  if (pool->limit && family != VTL_MEM_FAMILY_CXX && pool->allocated[0] + size > pool->limit) return nullptr;
  ClassChoice ch = choose(size);
  Block* b;
  Counters* c;
  if (ch.kind == 2) {
    void* m = vtl_mmap(ch.largeLen);
    if (!m) return nullptr;
    b = static_cast<Block*>(m);
    initHeader(b, size);
    liveLink(&pool->large.head, b);
    c = &pool->large.c;
    c->mapped += ch.largeLen;
    c->handed += ch.largeLen;
    c->mappings++;
  } else {
    ClassSet& cs = ch.kind == 0 ? pool->small : pool->medium;
    b = slabAlloc(cs, ch, size);
    if (!b) return nullptr;
    c = &cs.c;
  }
  checkerRegister(pool->checker, b, family, file, line);
  c->alloc[0] += size;
  c->alloc[1 + family] += size;
  c->allocs[0]++;
  c->allocs[1 + family]++;
  pool->allocated[0] += size;
  pool->allocated[1 + family] += size;
  pool->allocs[0]++;
  pool->allocs[1 + family]++;
  return b->user;
}

int poolFreeLocked(vtl_mem_pool* pool, void* p, int family) {
  if (!p) return 0;
  if (family < 0 || family > 2) return -1;
  Block* b = headerOf(p);
  if (!b) {
    pool->checker.errors++;
    printf("vtl_mem: block %p free failed, checker id error, id=%d\n",
           static_cast<void*>(static_cast<char*>(p) - kVtlMemHeaderBytes), -1);
    return -1;
  }
  // Runs before the counters and lists are changed, so a rejected release leaves the block as it
  // was.
  if (checkerRelease(pool->checker, b, family) < 0) return -1;
  Counters& c = countersFor(pool, b);
  // The size is read from the header now because the code below may unmap it.
  c.alloc[0] -= b->size;
  c.alloc[1 + family] -= b->size;
  pool->allocated[0] -= b->size;
  pool->allocated[1 + family] -= b->size;
  if (b->slab) {
    slabFree(b->slab->elemSize <= 2048 ? pool->small : pool->medium, b);
  } else {
    // Repeats the length calculation from choose; the two must stay in step, or the wrong number
    // of bytes is unmapped.
    size_t len = vtl_round_up_to(vtl_align16(b->size) + kVtlMemHeaderBytes, kLargeUnit);
    liveUnlink(&pool->large.head, b);
    b->marker = 0;
    pool->large.c.mapped -= len;
    pool->large.c.handed -= len;
    unmap(b, len);
  }
  return 0;
}

// Sits between the block header and the pointer given to the user; its 16 bytes keep that pointer
// aligned to 16.
struct RefPrefix {
  uint32_t marker;
  uint32_t count;
  vtl_mem_destructor destructor;
};
static_assert(sizeof(RefPrefix) == 16, "reference prefix is 16 bytes");

// Reads the 16 bytes in front of p, so p must not be null. A pointer without the marker there
// gives null, which the callers treat as not reference-counted.
RefPrefix* refOf(void* p) {
  auto* r = reinterpret_cast<RefPrefix*>(static_cast<char*>(p) - 16);
  return r->marker == kRefMarker ? r : nullptr;
}

// Global state.
std::mutex g_mu;
vtl_mem_pool* g_pool = nullptr;
std::atomic<int> g_state{0};  // 0 none, 1 initialising, 2 ready
std::atomic<bool> g_monitorRunning{false};
vtl_thread* g_monitor = nullptr;

}  // namespace

// No constructor runs for the pool: the zero-filled mapping supplies its empty lists and counters,
// and the mutex alone is built in place, when locking is asked for.
vtl_mem_pool* vtl_mem_pool_create(int locking, uint64_t byteLimit) {
  size_t len = vtl_round_up_to(sizeof(vtl_mem_pool), 4096);
  auto* p = static_cast<vtl_mem_pool*>(vtl_mmap(len));
  if (!p) return nullptr;
  p->locking = locking ? 1 : 0;
  p->limit = byteLimit;
  if (p->locking) p->mu = new (p->muStorage) std::mutex();
  p->checker.key = tv::randomU32();
  p->lastSnapshotMs = vtl_time_ms();
  return p;
}

void* vtl_mem_pool_alloc(vtl_mem_pool* pool, size_t size, int family, const char* file, int line) {
  if (!pool) return nullptr;
  PoolLock g(pool);
  return poolAllocLocked(pool, size, family, file, line);
}

void* vtl_mem_pool_calloc(vtl_mem_pool* pool, size_t size, int family, const char* file, int line) {
  void* p = vtl_mem_pool_alloc(pool, size, family, file, line);
  // Clearing is needed because a reused slot still holds its former contents. `size` is the total
  // number of bytes, not an element count.
  if (p) memset(p, 0, size);
  return p;
}

// Always allocates a new block, even when shrinking, so both blocks count towards the limit for a
// moment. If that allocation fails, null is returned and the old block stays valid.
void* vtl_mem_pool_realloc(vtl_mem_pool* pool, void* old, size_t size, const char* file, int line) {
  if (!pool) return nullptr;
  PoolLock g(pool);
  void* n = poolAllocLocked(pool, size, VTL_MEM_FAMILY_VTL, file, line);
  if (n && old) {
    Block* b = headerOf(old);
    if (b) memcpy(n, old, b->size < size ? b->size : size);
    poolFreeLocked(pool, old, VTL_MEM_FAMILY_VTL);
  }
  return n;
}

int vtl_mem_pool_free(vtl_mem_pool* pool, void* p, int family) {
  if (!pool) return -1;
  PoolLock g(pool);
  return poolFreeLocked(pool, p, family);
}

char* vtl_mem_pool_strdup(vtl_mem_pool* pool, const char* s, const char* file, int line) {
  if (!s) return nullptr;
  size_t n = strlen(s) + 1;
  auto* d = static_cast<char*>(vtl_mem_pool_alloc(pool, n, VTL_MEM_FAMILY_VTL, file, line));
  if (d) memcpy(d, s, n);
  return d;
}

void* vtl_mem_pool_ref_calloc(vtl_mem_pool* pool, size_t size, vtl_mem_destructor d, const char* file, int line) {
  auto* raw = static_cast<char*>(vtl_mem_pool_calloc(pool, size + 16, VTL_MEM_FAMILY_VTL, file, line));
  if (!raw) return nullptr;
  auto* r = reinterpret_cast<RefPrefix*>(raw);
  r->marker = kRefMarker;
  r->count = 1;
  r->destructor = d;
  // The result lies 16 bytes past the block's own user pointer, so it has to be given up through
  // vtl_mem_pool_ref_put; vtl_mem_pool_free would not recognise it.
  return raw + 16;
}

void* vtl_mem_pool_ref_get(vtl_mem_pool* pool, void* p) {
  if (!p || !pool) return p;
  PoolLock g(pool);
  if (RefPrefix* r = refOf(p)) r->count++;
  return p;
}

void vtl_mem_pool_ref_put(vtl_mem_pool* pool, void* p) {
  if (!p || !pool) return;
  RefPrefix* r;
  {
    PoolLock g(pool);
    r = refOf(p);
    // Only the call that takes the count from 1 to 0 goes on. The lock is then dropped so that the
    // destructor can itself use the pool.
    if (!r || r->count == 0 || --r->count > 0) return;
  }
  if (r->destructor) r->destructor(p);
  // The block starts at the prefix, so r is released and not p.
  vtl_mem_pool_free(pool, r, VTL_MEM_FAMILY_VTL);
}

// 300 events in 5000 ms give 60. The caller must pass a non-zero interval; vtl_mem_pool_stats
// substitutes 1000 for one that is not positive.
static int perSecond(uint32_t n, int64_t ms) { return int(int64_t(n) * 1000 / ms); }

// Writes totals and per-second rates as text, cut to `size` if necessary. The rates cover the time
// since the previous call, because the event counters are reset at the end; two callers on the
// same pool therefore shorten each other's interval.
void vtl_mem_pool_stats(vtl_mem_pool* pool, char* buf, int size) {
  if (!pool || !buf || size <= 0) return;
  PoolLock g(pool);
  int64_t now = vtl_time_ms();
  int64_t ms = now - pool->lastSnapshotMs;
  if (ms <= 0) ms = 1000;
  const Counters* parts[3] = {&pool->small.c, &pool->medium.c, &pool->large.c};
  uint64_t mapped = 0, handed = 0;
  uint32_t mappings = 0;
  for (const Counters* c : parts) {
    mapped += c->mapped;
    handed += c->handed;
    mappings += c->mappings;
  }
  char tail[3][512];
  for (int i = 0; i < 3; ++i) {
    const Counters& c = *parts[i];
    snprintf(tail[i], sizeof tail[i],
             "%c_sys_alc=%d, %c_sys_use=%d, %c_alc=%d(%d,%d,%d), %c_sys_alc/s=%d, %c_alc/s=%d(%d,%d,%d)", "sml"[i],
             int(c.mapped), "sml"[i], int(c.handed), "sml"[i], int(c.alloc[0]), int(c.alloc[1]), int(c.alloc[2]),
             int(c.alloc[3]), "sml"[i], perSecond(c.mappings, ms), "sml"[i], perSecond(c.allocs[0], ms),
             perSecond(c.allocs[1], ms), perSecond(c.allocs[2], ms), perSecond(c.allocs[3], ms));
  }
  snprintf(buf, size_t(size),
           "sys_alc=%d, sys_use=%d, alc=%d(%d,%d,%d), sys_alc/s=%d, alc/s=%d(%d,%d,%d), err_cnt=%d, checker_size=%d, "
           "%s, %s, %s",
           int(mapped), int(handed), int(pool->allocated[0]), int(pool->allocated[1]), int(pool->allocated[2]),
           int(pool->allocated[3]), perSecond(mappings, ms), perSecond(pool->allocs[0], ms),
           perSecond(pool->allocs[1], ms), perSecond(pool->allocs[2], ms), perSecond(pool->allocs[3], ms),
           int(pool->checker.errors), int(pool->checker.nextId), tail[0], tail[1], tail[2]);
  pool->lastSnapshotMs = now;
  pool->mappings = 0;
  memset(pool->allocs, 0, sizeof pool->allocs);
  for (Counters* c : {&pool->small.c, &pool->medium.c, &pool->large.c}) {
    c->mappings = 0;
    memset(c->allocs, 0, sizeof c->allocs);
  }
}

vtl_mem_pool_info vtl_mem_pool_get_info(vtl_mem_pool* pool) {
  vtl_mem_pool_info i;
  if (!pool) return i;
  PoolLock g(pool);
  i.mapped = pool->small.c.mapped + pool->medium.c.mapped + pool->large.c.mapped;
  i.allocated = pool->allocated[0];
  i.errors = pool->checker.errors;
  // This is the highest number of entries used so far, not the number of live blocks, since
  // released entries are reused first.
  i.idsIssued = pool->checker.nextId;
  return i;
}

// The figure includes the 48-byte header: a 100-byte block reports 256, of which 208 bytes can be
// used. No lock is taken, so the caller must keep the block allocated during the call.
size_t vtl_mem_block_capacity(void* p) {
  Block* b = p ? headerOf(p) : nullptr;
  if (!b) return 0;
  if (b->slab) return b->slab->elemSize;
  return vtl_round_up_to(vtl_align16(b->size) + kVtlMemHeaderBytes, kLargeUnit);
}

// Global allocator.

void vtl_mem_init_once() {
  if (g_state.load(std::memory_order_acquire) == 2) return;
  int expected = 0;
  // One thread wins the change from 0 to 1 and creates the pool; the others yield until the state
  // is 2. The release store pairs with the acquire loads, so a thread that sees 2 also sees
  // g_pool.
  if (g_state.compare_exchange_strong(expected, 1)) {
    g_pool = vtl_mem_pool_create(0, 0);
    g_state.store(2, std::memory_order_release);
    return;
  }
  while (g_state.load(std::memory_order_acquire) != 2) std::this_thread::yield();
}

void* vtl_mem_malloc_typed(size_t size, int family, const char* file, int line) {
  vtl_mem_init_once();
  std::lock_guard<std::mutex> g(g_mu);
  return poolAllocLocked(g_pool, size, family, file, line);
}
void* vtl_mem_malloc(size_t size, const char* file, int line) { return vtl_mem_malloc_typed(size, 0, file, line); }
void* vtl_mem_calloc(size_t size, const char* file, int line) {
  void* p = vtl_mem_malloc(size, file, line);
  if (p) memset(p, 0, size);
  return p;
}
void* vtl_mem_realloc(void* old, size_t size, const char* file, int line) {
  vtl_mem_init_once();
  std::lock_guard<std::mutex> g(g_mu);
  // This pool has no lock of its own, so calling the pool function while holding g_mu does not
  // lock twice.
  return vtl_mem_pool_realloc(g_pool, old, size, file, line);
}
int vtl_mem_free_typed(void* p, int family, const char* file, int line) {
  (void)file;
  (void)line;
  // Tested before initialisation, so releasing null does not create the pool.
  if (!p) return 0;
  vtl_mem_init_once();
  std::lock_guard<std::mutex> g(g_mu);
  return poolFreeLocked(g_pool, p, family);
}
void vtl_mem_free(void* p, const char* file, int line) { vtl_mem_free_typed(p, 0, file, line); }
char* vtl_mem_strdup(const char* s, const char* file, int line) {
  if (!s) return nullptr;
  size_t n = strlen(s) + 1;
  auto* d = static_cast<char*>(vtl_mem_malloc(n, file, line));
  if (d) memcpy(d, s, n);
  return d;
}
void* vtl_mem_ref_calloc(size_t size, vtl_mem_destructor d, const char* file, int line) {
  vtl_mem_init_once();
  std::lock_guard<std::mutex> g(g_mu);
  return vtl_mem_pool_ref_calloc(g_pool, size, d, file, line);
}
void* vtl_mem_ref_get(void* p, const char* file, int line) {
  (void)file;
  (void)line;
  if (!p) return p;
  vtl_mem_init_once();
  std::lock_guard<std::mutex> g(g_mu);
  if (RefPrefix* r = refOf(p)) r->count++;
  return p;
}
void vtl_mem_ref_put(void* p, const char* file, int line) {
  (void)file;
  (void)line;
  if (!p) return;
  vtl_mem_init_once();
  RefPrefix* r;
  {
    std::lock_guard<std::mutex> g(g_mu);
    r = refOf(p);
    if (!r || r->count == 0 || --r->count > 0) return;
  }
  // The destructor runs outside the allocator's mutex: it may allocate and free.
  if (r->destructor) r->destructor(p);
  // Taken again because the destructor ran without it; the count is already zero, so this call
  // alone releases the block.
  std::lock_guard<std::mutex> g(g_mu);
  poolFreeLocked(g_pool, r, VTL_MEM_FAMILY_VTL);
}
void vtl_mem_stats(char* buf, int size) {
  vtl_mem_init_once();
  std::lock_guard<std::mutex> g(g_mu);
  vtl_mem_pool_stats(g_pool, buf, size);
}

static void* vtl_mem_monitor_main(void*) {
  while (g_monitorRunning.load()) {
    vtl_worker_sleep(g_monitorRunning, 5000);
    char line[4096];
    // Each pass starts a new rate interval, so while the monitor runs, other callers of
    // vtl_mem_stats see rates since its last pass at the earliest.
    vtl_mem_stats(line, sizeof line);
  }
  return nullptr;
}

void vtl_mem_monitor_start() {
  if (g_monitor) return;
  // Set before the thread is created, because its loop tests the flag first and would otherwise
  // end at once.
  g_monitorRunning = true;
  g_monitor = vtl_thread_create(vtl_mem_monitor_main, nullptr, 0, "vtl_mem_monitor");
  if (!g_monitor) g_monitorRunning = false;
}

void vtl_mem_monitor_stop() {
  if (!g_monitor) return;
  // Cleared before the wake-up, so that the woken thread finds the flag false when it returns to
  // the loop test.
  g_monitorRunning = false;
  vtl_worker_wake();
  vtl_thread_stop(g_monitor, 1000, "wait work thread timeout");
  g_monitor = nullptr;
}
