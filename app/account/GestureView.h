// The gesture lock's pad: nine dots (PasswordButton) and a transparent layer over them (GestureView) that turns
// one finger stroke into a pattern of dot numbers ("048" for the diagonal), hands it to its owner and colours
// dots and track by the verdict. A rejected pattern keeps the window from taking touches for 2 s.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/view.h"

class PasswordButton : public UIView {
 public:
  explicit PasswordButton(CGRect frame);
  void drawRect(CGRect rect) override;
  bool selected = false;
  bool success = false;
};

// Both answer whether the pattern was accepted.
class caseDelegate {
 public:
  virtual ~caseDelegate() = default;
  virtual bool verification(const std::string& pattern) {
    (void)pattern;
    return true;
  }
  virtual bool resetPassword(const std::string& pattern) {
    (void)pattern;
    return true;
  }
};

class GestureView : public UIView {
 public:
  explicit GestureView(CGRect frame);
  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
  void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
  void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
  void drawRect(CGRect rect) override;
  // Back to the idle look.
  void enterArgin();
  // The pattern of the current stroke so far.
  std::string pattern() const;

  // The dot frames of a pad `width` wide: cell = width / 3, side = cell / 1.5, dot i at column i % 3, row i / 3.
  static CGRect dotFrame(double width, int index);

  struct Point {
    double x = 0, y = 0;
    int num = -1;  // -1: the stroke's start record
  };
  std::vector<std::shared_ptr<PasswordButton>> buttonArray;
  long style = 0;
  std::weak_ptr<caseDelegate> caseDelegate_;
  std::vector<Point> touchesArray;
  std::vector<std::string> touchedArray;
  bool success = true;
  CGPoint lineEndPoint{};

 private:
  int hit(CGPoint p) const;
  void dropStartRecords();
};
