// For a delegate that must tell the hides of its alerts apart: those it asks for itself (a button's answer, a
// new prompt in place of an old one) and those another part asks for (the hide notification every open alert
// obeys, posted as a ring's call screen comes or the account is logged in elsewhere). Its own go through
// hide(); in the delegate's dissMiss, own() says which it was. Main thread only.
#pragma once

#include "app/uikit/QLAlertView.h"

class QLAlertOwnHide {
 public:
  void hide(QLAlertView& alert) {
    own_ = true;
    alert.hide();
    own_ = false;
  }
  bool own() const { return own_; }

 private:
  bool own_ = false;
};
