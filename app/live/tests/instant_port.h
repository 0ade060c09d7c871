// A device port for the benches that open the live page: every connect is reported connected, then a first frame,
// to the live page from the connecting thread, so a figure is what the page itself adds.
#pragma once

#include <memory>
#include <utility>

#include "app/live/tests/live_rig.h"

namespace livetest {

class InstantPort : public RecordingPort {
 public:
  explicit InstantPort(std::shared_ptr<RecordingFacade> f) : RecordingPort(f), facade_(std::move(f)) {}
  bool deviceConnectVideobyDeviceInfoDevType(const QLKConnectArgs& a) override {
    RecordingPort::deviceConnectVideobyDeviceInfoDevType(a);
    if (auto d = facade_->nwh.lock()) {
      d->ConnectMessageCallBackMath("(P2P)", a.nLocalChannel, 1);
      d->OutVideoFrameDataCallBack(a.nLocalChannel);
    }
    return true;
  }

 private:
  std::shared_ptr<RecordingFacade> facade_;
};

}  // namespace livetest
