// The cat-eye ring screen's sound wave: QLKChatAudioView's wave with thirteen thinner bars.
#pragma once

#include "app/video/QLKChatAudioView.h"

class QLKAudioView : public QLKChatAudioView {
 public:
  static std::shared_ptr<QLKAudioView> initWithFrame(CGRect frame);

 private:
  explicit QLKAudioView(CGRect frame);
};
