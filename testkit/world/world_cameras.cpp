/*
 * Supplies the script and device records of the listed cameras and runs the view points kept for
 * the camera kAttic. ViewPoints stores only a number and a region for each point; names and
 * passwords are fetched through the records_ callback when the list is asked for. Requests pass
 * the session and camera checks first, and then list, delete or add under mu_.
 */
#include "testkit/world/world_cameras.h"

#include <cmath>
#include <cstdlib>

#include "platform/foundation/safe_json.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/channel/fake_device.h"
#include "testkit/world/world_query.h"

namespace tk::world {

namespace {

// A region "x-y" with both parts decimal fractions from 0 to 1 ("%f-%f"); false for anything else.
bool regionOf(const std::string& text, double& x, double& y) {
  auto fraction = [](const std::string& part, double& out) {
    const size_t dot = part.find('.');
    const std::string whole = part.substr(0, dot), rest = dot == std::string::npos ? "" : part.substr(dot + 1);
    auto digits = [](const std::string& d) { return d.find_first_not_of("0123456789") == std::string::npos; };
    // Checked by hand before strtod, so signs, exponents and spaces are refused: "0.2" and "1"
    // pass, while ".5" and "1." do not.
    if (whole.empty() || whole.size() > 3 || !digits(whole) ||
        (dot != std::string::npos && (rest.empty() || !digits(rest))))
      return false;
    out = std::strtod(part.c_str(), nullptr);
    return out >= 0 && out <= 1;
  };
  // Splits at the first dash: "0.2-0.75" gives x 0.2 and y 0.75, and a leading minus leaves an
  // empty first part, which is refused. x and y may be written even when the result is false.
  const size_t dash = text.find('-');
  if (dash == std::string::npos) return false;
  return fraction(text.substr(0, dash), x) && fraction(text.substr(dash + 1), y);
}

}  // namespace

DeviceScript listedCameraScript() {
  const int16_t version[4] = {2, 0, 0, 22};
  DeviceScript s;
  s.recheckReplies = {RecheckAnswer(1, version, 0, 0, 25, 1, 0, 20170518)};
  s.checkPassword = false;
  s.answerKeepAlive = true;  // the helper's link to the camera stays up
  return s;
}

Json::Value listedCameraRecord(const ListedCamera& camera) {
  Json::Value r(Json::objectValue);
  r["deviceGuid"] = camera.number;
  r["deviceName"] = camera.name;
  r["deviceUsername"] = kListedUser;
  r["devicePassword"] = kListedPassword;
  r["deviceAddTime"] = camera.addTime;
  r["online"] = "1";
  r["deviceSdcard"] = "0";
  r["permission"] = "0";
  r["groupId"] = "";
  r["constyle"] = "0";
  r["deviceType"] = "ipc";
  r["csSwitch"] = "0";
  r["cloudStorage"] = "0";
  // The other records lack this key altogether; it is not sent as "0".
  if (std::string(camera.number) == kAttic.number) r["isFish"] = "1";
  return r;
}

ViewPoints::ViewPoints(Records records) : records_(std::move(records)) {
  points_.push_back({"13435GARAGEW", "0.2-0.75"});  // low at the left, clear of a new point in the middle
}

void ViewPoints::install(const Route& route) {
  for (const char* path : {"/device/wcList", "/device/wcAdd", "/device/wcDel"})
    route(path, [this, path = std::string(path)](const HttpServer::Request& r) { return answer(path, r); });
}

Json::Value ViewPoints::points() const {
  std::lock_guard<std::mutex> g(mu_);
  Json::Value out(Json::arrayValue);
  for (const auto& p : points_) {
    Json::Value v(Json::objectValue);
    v["deviceGuid"] = p.number;
    v["region"] = p.region;
    out.append(v);
  }
  return out;
}

HttpServer::Response ViewPoints::answer(const std::string& path, const HttpServer::Request& r) {
  const Query q = queryOf(r.query);
  if (!WorldSession::valid(valueOf(q, "sid"))) return webError("403", "not logged in");
  if (upperText(valueOf(q, "wcGuid")) != kAttic.number) return webError("440", "Not a fisheye camera");
  std::lock_guard<std::mutex> g(mu_);
  if (path == "/device/wcList") {
    Json::Value out(Json::arrayValue);
    for (const auto& p : points_) {
      // Called with mu_ held, so the callback must not come back into ViewPoints. A point whose
      // device has no record is left out of the answer but stays stored and still counts towards
      // the six.
      const Json::Value record = records_ ? records_(p.number) : Json::Value();
      if (!record.isObject()) continue;
      Json::Value v(Json::objectValue);
      v["deviceGuid"] = p.number;
      v["deviceUsername"] = safe::objectForKey(record, "deviceUsername");
      v["devicePassword"] = safe::objectForKey(record, "devicePassword");
      v["nickname"] = safe::objectForKey(record, "deviceName");
      v["region"] = p.region;
      out.append(v);
    }
    return webOk(compactJson(out));
  }
  // Put in upper case because stored numbers are compared exactly.
  const std::string number = upperText(valueOf(q, "deviceGuid"));
  if (path == "/device/wcDel") {
    for (auto it = points_.begin(); it != points_.end(); ++it)
      if (it->number == number) {
        points_.erase(it);
        return webOk("{}");
      }
    return webError("441", "No such view point");
  }
  // "/device/wcAdd"
  double x = 0, y = 0;
  if (!regionOf(valueOf(q, "region"), x, y)) return webError("442", "The region is not accepted");
  // The camera cannot be a view point of itself, and without a callback no device can be added.
  if (number == kAttic.number || !records_ || !records_(number).isObject())
    return webError("443", "The device is not on this account");
  if (points_.size() >= 6) return webError("444", "Six view points are the most");
  for (const auto& p : points_) {
    double px = 0, py = 0;
    if (p.number == number) return webError("445", "The device has a view point already");
    // Two points clash only when both distances are under 0.1. Next to "0.2-0.75", a point at
    // "0.25-0.8" is refused, while "0.25-0.9" passes because y differs by 0.15.
    if (regionOf(p.region, px, py) && std::fabs(px - x) < 0.1 && std::fabs(py - y) < 0.1)
      return webError("446", "Another view point is there");
  }
  // The region is kept as the text that was sent, so the list returns it unchanged.
  points_.push_back({number, valueOf(q, "region")});
  return webOk("{}");
}

}  // namespace tk::world
