#include "VtlSDK/src/kernel/vtl_container.h"

#include <cstring>
#include <new>

#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/kernel/vtl_mem.h"

// ---- array

vtl_array* vtl_array_create(int elemSize, int initCap) {
  auto* a = static_cast<vtl_array*>(VTL_CALLOC(sizeof(vtl_array)));
  if (!a) return nullptr;
  if (vtl_array_init(a, elemSize, initCap) < 0) {
    VTL_FREE(a);
    return nullptr;
  }
  a->heap = 1;
  return a;
}

int vtl_array_init(vtl_array* a, int elemSize, int initCap) {
  if (!a || elemSize <= 0) return -1;
  if (initCap <= 0) initCap = 4;
  a->heap = 0;
  a->elemSize = elemSize;
  a->initCap = initCap;
  a->count = 0;
  a->data = static_cast<char*>(VTL_MALLOC(size_t(initCap) * size_t(elemSize)));
  if (!a->data) {
    a->cap = 0;
    return -1;
  }
  a->cap = initCap;
  return 0;
}

void vtl_array_destroy(vtl_array* a) {
  if (!a) return;
  VTL_FREE(a->data);
  if (a->heap)
    VTL_FREE(a);
  else
    *a = vtl_array{};
}

void vtl_array_clear(vtl_array* a) {
  if (!a) return;
  int heap = a->heap;
  VTL_FREE(a->data);
  a->data = nullptr;
  vtl_array_init(a, a->elemSize, a->initCap);
  a->heap = heap;
}

int vtl_array_size(const vtl_array* a) { return a ? a->count : 0; }

void* vtl_array_at(vtl_array* a, int index) {
  if (!a || index < 0 || index >= a->count) return nullptr;
  return a->data + size_t(index) * size_t(a->elemSize);
}

static int vtl_array_resize(vtl_array* a, int cap) {
  char* n = static_cast<char*>(VTL_REALLOC(a->data, size_t(cap) * size_t(a->elemSize)));
  if (!n) return -1;
  a->data = n;
  a->cap = cap;
  return 0;
}

void* vtl_array_push(vtl_array* a) {
  if (!a || a->elemSize <= 0) return nullptr;
  if (a->count >= a->cap) {
    if (a->cap > 0x3FFFFFFF) return nullptr;
    if (vtl_array_resize(a, a->cap ? a->cap * 2 : 1) < 0) return nullptr;
  }
  return a->data + size_t(a->count++) * size_t(a->elemSize);
}

void vtl_array_shrink(vtl_array* a) {
  if (!a || a->count == 0 || a->cap < 4 * a->count) return;
  int cap = 2 * a->count > a->initCap ? 2 * a->count : a->initCap;
  if (cap != a->cap) vtl_array_resize(a, cap);  // a failed shrink keeps the old storage
}

void vtl_array_pop(vtl_array* a) {
  if (!a || a->count == 0) return;
  a->count--;
  vtl_array_shrink(a);
}

void vtl_array_erase(vtl_array* a, int index) {
  if (!a || index < 0 || index >= a->count) return;
  size_t es = size_t(a->elemSize);
  memmove(a->data + size_t(index) * es, a->data + size_t(index + 1) * es, size_t(a->count - index - 1) * es);
  a->count--;
  vtl_array_shrink(a);
}

void* vtl_array_back(vtl_array* a) { return a && a->count ? vtl_array_at(a, a->count - 1) : nullptr; }

// ---- slot pool

static int segmentOf(int index) {
  if (index < 4) return 0;
  int log = 31 - __builtin_clz(unsigned(index));
  return log - 1;
}

vtl_slots* vtl_slots_create(int elemSize) {
  auto* s = static_cast<vtl_slots*>(VTL_CALLOC(sizeof(vtl_slots)));
  if (!s) return nullptr;
  if (vtl_slots_init(s, elemSize) < 0) {
    VTL_FREE(s);
    return nullptr;
  }
  s->heap = 1;
  return s;
}

int vtl_slots_init(vtl_slots* s, int elemSize) {
  if (!s || elemSize <= 0) return -1;
  *s = vtl_slots{};
  s->elemSize = (elemSize + 15) & ~15;
  return 0;
}

void vtl_slots_clear(vtl_slots* s) {
  if (!s) return;
  for (int i = 0; i < s->segCount; ++i) VTL_FREE(s->segs[i].storage);
  VTL_FREE(s->segs);
  VTL_FREE(s->flags);
  int heap = s->heap, es = s->elemSize;
  *s = vtl_slots{};
  s->heap = heap;
  s->elemSize = es;
}

void vtl_slots_destroy(vtl_slots* s) {
  if (!s) return;
  vtl_slots_clear(s);
  if (s->heap)
    VTL_FREE(s);
  else
    *s = vtl_slots{};
}

static int growFlags(vtl_slots* s, int need) {
  int len = s->flagLen ? s->flagLen : 16;
  while (len < need) {
    if (len > 0x3FFFFFFF) return -1;
    len *= 2;
  }
  if (len == s->flagLen) return 0;
  auto* f = static_cast<uint8_t*>(VTL_REALLOC(s->flags, size_t(len)));
  if (!f) return -1;
  memset(f + s->flagLen, 0, size_t(len - s->flagLen));
  s->flags = f;
  s->flagLen = len;
  return 0;
}

static vtl_slot_segment* segmentFor(vtl_slots* s, int index, bool create) {
  int seg = segmentOf(index);
  if (seg >= s->segCount) {
    if (!create) return nullptr;
    int n = s->segCount ? s->segCount : 4;
    while (n <= seg) n *= 2;
    auto* segs = static_cast<vtl_slot_segment*>(VTL_REALLOC(s->segs, sizeof(vtl_slot_segment) * size_t(n)));
    if (!segs) return nullptr;
    for (int i = s->segCount; i < n; ++i) {
      segs[i] = vtl_slot_segment{};
      segs[i].first = i == 0 ? 0 : (1 << (i + 1));
      segs[i].cap = i == 0 ? 4 : (1 << (i + 1));
    }
    s->segs = segs;
    s->segCount = n;
  }
  return &s->segs[seg];
}

void* vtl_slots_alloc(vtl_slots* s, int* index) {
  if (!s || !index) return nullptr;
  int i = *index;
  if (i < 0) {
    i = -1;
    for (int k = 0; k < s->flagLen; ++k)
      if (!s->flags[k]) {
        i = k;
        break;
      }
    if (i < 0) {
      i = s->flagLen;
      if (growFlags(s, s->flagLen ? s->flagLen * 2 : 16) < 0) {
        *index = -1;
        return nullptr;
      }
    }
  } else {
    if (growFlags(s, i + 1) < 0 || s->flags[i]) {
      *index = -1;
      return nullptr;
    }
  }
  s->flags[i] = 1;
  *index = i;
  vtl_slot_segment* seg = segmentFor(s, i, true);
  if (seg && !seg->storage) seg->storage = static_cast<char*>(VTL_MALLOC(size_t(seg->cap) * size_t(s->elemSize)));
  if (!seg || !seg->storage) {
    s->flags[i] = 0;
    return nullptr;
  }
  seg->live++;
  s->live++;
  return seg->storage + size_t(i - seg->first) * size_t(s->elemSize);
}

void vtl_slots_free(vtl_slots* s, int index) {
  if (!s || index < 0 || index >= s->flagLen || !s->flags[index]) return;
  s->flags[index] = 0;
  vtl_slot_segment* seg = segmentFor(s, index, false);
  if (seg) seg->live--;
  s->live--;
  for (int k = s->segCount - 1; k >= 0; --k) {
    vtl_slot_segment& g = s->segs[k];
    if (g.live == 0) {
      VTL_FREE(g.storage);
      g.storage = nullptr;
    } else if (g.storage) {
      break;
    }
  }
}

int vtl_slots_index_of(vtl_slots* s, const void* elem) {
  if (!s || !elem) return -1;
  auto* p = static_cast<const char*>(elem);
  for (int k = 0; k < s->segCount; ++k) {
    const vtl_slot_segment& g = s->segs[k];
    if (!g.storage) continue;
    size_t span = size_t(g.cap) * size_t(s->elemSize);
    if (p >= g.storage && p < g.storage + span) {
      size_t off = size_t(p - g.storage);
      if (off % size_t(s->elemSize)) return -1;
      return g.first + int(off / size_t(s->elemSize));
    }
  }
  return -1;
}

void vtl_slots_free_ptr(vtl_slots* s, void* elem) { vtl_slots_free(s, vtl_slots_index_of(s, elem)); }

void* vtl_slots_find(vtl_slots* s, int index) {
  if (!s || index < 0) return nullptr;
  vtl_slot_segment* seg = segmentFor(s, index, false);
  if (!seg || !seg->storage) return nullptr;
  return seg->storage + size_t(index - seg->first) * size_t(s->elemSize);
}

void* vtl_slots_get(vtl_slots* s, int index) {
  if (!s || index < 0 || index >= s->flagLen || !s->flags[index]) return nullptr;
  return vtl_slots_find(s, index);
}

void* vtl_slots_next(vtl_slots* s, int* index) {
  if (!s || !index) return nullptr;
  for (int i = *index < 0 ? 0 : *index + 1; i < s->flagLen; ++i)
    if (s->flags[i]) {
      *index = i;
      return vtl_slots_find(s, i);
    }
  *index = -1;
  return nullptr;
}

// ---- id table

struct vtl_id_release {
  int id;
  int64_t timeMs;
};

vtl_idtable* vtl_idtable_create(int elemSize, int64_t delayMs) {
  auto* t = static_cast<vtl_idtable*>(VTL_CALLOC(sizeof(vtl_idtable)));
  if (!t) return nullptr;
  if (vtl_slots_init(&t->slots, elemSize) < 0 || vtl_array_init(&t->queue, sizeof(vtl_id_release), 4) < 0) {
    vtl_array_destroy(&t->queue);
    VTL_FREE(t);
    return nullptr;
  }
  t->delayMs = delayMs;
  return t;
}

void vtl_idtable_destroy(vtl_idtable* t) {
  if (!t) return;
  vtl_slots_destroy(&t->slots);
  vtl_array_destroy(&t->queue);
  VTL_FREE(t);
}

void vtl_idtable_clear(vtl_idtable* t) {
  if (!t) return;
  vtl_slots_clear(&t->slots);
  vtl_array_clear(&t->queue);
}

void vtl_idtable_recycle(vtl_idtable* t) {
  if (!t) return;
  while (vtl_array_size(&t->queue) > 0) {
    auto* r = static_cast<vtl_id_release*>(vtl_array_at(&t->queue, 0));
    int e = vtl_time_elapsed(&r->timeMs, t->delayMs);
    if (e != 1) break;  // still waiting, or the clock went back and it waits a full delay again
    vtl_slots_free(&t->slots, r->id);
    vtl_array_erase(&t->queue, 0);
  }
}

int vtl_idtable_is_released(vtl_idtable* t, int id, int remove) {
  if (!t) return 0;
  for (int i = 0; i < vtl_array_size(&t->queue); ++i) {
    auto* r = static_cast<vtl_id_release*>(vtl_array_at(&t->queue, i));
    if (r->id == id) {
      if (remove) vtl_array_erase(&t->queue, i);
      return 1;
    }
  }
  return 0;
}

int vtl_idtable_alloc(vtl_idtable* t) { return vtl_idtable_alloc_id(t, -1); }

int vtl_idtable_alloc_id(vtl_idtable* t, int id) {
  if (!t) return -1;
  vtl_idtable_recycle(t);
  if (id >= 0 && vtl_idtable_is_released(t, id, 1)) return id;
  int i = id;
  if (!vtl_slots_alloc(&t->slots, &i)) return -1;
  return i;
}

void vtl_idtable_release(vtl_idtable* t, int id) {
  if (!t || !vtl_slots_get(&t->slots, id) || vtl_idtable_is_released(t, id, 0)) return;
  auto* r = static_cast<vtl_id_release*>(vtl_array_push(&t->queue));
  if (!r) {
    vtl_slots_free(&t->slots, id);
    return;
  }
  r->id = id;
  r->timeMs = vtl_steady_ms();
}

void* vtl_idtable_get(vtl_idtable* t, int id) {
  if (!t || vtl_idtable_is_released(t, id, 0)) return nullptr;
  return vtl_slots_get(&t->slots, id);
}

void* vtl_idtable_next(vtl_idtable* t, int* id) {
  if (!t || !id) return nullptr;
  for (;;) {
    void* e = vtl_slots_next(&t->slots, id);
    if (!e || !vtl_idtable_is_released(t, *id, 0)) return e;
  }
}

// ---- list

static constexpr int kNodeHeader = 16;
static_assert(sizeof(vtl_list_node) == kNodeHeader, "list node header is 16 bytes");

static vtl_list_node* nodeOf(void* elem) {
  return reinterpret_cast<vtl_list_node*>(static_cast<char*>(elem) - kNodeHeader);
}
static void* elemOf(vtl_list_node* n) { return n ? reinterpret_cast<char*>(n) + kNodeHeader : nullptr; }

vtl_list* vtl_list_create(int elemSize) {
  if (elemSize <= 0) return nullptr;
  auto* l = static_cast<vtl_list*>(VTL_CALLOC(sizeof(vtl_list)));
  if (!l) return nullptr;
  vtl_slots_init(&l->nodes, elemSize + kNodeHeader);
  l->heap = 1;
  return l;
}

void vtl_list_destroy(vtl_list* l) {
  if (!l) return;
  vtl_slots_clear(&l->nodes);
  VTL_FREE(l);
}

static vtl_list_node* newNode(vtl_list* l) {
  int idx = -1;
  return static_cast<vtl_list_node*>(vtl_slots_alloc(&l->nodes, &idx));
}

void* vtl_list_insert_before(vtl_list* l, void* elem) {
  if (!l) return nullptr;
  vtl_list_node* n = newNode(l);
  if (!n) return nullptr;
  if (!elem) {  // append at the back
    n->toBack = nullptr;
    n->toFront = l->back;
    if (l->back) l->back->toBack = n;
    l->back = n;
    if (!l->front) l->front = n;
    return elemOf(n);
  }
  vtl_list_node* at = nodeOf(elem);
  n->toBack = at;
  n->toFront = at->toFront;
  if (at->toFront)
    at->toFront->toBack = n;
  else
    l->front = n;
  at->toFront = n;
  return elemOf(n);
}

void* vtl_list_push_front(vtl_list* l) {
  if (!l) return nullptr;
  return l->front ? vtl_list_insert_before(l, elemOf(l->front)) : vtl_list_insert_before(l, nullptr);
}

void vtl_list_remove(vtl_list* l, void* elem) {
  if (!l || !elem) return;
  vtl_list_node* n = nodeOf(elem);
  if (n->toBack)
    n->toBack->toFront = n->toFront;
  else
    l->back = n->toFront;
  if (n->toFront)
    n->toFront->toBack = n->toBack;
  else
    l->front = n->toBack;
  vtl_slots_free_ptr(&l->nodes, n);
}

void* vtl_list_back(vtl_list* l) { return l ? elemOf(l->back) : nullptr; }
void* vtl_list_front(vtl_list* l) { return l ? elemOf(l->front) : nullptr; }
void* vtl_list_prev(vtl_list* l, void* elem) { return l && elem ? elemOf(nodeOf(elem)->toFront) : nullptr; }
int vtl_list_size(const vtl_list* l) { return l ? l->nodes.live : 0; }
