// Plain containers of fixed-size elements, allocated through the SDK allocator: a growable array, a slot
// pool whose element addresses never move, an id table that re-uses a released id only after a delay,
// and a doubly linked list. None of them locks; the owner serialises access.
#pragma once

#include <cstdint>

struct vtl_array {
  int heap = 0;
  int elemSize = 0;
  int initCap = 4;
  char* data = nullptr;
  int cap = 0;
  int count = 0;
};

vtl_array* vtl_array_create(int elemSize, int initCap);
int vtl_array_init(vtl_array* a, int elemSize, int initCap);
void vtl_array_destroy(vtl_array* a);
void vtl_array_clear(vtl_array* a);
int vtl_array_size(const vtl_array* a);
void* vtl_array_at(vtl_array* a, int index);
void* vtl_array_push(vtl_array* a);
void vtl_array_pop(vtl_array* a);
void vtl_array_erase(vtl_array* a, int index);
void* vtl_array_back(vtl_array* a);
void vtl_array_shrink(vtl_array* a);

struct vtl_slot_segment {
  int first = 0;
  int cap = 0;
  int live = 0;
  char* storage = nullptr;
};

struct vtl_slots {
  int heap = 0;
  int elemSize = 0;
  int live = 0;
  int flagLen = 0;
  uint8_t* flags = nullptr;
  int segCount = 0;
  vtl_slot_segment* segs = nullptr;
};

vtl_slots* vtl_slots_create(int elemSize);
int vtl_slots_init(vtl_slots* s, int elemSize);
void vtl_slots_destroy(vtl_slots* s);
void vtl_slots_clear(vtl_slots* s);
void* vtl_slots_alloc(vtl_slots* s, int* index);
void vtl_slots_free(vtl_slots* s, int index);
void vtl_slots_free_ptr(vtl_slots* s, void* elem);
int vtl_slots_index_of(vtl_slots* s, const void* elem);
void* vtl_slots_get(vtl_slots* s, int index);
void* vtl_slots_find(vtl_slots* s, int index);
void* vtl_slots_next(vtl_slots* s, int* index);

struct vtl_idtable {
  vtl_slots slots;
  vtl_array queue;  // {id, release time} in release order
  int64_t delayMs = 0;
};

vtl_idtable* vtl_idtable_create(int elemSize, int64_t delayMs);
void vtl_idtable_destroy(vtl_idtable* t);
void vtl_idtable_clear(vtl_idtable* t);
int vtl_idtable_alloc(vtl_idtable* t);
int vtl_idtable_alloc_id(vtl_idtable* t, int id);
void vtl_idtable_release(vtl_idtable* t, int id);
void vtl_idtable_recycle(vtl_idtable* t);
void* vtl_idtable_get(vtl_idtable* t, int id);
int vtl_idtable_is_released(vtl_idtable* t, int id, int remove);
void* vtl_idtable_next(vtl_idtable* t, int* id);

struct vtl_list_node {
  vtl_list_node* toBack;
  vtl_list_node* toFront;
};

struct vtl_list {
  int heap = 0;
  vtl_slots nodes;
  vtl_list_node* back = nullptr;
  vtl_list_node* front = nullptr;
};

vtl_list* vtl_list_create(int elemSize);
void vtl_list_destroy(vtl_list* l);
void* vtl_list_push_front(vtl_list* l);
void* vtl_list_insert_before(vtl_list* l, void* elem);
void vtl_list_remove(vtl_list* l, void* elem);
void* vtl_list_back(vtl_list* l);
void* vtl_list_prev(vtl_list* l, void* elem);
void* vtl_list_front(vtl_list* l);
int vtl_list_size(const vtl_list* l);
