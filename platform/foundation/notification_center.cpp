/*
 * Keeps a list of observers and calls the matching ones, in order of registration, on the thread
 * that posts. Registering and removing change the list under a mutex; posting copies the matching
 * entries under it and calls them without it, so an action may itself post, register or remove.
 * Entries are shared, and their removed flag tells a post already under way that one has gone.
 */
#include "platform/foundation/notification_center.h"

#include <algorithm>

// A nil filter takes every notification. One with a reference compares identity only; one with a
// value matches just a post that carries no reference and an equal value.
bool NotificationObject::matches(const NotificationObject& posted) const {
  if (isNil()) return true;
  if (ref_) return ref_ == posted.ref_;
  return !posted.ref_ && value_ == posted.value_;
}

NSNotificationCenter& NSNotificationCenter::defaultCenter() {
  static NSNotificationCenter center;
  return center;
}

void NSNotificationCenter::addObserver(const std::weak_ptr<void>& observer, Block action, const std::string& name,
                                       const NotificationObject& object) {
  auto strong = observer.lock();
  if (!strong || !action) return;  // a message to nil does nothing
  auto e = std::make_shared<Entry>();
  // The address serves as identity for removal. Only a weak reference is kept, so registering does
  // not extend the observer's life; registering twice makes two entries and two calls.
  e->key = strong.get();
  e->observer = observer;
  e->name = name;
  e->object = object;
  e->action = std::move(action);
  std::lock_guard<std::mutex> g(mu_);
  entries_.push_back(std::move(e));
}

std::shared_ptr<NSNotificationObserver> NSNotificationCenter::addObserverForName(const std::string& name,
                                                                                 const NotificationObject& object,
                                                                                 Block block) {
  auto token = std::make_shared<NSNotificationObserver>();
  if (!block) return token;
  auto e = std::make_shared<Entry>();
  e->key = token.get();
  e->observer = token;
  // The entry owns the token, so the registration lasts until it is removed even if the caller
  // drops the returned pointer.
  e->strong = token;
  e->name = name;
  e->object = object;
  e->action = std::move(block);
  std::lock_guard<std::mutex> g(mu_);
  entries_.push_back(std::move(e));
  return token;
}

void NSNotificationCenter::removeWhere(const std::function<bool(const Entry&)>& match) {
  // Declared before the lock guard and so destroyed after it: an action's captures may run
  // destructors that call back into the center, which would deadlock under the lock.
  std::vector<std::shared_ptr<Entry>> dropped;  // released outside the lock
  std::lock_guard<std::mutex> g(mu_);
  auto keep = std::stable_partition(entries_.begin(), entries_.end(), [&](const std::shared_ptr<Entry>& e) {
    if (!match(*e)) return true;
    e->removed = true;
    return false;
  });
  dropped.assign(std::make_move_iterator(keep), std::make_move_iterator(entries_.end()));
  entries_.erase(keep, entries_.end());
}

void NSNotificationCenter::removeObserver(const void* observer) {
  if (!observer) return;
  removeWhere([observer](const Entry& e) { return e.key == observer; });
}

void NSNotificationCenter::removeObserver(const void* observer, const std::string& name,
                                          const NotificationObject& object) {
  if (!observer) return;
  removeWhere([&](const Entry& e) {
    if (e.key != observer) return false;
    if (!name.empty() && e.name != name) return false;
    // A nil object removes the observer's registrations whatever their object; otherwise the
    // filter must be equal, which is stricter than matches().
    if (object.isNil()) return true;
    return e.object.ref() == object.ref() && e.object.value() == object.value();
  });
}

void NSNotificationCenter::postNotificationName(const std::string& name, const NotificationObject& object,
                                                const Json::Value& userInfo) {
  postNotification(NSNotification{name, object, userInfo});
}

void NSNotificationCenter::postNotification(const NSNotification& n) {
  std::vector<std::shared_ptr<Entry>> targets;
  bool sawReleased = false;
  {
    std::lock_guard<std::mutex> g(mu_);
    for (auto& e : entries_) {
      if (e->observer.expired()) {
        sawReleased = true;
        continue;
      }
      if ((e->name.empty() || e->name == n.name) && e->object.matches(n.object)) targets.push_back(e);
    }
  }
  for (auto& e : targets) {
    // The observer is kept alive for the length of its call; one released or removed by an earlier
    // observer of this same notification is skipped.
    auto alive = e->observer.lock();
    if (!alive) continue;
    {
      std::lock_guard<std::mutex> g(mu_);
      if (e->removed) continue;
    }
    e->action(n);
  }
  // Pruned after the calls and in one go, since removeWhere takes the lock itself.
  if (sawReleased) removeWhere([](const Entry& e) { return e.observer.expired(); });
}

void NSNotificationCenter::removeAllObservers() {
  removeWhere([](const Entry&) { return true; });
}

size_t NSNotificationCenter::observerCount() {
  std::lock_guard<std::mutex> g(mu_);
  return std::count_if(entries_.begin(), entries_.end(),
                       [](const std::shared_ptr<Entry>& e) { return !e->observer.expired(); });
}
