// A camera of the device connect library on loopback, whichever engine reaches it: a type-1 camera on the old
// engine (behind its play server), an IP camera on the new engine (its own relay, the type answered by the new
// engine's look-up) or a cat-eye viewer (type 2) on the old engine's cat-eye link. The look-up servers of both
// engines share one host; the library is pointed at them. What the camera sends and what the phone's talk left
// at it are the same calls for every kind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "QLKPlayerSDK/HVPlayer.h"
#include "connectlib/hv_settings.h"
#include "testkit/connectlib/new_peers.h"
#include "testkit/connectlib/peers.h"
#include "testkit/connectlib/rig.h"
#include "tests/e2e/tests/world.h"

namespace e2e {

enum class ConnectKind { OldCamera, NewCamera, CatEye };

class ConnectCamera {
 public:
  // `last` (a digit) ends the number: another one makes a number the library has not looked up yet in this
  // process.
  explicit ConnectCamera(ConnectKind kind, char last = 0)
      : kind_(kind),
        number_(std::string(kind == ConnectKind::NewCamera ? "HVIPC700"
                            : kind == ConnectKind::CatEye  ? "C100700"
                                                           : "HV700") +
                (last                             ? last
                 : kind == ConnectKind::NewCamera ? '2'
                 : kind == ConnectKind::CatEye    ? '3'
                                                  : '1')),
        oldLookup_("127.0.0.21"),
        newLookup_("127.0.0.21"),
        oldDev_("127.0.0.22"),
        newDev_("127.0.0.1"),
        catEye_("127.0.0.23") {
    oldDev_.password = "pw";
    newLookup_.setType(number_, kind == ConnectKind::NewCamera ? 3 : kind == ConnectKind::CatEye ? 2 : 1);
    oldLookup_.texts[number_] = kind == ConnectKind::CatEye ? rig::catEyeAddr(catEye_.ip(), catEye_.port())
                                                            : rig::playAddr(oldDev_.ip(), uint16_t(oldDev_.port()));
    newLookup_.setRelay(number_, "127.0.0.1:" + std::to_string(newDev_.port() - 2));
    hv_settings hs = hv_get_settings();
    hs.lookupHost = "127.0.0.21";
    hs.lookupPort = uint16_t(oldLookup_.port());
    hs.newLookupPort = uint16_t(newLookup_.port());
    hv_set_settings(hs);
  }

  const std::string& number() const { return number_; }
  ConnectKind kind() const { return kind_; }

  // Gives the number to the library, which looks its type up before it can be played (and logs in to the old
  // engine's camera): "" once that is done, else what did not come.
  std::string announce() {
    std::vector<char> numbers = rig::slots({number_});
    if (HVPlayer_CallStaticFun(102, numbers.data(), 1) != 0) return "the library refused the number";
    if (!pumpUntil([&] { return newLookup_.count('e') >= 1; })) return "no type look-up";
    if (kind_ == ConnectKind::OldCamera && !pumpUntil([&] { return oldDev_.count(111) >= 1; }))
      return "the play server saw no login";
    heard_ = heard();
    return "";
  }
  // Whether a player has reached the camera since the announce (it sent the camera anything, or logged in to
  // the cat-eye's media server): the moment a live camera starts streaming to it.
  bool reached() { return heard() > heard_; }

  // The stream: its header, then key and other pictures and A-law sound, each with its stamp in ms.
  bool sendHeader(const std::vector<uint8_t>& h) {
    using tk::hv::Out;
    switch (kind_) {
      case ConnectKind::NewCamera:
        return newDev_.sendMsg('S', tk::hv::NewDevice::frame(0, 0, h), playLink());
      case ConnectKind::CatEye:
        // Cat-eye data frames: the data type, the stamp, the payload.
        return catEye_.sendFrame(0, Out().u8(3).u64(0).raw(h).b);
      default:
        return oldDev_.sendMsg(67, Out().u64(0).raw(h).b);
    }
  }
  bool sendVideo(bool key, uint64_t ts, const std::vector<uint8_t>& f) {
    using tk::hv::Out;
    switch (kind_) {
      case ConnectKind::NewCamera:
        return newDev_.sendMsg(key ? 'T' : 'U', tk::hv::NewDevice::frame(0, ts, f), playLink());
      case ConnectKind::CatEye:
        return catEye_.sendFrame(0, Out().u8(key ? 1 : 2).u64(ts).raw(f).b);
      default: {
        Out o;
        if (key) o.u32(0);
        return oldDev_.sendMsg(key ? 68 : 69, o.u64(ts).raw(f).b);
      }
    }
  }
  bool sendAudio(uint64_t ts, const std::vector<uint8_t>& a) {
    using tk::hv::Out;
    switch (kind_) {
      case ConnectKind::NewCamera:
        return newDev_.sendMsg('V', tk::hv::NewDevice::frame(0, ts, a), playLink());
      case ConnectKind::CatEye:
        return catEye_.sendFrame(0, Out().u8(4).u64(ts).raw(a).b);
      default:
        return oldDev_.sendMsg(70, Out().u64(ts).raw(a).b);
    }
  }

  // Talk messages the camera has had from the phone.
  size_t talkCount() {
    switch (kind_) {
      case ConnectKind::NewCamera:
        return newDev_.count('V');
      case ConnectKind::CatEye:
        return talkBlocks().size();
      default:
        return oldDev_.count(70);
    }
  }
  // The phone's talk audio that reached the camera: one A-law block of 320 bytes per message, in order.
  std::vector<std::vector<uint8_t>> talkBlocks() {
    std::vector<std::vector<uint8_t>> blocks;
    switch (kind_) {
      case ConnectKind::NewCamera: {
        const size_t head = tk::hv::NewDevice::frame(0, 0, {}).size();
        for (const auto& g : newDev_.received())
          if (g.m.type == 'V' && g.m.body.size() == head + 320)
            blocks.emplace_back(g.m.body.begin() + long(head), g.m.body.end());
        break;
      }
      case ConnectKind::CatEye:
        // Talk comes back as data frames of type 4 holding the A-law block alone.
        for (const auto& f : catEye_.received())
          if (f.kind == 0xFFFFFFFF && f.body.size() == 321 && f.body[0] == 4)
            blocks.emplace_back(f.body.begin() + 1, f.body.end());
        break;
      default:
        for (const auto& g : oldDev_.received())
          if (g.m.type == 70 && g.m.body.size() == 328) blocks.emplace_back(g.m.body.begin() + 8, g.m.body.end());
        break;
    }
    return blocks;
  }

 private:
  // The new engine's stream goes on the link that asked to play (the first link until one has).
  int playLink() {
    const int conn = newDev_.lastConn('u');
    return conn >= 0 ? conn : 0;
  }
  size_t heard() {
    switch (kind_) {
      case ConnectKind::NewCamera:
        return newDev_.count('u');  // asked to play: the login link alone carries no stream
      case ConnectKind::CatEye:
        return catEye_.received().size() + catEye_.logins();
      default:
        return oldDev_.received().size();
    }
  }

  ConnectKind kind_;
  std::string number_;
  tk::hv::LookupServer oldLookup_;
  tk::hv::NewLookupServer newLookup_;
  tk::hv::PlayDevice oldDev_;
  tk::hv::NewDevice newDev_;
  tk::hv::CatEyeServer catEye_;
  size_t heard_ = 0;
};

}  // namespace e2e
