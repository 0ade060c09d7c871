// NSNotificationCenter: named notifications between parts of the application. A notification carries an
// object (nothing, a JSON-like value such as a dictionary or a text, or an object by identity) and a
// user-info dictionary. Observers are blocks or targets; a target is held weakly, so a released observer
// is never called and its registrations go away with it. Delivery is synchronous, on the posting thread,
// in the order the observers were added.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The `object` of a notification: nil, a value (dictionary, array, text, number) or an object by identity.
class NotificationObject {
 public:
  NotificationObject() = default;
  NotificationObject(std::nullptr_t) {}
  NotificationObject(const Json::Value& value) : value_(value) {}
  NotificationObject(const char* text) : value_(text) {}
  NotificationObject(const std::string& text) : value_(text) {}
  template <class T>
  NotificationObject(const std::shared_ptr<T>& object) : ref_(object) {}

  bool isNil() const { return !ref_ && value_.isNull(); }
  // The value form (null when the object is nil or an object by identity).
  const Json::Value& value() const { return value_; }
  // The object by identity (null when the object is nil or a value).
  const std::shared_ptr<void>& ref() const { return ref_; }
  // The object by identity as the type the poster used.
  template <class T>
  std::shared_ptr<T> as() const {
    return std::static_pointer_cast<T>(ref_);
  }
  // How an observer's object filter matches: nil matches everything; an object by identity matches the
  // same object; a value matches an equal value.
  bool matches(const NotificationObject& posted) const;

 private:
  Json::Value value_;
  std::shared_ptr<void> ref_;
};

class NSNotification {
 public:
  std::string name;
  NotificationObject object;
  Json::Value userInfo;
};

// What addObserverForName returns: hand it to removeObserver to stop the block.
class NSNotificationObserver {
 public:
  virtual ~NSNotificationObserver() = default;
};

class NSNotificationCenter {
 public:
  using Block = std::function<void(const NSNotification&)>;

  static NSNotificationCenter& defaultCenter();

  NSNotificationCenter() = default;
  NSNotificationCenter(const NSNotificationCenter&) = delete;
  NSNotificationCenter& operator=(const NSNotificationCenter&) = delete;

  // addObserver:selector:name:object: — `action` runs for each matching notification while `observer`
  // lives; the centre holds `observer` weakly. An empty name observes every notification (filtered by
  // `object` only).
  void addObserver(const std::weak_ptr<void>& observer, Block action, const std::string& name,
                   const NotificationObject& object = NotificationObject());
  // The same with a member function as the selector (with or without the notification as argument).
  template <class T>
  void addObserver(const std::shared_ptr<T>& observer, void (T::*selector)(const NSNotification&),
                   const std::string& name, const NotificationObject& object = NotificationObject()) {
    std::weak_ptr<T> weak = observer;
    addObserver(
        std::weak_ptr<void>(observer),
        [weak, selector](const NSNotification& n) {
          if (auto o = weak.lock()) ((*o).*selector)(n);
        },
        name, object);
  }
  template <class T>
  void addObserver(const std::shared_ptr<T>& observer, void (T::*selector)(), const std::string& name,
                   const NotificationObject& object = NotificationObject()) {
    std::weak_ptr<T> weak = observer;
    addObserver(
        std::weak_ptr<void>(observer),
        [weak, selector](const NSNotification&) {
          if (auto o = weak.lock()) ((*o).*selector)();
        },
        name, object);
  }

  // addObserverForName:object:queue:usingBlock: (with no queue: the block runs on the posting thread).
  // The centre keeps the block until removeObserver is called with the returned observer.
  std::shared_ptr<NSNotificationObserver> addObserverForName(const std::string& name, const NotificationObject& object,
                                                             Block block);

  // removeObserver: — every registration of `observer` (a target or a block's observer).
  void removeObserver(const void* observer);
  template <class T>
  void removeObserver(const std::shared_ptr<T>& observer) {
    removeObserver(static_cast<const void*>(observer.get()));
  }
  // removeObserver:name:object: — the registrations of `observer` for that name (empty: any) whose object
  // filter equals `object` (nil: any).
  void removeObserver(const void* observer, const std::string& name,
                      const NotificationObject& object = NotificationObject());

  // postNotificationName:object:userInfo:
  void postNotificationName(const std::string& name, const NotificationObject& object = NotificationObject(),
                            const Json::Value& userInfo = Json::Value());
  void postNotification(const NSNotification& notification);

  // Drops every registration (a fresh centre for the next test).
  void removeAllObservers();
  // Registrations whose observer still lives.
  size_t observerCount();

 private:
  struct Entry {
    const void* key = nullptr;     // identity of the observer, for removal
    std::weak_ptr<void> observer;  // targets: held weakly
    std::shared_ptr<void> strong;  // blocks: the centre owns the observer object
    std::string name;
    NotificationObject object;
    Block action;
    bool removed = false;  // guarded by mu_
  };

  void removeWhere(const std::function<bool(const Entry&)>& match);

  std::mutex mu_;
  std::vector<std::shared_ptr<Entry>> entries_;
};
