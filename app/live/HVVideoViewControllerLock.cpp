// The live page's door-lock opening: the lock bound to the selected cat-eye is looked up in its gateway's
// device list (a stand-alone gateway answers over the account session) or the older gateway logs in, and the
// gateway pages' lock operators open it. One request per tap; a reply that comes after its time-out, or that
// no request waits for, opens nothing.
#include <cstdio>
#include <mutex>

#include "app/devices/HVLiveLockPort.h"
#include "app/live/HVLiveFacade.h"
#include "app/live/HVVideoViewController.h"
#include "app/live/LivePageSupport.h"
#include "app/live/LiveTileRecord.h"
#include "app/uikit/Base64Helper.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/run_loop.h"

using live::textOf;

namespace {

// ---- the few protobuf fields of the network manager's device list ----

void putVarint(std::vector<uint8_t>& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(uint8_t(v | 0x80));
    v >>= 7;
  }
  out.push_back(uint8_t(v));
}

bool readVarint(const uint8_t*& p, const uint8_t* end, uint64_t& v) {
  v = 0;
  for (int shift = 0; p < end && shift < 64; shift += 7) {
    const uint8_t b = *p++;
    v |= uint64_t(b & 0x7f) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}

// Walks the fields of one message; `field` gets (number, wire type, varint or fixed value, bytes of a
// length-delimited field). False when the message is cut or malformed.
bool eachField(const uint8_t* p, const uint8_t* end,
               const std::function<void(uint32_t, int, uint64_t, const uint8_t*, size_t)>& field) {
  while (p < end) {
    uint64_t key = 0;
    if (!readVarint(p, end, key)) return false;
    const uint32_t number = uint32_t(key >> 3);
    const int wire = int(key & 7);
    uint64_t value = 0;
    switch (wire) {
      case 0:
        if (!readVarint(p, end, value)) return false;
        field(number, wire, value, nullptr, 0);
        break;
      case 1:
        if (end - p < 8) return false;
        for (int i = 0; i < 8; ++i) value |= uint64_t(p[i]) << (8 * i);
        p += 8;
        field(number, wire, value, nullptr, 0);
        break;
      case 2: {
        if (!readVarint(p, end, value) || value > uint64_t(end - p)) return false;
        field(number, wire, 0, p, size_t(value));
        p += value;
        break;
      }
      case 5:
        if (end - p < 4) return false;
        for (int i = 0; i < 4; ++i) value |= uint64_t(p[i]) << (8 * i);
        p += 4;
        field(number, wire, value, nullptr, 0);
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

std::vector<uint8_t> HVVideoViewController::dataByOneInt(long value) { return {uint8_t(value & 0xff)}; }

std::vector<uint8_t> HVVideoViewController::dataBySecondInt(long value) {
  return {uint8_t(value & 0xff), uint8_t((value >> 8) & 0xff)};
}

std::string HVVideoViewController::deviceListRequestFrame(const std::string& gatewayNumber) {
  std::vector<uint8_t> message;
  putVarint(message, (1 << 3) | 0);  // cmdId
  putVarint(message, 28);
  // Sized once for the whole frame, which then grows without a reallocation.
  std::vector<uint8_t> frame;
  frame.reserve(1 + gatewayNumber.size() + 4 + message.size());
  const auto count = dataByOneInt(long(gatewayNumber.size()));
  frame.insert(frame.end(), count.begin(), count.end());
  frame.insert(frame.end(), gatewayNumber.begin(), gatewayNumber.end());
  const auto length = dataBySecondInt(long(message.size()));
  frame.insert(frame.end(), length.begin(), length.end());
  frame.push_back(18);  // network manager
  frame.push_back(28);  // extended device list
  frame.insert(frame.end(), message.begin(), message.end());
  return Base64Helper::base64EncodedStringFrom(frame);
}

std::vector<HVVideoViewController::GatewayDevice> HVVideoViewController::parseDeviceList(const uint8_t* data,
                                                                                         size_t size) {
  std::vector<GatewayDevice> list;
  const bool whole = eachField(data, data + size, [&](uint32_t number, int wire, uint64_t, const uint8_t* p, size_t n) {
    if (number != 3 || wire != 2) return;  // deviceList
    GatewayDevice device;
    eachField(p, p + n, [&](uint32_t f, int w, uint64_t v, const uint8_t* q, size_t m) {
      if (f == 2 && w == 1) {
        device.ieeeAddress = v;
      } else if (f == 5 && w == 2 && !device.hasEndpoint) {
        eachField(q, q + m, [&](uint32_t g, int x, uint64_t e, const uint8_t*, size_t) {
          if (g != 1 || x != 0 || device.hasEndpoint) return;
          device.endpointId = uint32_t(e);
          device.hasEndpoint = true;
        });
      }
    });
    list.push_back(device);
  });
  if (!whole) list.clear();  // a message that does not parse is an empty list
  return list;
}

void HVVideoViewController::openLockClick() {
  auto tile = currentTile();
  if (!tile) return;
  if (live::integerOf(Json::Value(permission)) == 1) return live::toast("share_noPermission_now");
  if (tile->videoStatus != 3 || !showVideo) return live::toast("Operation_video_alert");
  // One request at a time: a tap while one waits asks nothing more.
  if (openLockClickState) return;
  openLockClickState = true;
  ProgressHUD::show("");
  live::orientationNotificationsOff();
  const Json::Value& bind = tile->bindDeviceDict;
  lockModel = std::make_shared<DeviceInfoModel>();
  lockModel->deviceGuid = textOf(live::member(bind, "deviceGuid"));
  lockModel->setDeviceUsername(textOf(live::member(bind, "deviceUsername")));
  lockModel->setDevicePassword(textOf(live::member(bind, "devicePassword")));
  const std::string gateway = lockModel->deviceUsername();
  if (live::upperFirst(gateway) == 'R') {
    auto facade = HVLiveFacade::shared();
    facade->setAccountGatewayDelegates(weakSelf(), weakSelf());
    facade->BizAccSendPush(5, deviceListRequestFrame(gateway));
    const uint64_t request = ++lockRequest;
    auto weak = weakSelf();
    tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this, "dismissProgress");
    tv::RunLoop::main().performSelector(
        std::static_pointer_cast<void>(self()), "dismissProgress",
        [weak, request] {
          auto s = weak.lock();
          if (!s || s->lockRequest != request) return;
          s->lockDone();  // no answer within 30 s: this request is over
        },
        30);
    return;
  }
  auto weak = weakSelf();
  auto model = lockModel;
  HVLiveLockPort::current()->loginGateWay(model, [weak, model](int result) {
    live::onMain([weak, model, result] {
      if (auto s = weak.lock()) s->loginGateWay(result);
    });
  });
}

void HVVideoViewController::loginGateWay(int result) {
  if (result != 1 || !openLockClickState || !lockModel) return;
  ProgressHUD::dismiss();
  auto model = lockModel;
  lockDone(true);
  HVLiveLockPort::current()->remoteOpenLockProgress(model);
}

void HVVideoViewController::lockDone(bool handedToOperator) {
  openLockClickState = false;
  ++lockRequest;  // an answer that comes later belongs to no request
  ProgressHUD::dismiss();
  // Handed over, the page stays unturned under the operator's tip and PIN prompt (drawn for the page as it
  // lies): the prompt's buttons let the device's turns come again.
  if (!handedToOperator) live::orientationNotificationsOn();
  lockHandedOver = lockHandedOver || handedToOperator;
  HVLiveFacade::shared()->setAccountGatewayDelegates({}, {});
}

void HVVideoViewController::getDeviceListPushCallBack(int, const std::vector<uint8_t>& data) {
  if (data.size() <= 3) return;
  const uint64_t request = lockRequest;
  auto weak = weakSelf();
  live::onMain([weak, data, request] {
    auto s = weak.lock();
    if (!s) return;
    // Two bytes and one more the page does not read, the command id, then the message.
    if (data[3] != 29) return;  // not the device list; the request still waits
    // Only the request that is still waiting takes the list.
    if (!s->openLockClickState || s->lockRequest != request) return;
    tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(s.get(), "dismissProgress");
    ProgressHUD::dismiss();
    const auto list = parseDeviceList(data.data() + 4, data.size() - 4);
    s->managerDeviceResource(list);
  });
}

void HVVideoViewController::managerDeviceResource(const std::vector<GatewayDevice>& list) {
  auto model = lockModel;
  if (!model) return lockDone();
  std::string wanted = model->deviceGuid;
  for (auto& c : wanted) c = char(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& d : list) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(d.ieeeAddress));
    if (wanted != hex) continue;
    model->IEEE_t = d.ieeeAddress;
    if (d.hasEndpoint) model->endpointId = d.endpointId;
    auto gateway = std::make_shared<DeviceInfoModel>();
    gateway->deviceGuid = model->deviceUsername();
    lockDone(true);
    HVLiveLockPort::current()->remoteOneSelfOpenLockProgress(model, gateway);
    return;
  }
  lockDone();  // the lock is not in the gateway's list
}

void HVVideoViewController::onPushRespCallBackStatus(int status) {
  if (status == 0) return;
  auto weak = weakSelf();
  live::onMain([weak] {
    auto s = weak.lock();
    if (!s || !s->openLockClickState) return;
    auto nav = s->navigationController();
    if (!nav || nav->topViewController() != s) return;
    tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(s.get(), "dismissProgress");
    s->lockDone();
    live::toast("gateLinkOutTime");
  });
}
