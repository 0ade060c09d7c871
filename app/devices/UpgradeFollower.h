// A firmware upgrade a page runs on its device, followed from its start until its end is told, whatever covers the
// page. A ring's or a call's page pushed over it connects its own device on channel 1 and takes the facade's roles:
// a question the covered page sent would go to that device and its answer to that page. So while the page is
// covered it asks nothing (what falls due is held, the last one kept) and tells nothing over the call (what it
// would tell waits until it is back). Back in front, a moment later (the covering page's own disconnect has run
// by then), it goes on: over its channel if that still carries its device, else once the page has had the channel
// connected again beneath it; what was held goes then, or again the question whose answer went with the lost
// connection or to the page that held the roles. A channel that does not come back within the bound ends the
// upgrade as failed. An end that came while the page was covered is told as it comes back, and the page keeps its
// place in front over a channel lost meanwhile while it tells it (keepsPage).
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "platform/uikit/view_controller.h"

class UpgradeFollower : public std::enable_shared_from_this<UpgradeFollower> {
 public:
  // How long the page is back in front before it looks at its channel, and how long it then waits for the channel.
  static constexpr double kSettleSeconds = 1;
  static constexpr double kChannelBackBoundSeconds = 20;

  using Question = std::function<void()>;

  // What the page does for its upgrade.
  struct Page {
    std::weak_ptr<UIViewController> controller;
    // The page's channel carries its device, connected (always true for questions sent by the device's number).
    std::function<bool()> channelCarriesDevice;
    // Has the channel connected again beneath the page: `ready` runs (main thread) once the device takes questions
    // again. False when nothing beneath the page can.
    std::function<bool(std::function<void()> ready)> connectAgain;
    // Back over a channel connected again, or after another page had the roles: the page takes its roles again.
    std::function<void()> takeRolesAgain;
    // The page may ask again: its own waits (a progress bound) start again.
    std::function<void()> goOn;
    // The channel did not come back: the page closes what shows the upgrade and says it failed.
    std::function<void()> channelNeverBack;
  };

  explicit UpgradeFollower(Page page) : page_(std::move(page)) {}

  // The nearest page of kind T below `page` on its navigation stack (the hub it was opened from), nil when none.
  template <class T>
  static std::shared_ptr<T> beneath(const std::shared_ptr<UIViewController>& page) {
    auto nav = page ? page->navigationController() : nullptr;
    if (!nav) return nullptr;
    std::shared_ptr<T> found;
    for (const auto& c : nav->viewControllers()) {
      if (c == page) break;
      if (auto t = std::dynamic_pointer_cast<T>(c)) found = t;
    }
    return found;
  }

  bool running() const { return running_; }
  // The page holds its place in front, whatever its channel: its upgrade runs, or it came back telling an end that
  // came while it was covered (until it is covered again or leaves).
  bool keepsPage() const { return running_ || tellingEnd_; }
  // In front, over a channel that carries the device.
  bool mayAsk() const;

  void start();
  // The end is told; a question still held goes once the page may ask.
  void end();
  // A question still held is asked no more: the device itself has told where its upgrade stands (its end).
  void forget() { held_ = nullptr; }
  // Sent now when the page may ask; else held while the upgrade runs (dropped once it has ended).
  void ask(Question question);
  // The device answered the last question.
  void answered() { answered_ = true; }
  // Run now over the page in front; else once the page is back (a later one replaces it).
  void tell(std::function<void()> what);

  // The page goes under another one while it stays on its stack.
  void covered();
  // The page is back in front; `rolesKept`: its roles were still its own as it came back.
  void uncovered(bool rolesKept);
  // The page's channel will not carry its device again (the connection made again beneath it, or the one it had,
  // failed): nothing of the upgrade can be followed, which ends as failed, told now or once the page is back in
  // front.
  void lost();
  // The page left its stack: its upgrade is no longer followed (the device's own goes on; nothing is said).
  void left();

 private:
  void send(Question question);
  void goOnAsking(bool channelWasLost);
  void finish();

  Page page_;
  bool running_ = false;
  bool ending_ = false;         // the end is told, a held question still to go
  Question held_;               // due while the page could not ask
  Question last_;               // the last question sent
  bool answered_ = true;        // an answer came since `last_`
  bool rolesKept_ = true;       // no other page had the roles while this one was covered
  bool waiting_ = false;        // back in front, looking at or waiting for the channel
  int waits_ = 0;               // counts the looks, so a late one ends only its own
  std::function<void()> told_;  // what the page tells once back in front
  bool tellingEnd_ = false;     // back in front, it told what came while it was covered
};
