// The second brand's player core: one process-wide object that plays a stream-media identifier
// (beginning with '2') or an RTMP URL and hands out decoded 4:2:0 pictures. Caller's thread only.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <map>
#include <string>

class CVideoData;

class CZRPlayerPrivate {
 public:
  std::map<int, CVideoData*> readers;  // guarded by lock
  int next_handle = 0;                 // guarded by lock
  pthread_mutex_t lock;                // recursive
  std::string phone, version;
};

class CZRPlayer {
 public:
  static CZRPlayer* instance();
  bool Init(const std::string& phone, const std::string& version);
  int Connect(const std::string& identifier);
  void Disconnect(int handle);
  // 0 playing, 1 failed, 2 ended, 3 connecting, 4 not started; 0 for an unknown handle.
  int GetState(int handle);
  bool GetFrame(int handle, uint8_t* buffer, int* length, int* ySize, int* uSize, int* vSize, int* width, int* height,
                int* yStride, int* uvStride, int* error);

 private:
  CZRPlayer();
  CZRPlayerPrivate* d_;
};

// Thread and lock helpers of the RTMP reader.
bool zr_thread_start(pthread_t* thread, void* (*entry)(void*), void* arg);
void zr_recursive_mutex_init(pthread_mutex_t* mutex);
void zr_mutex_destroy(pthread_mutex_t* mutex);

class zr_scoped_lock {
 public:
  explicit zr_scoped_lock(pthread_mutex_t* m) : m_(m) { pthread_mutex_lock(m_); }
  ~zr_scoped_lock() { pthread_mutex_unlock(m_); }
  zr_scoped_lock(const zr_scoped_lock&) = delete;
  zr_scoped_lock& operator=(const zr_scoped_lock&) = delete;

 private:
  pthread_mutex_t* m_;
};

// Reader threads still running (they end on their own after a disconnect); tests wait for 0.
int zr_rtmp_threads_running();
