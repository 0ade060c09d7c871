// The new engine's single-threaded loop: watched sockets (polled, so descriptors above 1023 work),
// timers in a min-heap, calls deferred from handlers, and events posted from other threads. Everything
// but snet_post_event, snet_wakeup and snet_last_turn_ms runs on the engine thread.
#pragma once

#include <cstdint>
#include <functional>

#include "connectlib/hvplayer/net_engine.h"

class SReactorHandler {
 public:
  virtual ~SReactorHandler() = default;
  virtual void handleRead() = 0;
  virtual void handleWrite() = 0;
  virtual void handleException() = 0;
  int flags = 0;  // bit 0 read, bit 1 write, bit 2 exception
};

int snet_init();
uint64_t snet_now();
int snet_register_timer(uint32_t firstDelay, uint32_t period, int count, ne_timer_cb cb, uint32_t type, void* user);
void snet_cancel_timer(int id);
void snet_watch_read(int fd, SReactorHandler* h);
void snet_watch_write(int fd, SReactorHandler* h);
void snet_unwatch_write(int fd);
void snet_unwatch(int fd);
void snet_defer(std::function<void()> fn);
// Runs what handlers deferred; the loop does this after every handler, a test that plays the loop calls it.
void snet_run_deferred();
void snet_post_event(std::function<void()> fn);
int snet_next_conn_id();
// Runs until the wait fails for good or snet_stop_run is called.
void snet_run();
// true: snet_run returns after its current turn, or at once when it starts later (any thread); false lets the
// next snet_run run.
void snet_stop_run(bool stop);
// Engine time at the end of the last completed turn, and a nudge out of the wait (tests step the clock).
uint64_t snet_last_turn_ms();
void snet_wakeup();
