// A clean UI kit for each test, over the foundation's fixture: the screen pinned to a profile (default
// "iPhone6", 750x1334 at scale 2), system version "14.0", the fonts at their fixed paths, no windows but a
// fresh key window the size of the screen with a white background.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/uikit/window.h"
#include "testkit/foundation/foundation_fixture.h"

namespace tk {

class UIKitScope {
 public:
  explicit UIKitScope(const std::string& profile = "iPhone6");
  ~UIKitScope();
  UIKitScope(const UIKitScope&) = delete;
  UIKitScope& operator=(const UIKitScope&) = delete;

  // Pins another profile and gives a new key window of its size.
  void useProfile(const std::string& profile);
  const std::shared_ptr<UIWindow>& window() const { return window_; }

 private:
  std::shared_ptr<UIWindow> window_;
};

// Fails the test when a page asked for a picture name that neither a file nor the picture table gives (a
// test that asks for missing names on purpose calls allowMissingPictures()).
class MissingPicturesCheck {
 public:
  MissingPicturesCheck();
  ~MissingPicturesCheck();
  MissingPicturesCheck(const MissingPicturesCheck&) = delete;
  MissingPicturesCheck& operator=(const MissingPicturesCheck&) = delete;
  void allow() { allowed_ = true; }

 private:
  bool allowed_ = false;
};

class UIKitTest : public ::testing::Test {
 protected:
  void allowMissingPictures() { pictures_.allow(); }
  FoundationScope& foundation() { return foundation_; }
  UIKitScope& ui() { return ui_; }
  const std::shared_ptr<UIWindow>& window() const { return ui_.window(); }
  size_t runUntilIdle() { return foundation_.runUntilIdle(); }
  void runForMs(int64_t ms) { foundation_.runForMs(ms); }

 private:
  MissingPicturesCheck pictures_;
  FoundationScope foundation_;
  UIKitScope ui_;
};

}  // namespace tk
