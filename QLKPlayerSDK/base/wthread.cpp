#include "QLKPlayerSDK/base/wthread.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

wthread_t* create_thread(wthread_entry entry, void* arg, size_t stackBytes) {
  auto* t = new wthread_t;
  pthread_attr_t attr;
  int ret = pthread_attr_init(&attr);
  if (ret != 0) {
    printf("init thread attribute init failed, ret=%d\n", ret);
    delete t;
    return nullptr;
  }
  ret = pthread_attr_setstacksize(&attr, stackBytes);
  if (ret != 0) {
    printf("set thread stack size failed, ret=%d\n", ret);
    pthread_attr_destroy(&attr);
    delete t;
    return nullptr;
  }
  ret = pthread_create(&t->handle, &attr, entry, arg);
  int dret = pthread_attr_destroy(&attr);
  if (dret != 0) printf("pthread attr destroy failed, ret=%d\n", dret);
  if (ret != 0) {
    printf("create thread failed, ret=%d\n", ret);
    delete t;
    return nullptr;
  }
  return t;
}

pthread_mutex_t* create_thread_mutex() {
  auto* m = new pthread_mutex_t;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_NORMAL);
  int ret = pthread_mutex_init(m, &attr);
  pthread_mutexattr_destroy(&attr);
  if (ret != 0) {
    fprintf(stderr, "ret == 0\n");
    abort();
  }
  return m;
}

void destroy_thread_mutex(pthread_mutex_t* mutex) {
  if (mutex == nullptr) return;
  pthread_mutex_destroy(mutex);
  delete mutex;
}

void mutex_lock(pthread_mutex_t* mutex) {
  int ret = pthread_mutex_lock(mutex);
  if (ret != 0) {
    fprintf(stderr, "ret == 0\n");
    abort();
  }
}

void mutex_unlock(pthread_mutex_t* mutex) { pthread_mutex_unlock(mutex); }

void init_mutex(pthread_mutex_t* mutex) {
  if (pthread_mutex_init(mutex, nullptr) != 0) printf("pthread_mutex_init error!");
}
