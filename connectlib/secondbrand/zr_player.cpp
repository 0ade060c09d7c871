/*
 * Routes each player call to one of two back ends: a handle found in the stream-media set goes to
 * the zr_stream client, and others are looked up in a map of RTMP readers under the player's lock.
 * Connect picks the back end from the identifier's first character; later calls go by the handle
 * alone. Init stores the phone and version that RTMP connects send later. A reader is shared with
 * its own thread, and the answers of Close and Abandon settle which side deletes it.
 */
#include "connectlib/secondbrand/zr_player.h"

#include <cstdio>
#include <set>

#include "connectlib/secondbrand/zr_rtmp.h"
#include "connectlib/secondbrand/zr_stream.h"

namespace {
// Stream-media handles handed out and not yet disconnected; caller's thread only.
std::set<int>& streamHandles() {
  static std::set<int> s;
  return s;
}

struct StartRecord {
  void* (*entry)(void*);
  void* arg;
};

// The thread detaches itself, so nobody may join it. The record is copied and freed before the
// entry runs, because the entry may run as long as the stream does.
void* trampoline(void* p) {
  pthread_detach(pthread_self());
  StartRecord rec = *static_cast<StartRecord*>(p);
  delete static_cast<StartRecord*>(p);
  rec.entry(rec.arg);
  return nullptr;
}
}  // namespace

bool zr_thread_start(pthread_t* thread, void* (*entry)(void*), void* arg) {
  auto* rec = new StartRecord{entry, arg};
  if (pthread_create(thread, nullptr, trampoline, rec) != 0) {
    // No thread took the record over, so it is still this function's to free.
    delete rec;
    return false;
  }
  return true;
}

void zr_recursive_mutex_init(pthread_mutex_t* mutex) {
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(mutex, &a);
  pthread_mutexattr_destroy(&a);
}

void zr_mutex_destroy(pthread_mutex_t* mutex) { pthread_mutex_destroy(mutex); }

CZRPlayer::CZRPlayer() : d_(new CZRPlayerPrivate) { zr_recursive_mutex_init(&d_->lock); }

CZRPlayer* CZRPlayer::instance() {
  // Never deleted, so callers late in process exit still find it.
  static CZRPlayer* p = new CZRPlayer;
  return p;
}

bool CZRPlayer::Init(const std::string& phone, const std::string& version) {
  if (!zr_stream_init(phone.c_str(), version.c_str())) {
    printf("init h failed");
    return false;
  }
  zr_scoped_lock g(&d_->lock);
  d_->phone = phone;
  d_->version = version;
  // Handles restart at 1 only when no reader could be given a number twice.
  if (d_->readers.empty() || d_->next_handle == 0) d_->next_handle = 1;
  return true;
}

int CZRPlayer::Connect(const std::string& identifier) {
  if (!identifier.empty() && identifier[0] == '2') {
    int h = zr_stream_connect(identifier.c_str());
    // A refused identifier gives -1, which goes back to the caller but is not recorded.
    if (h != -1) streamHandles().insert(h);
    return h;
  }
  printf("connect h264");
  zr_scoped_lock g(&d_->lock);
  auto* reader = new CVideoData;
  if (!reader->rtmp()->Start(identifier, d_->phone, d_->version)) reader->Abandon();  // no thread owns it
  if (d_->next_handle == 0) d_->next_handle = 1;
  // A reader that failed to start gets a handle too; GetState then gives 4 for it.
  int h = d_->next_handle++;
  auto it = d_->readers.find(h);
  // After a restart of the numbering the number may still be taken. The old reader is closed
  // first, and deleted here only if its thread has given it up.
  if (it != d_->readers.end() && it->second->Close()) delete it->second;
  d_->readers[h] = reader;
  return h;
}

void CZRPlayer::Disconnect(int handle) {
  // The erase is also the lookup: 1 means the handle belonged to a stream-media stream.
  if (streamHandles().erase(handle) > 0) {
    zr_stream_disconnect(handle);
    return;
  }
  zr_scoped_lock g(&d_->lock);
  auto it = d_->readers.find(handle);
  if (it == d_->readers.end()) return;
  CVideoData* reader = it->second;
  d_->readers.erase(it);
  // A reader whose thread already ended (or never ran) is freed here; otherwise its thread frees it.
  if (reader->Close()) delete reader;
}

int CZRPlayer::GetState(int handle) {
  if (streamHandles().count(handle) > 0) return zr_stream_state(handle);
  zr_scoped_lock g(&d_->lock);
  auto it = d_->readers.find(handle);
  return it == d_->readers.end() ? 0 : it->second->rtmp()->state.load();
}

bool CZRPlayer::GetFrame(int handle, uint8_t* buffer, int* length, int* ySize, int* uSize, int* vSize, int* width,
                         int* height, int* yStride, int* uvStride, int* error) {
  if (streamHandles().count(handle) > 0)
    return zr_stream_get_frame(handle, buffer, length, ySize, uSize, vSize, width, height, yStride, uvStride, error);
  zr_scoped_lock g(&d_->lock);
  auto it = d_->readers.find(handle);
  if (it == d_->readers.end()) {
    *error = 2;
    return false;
  }
  return it->second->Fetch(buffer, length, ySize, uSize, vSize, width, height, yStride, uvStride, error);
}
