#include "QLKPlayerSDK/base/wthread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

void* bump(void* arg) {
  auto* m = static_cast<pthread_mutex_t*>(*static_cast<void**>(arg));
  auto* counter = static_cast<int*>(static_cast<void**>(arg)[1]);
  for (int i = 0; i < 10000; ++i) {
    mutex_lock(m);
    ++*counter;
    mutex_unlock(m);
  }
  return nullptr;
}

TEST(WThread, ThreadsWithTheirStackShareOneMutex) {
  pthread_mutex_t* m = create_thread_mutex();
  int counter = 0;
  void* args[2] = {m, &counter};
  wthread_t* a = create_thread(bump, args, 1048576);
  wthread_t* b = create_thread(bump, args, 4194304);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  pthread_join(a->handle, nullptr);
  pthread_join(b->handle, nullptr);
  EXPECT_EQ(counter, 20000);
  delete a;
  delete b;
  destroy_thread_mutex(m);
}

TEST(WThread, TooSmallStackIsRefusedWithNoHandle) {
  // Below PTHREAD_STACK_MIN the attribute cannot be set: the helper reports it and returns null.
  EXPECT_EQ(create_thread(bump, nullptr, 16), nullptr);
}

}  // namespace
