// The relay-service SDK's allocator: every block comes from anonymous page mappings (small and medium
// power-of-two slabs, large blocks in their own mapping), is tagged with its caller's file and line in an
// allocation checker, and a release that does not match what the checker recorded is refused.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int { VTL_MEM_FAMILY_VTL = 0, VTL_MEM_FAMILY_C = 1, VTL_MEM_FAMILY_CXX = 2 };

struct vtl_mem_pool;
typedef void (*vtl_mem_destructor)(void* user);

constexpr int kVtlMemHeaderBytes = 48;
constexpr uint32_t kVtlMemUntrackedId = 1048576;

// Global allocator (one mutex around the global pool).
void vtl_mem_init_once();
void* vtl_mem_malloc(size_t size, const char* file, int line);
void* vtl_mem_malloc_typed(size_t size, int family, const char* file, int line);
void* vtl_mem_calloc(size_t size, const char* file, int line);
void* vtl_mem_realloc(void* old, size_t size, const char* file, int line);
void vtl_mem_free(void* p, const char* file, int line);
// 0, or -1 when the checker refused the release (the block then stays allocated).
int vtl_mem_free_typed(void* p, int family, const char* file, int line);
char* vtl_mem_strdup(const char* s, const char* file, int line);
void* vtl_mem_ref_calloc(size_t size, vtl_mem_destructor d, const char* file, int line);
void* vtl_mem_ref_get(void* p, const char* file, int line);
void vtl_mem_ref_put(void* p, const char* file, int line);
void vtl_mem_stats(char* buf, int size);
void vtl_mem_monitor_start();
void vtl_mem_monitor_stop();

// Pools. A pool with the locking flag serialises itself; the global pool relies on the global mutex.
vtl_mem_pool* vtl_mem_pool_create(int locking, uint64_t byteLimit);
void* vtl_mem_pool_alloc(vtl_mem_pool* pool, size_t size, int family, const char* file, int line);
void* vtl_mem_pool_calloc(vtl_mem_pool* pool, size_t size, int family, const char* file, int line);
void* vtl_mem_pool_realloc(vtl_mem_pool* pool, void* old, size_t size, const char* file, int line);
int vtl_mem_pool_free(vtl_mem_pool* pool, void* p, int family);
char* vtl_mem_pool_strdup(vtl_mem_pool* pool, const char* s, const char* file, int line);
void* vtl_mem_pool_ref_calloc(vtl_mem_pool* pool, size_t size, vtl_mem_destructor d, const char* file, int line);
void* vtl_mem_pool_ref_get(vtl_mem_pool* pool, void* p);
void vtl_mem_pool_ref_put(vtl_mem_pool* pool, void* p);
void vtl_mem_pool_stats(vtl_mem_pool* pool, char* buf, int size);

// What a test or the monitor can read about a pool.
struct vtl_mem_pool_info {
  uint64_t mapped = 0;     // bytes mapped from the system
  uint64_t allocated = 0;  // requested bytes of live blocks
  uint32_t errors = 0;     // checker refusals and family mismatches
  uint32_t idsIssued = 0;  // next never-used checker id
};
vtl_mem_pool_info vtl_mem_pool_get_info(vtl_mem_pool* pool);
// Size of the slot or mapping that holds the block (for tests of the size classes).
size_t vtl_mem_block_capacity(void* p);

size_t vtl_align16(size_t n);
size_t vtl_round_up_to(size_t n, size_t unit);
void* vtl_mmap(size_t len);

#define VTL_MALLOC(n) vtl_mem_malloc((n), __FILE__, __LINE__)
#define VTL_CALLOC(n) vtl_mem_calloc((n), __FILE__, __LINE__)
#define VTL_REALLOC(p, n) vtl_mem_realloc((p), (n), __FILE__, __LINE__)
#define VTL_FREE(p) vtl_mem_free((p), __FILE__, __LINE__)
#define VTL_STRDUP(s) vtl_mem_strdup((s), __FILE__, __LINE__)
