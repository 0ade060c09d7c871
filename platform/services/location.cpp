/*
 * Plays the phone's location calls out of one settings record behind a mutex. The permission
 * requests change a copy and store it back, while positions and place marks are answered through
 * the main queue. A location report reads the settings when its block runs; a geocoder answer uses
 * the place marks set at the time of the call.
 */
#include "platform/services/location.h"

#include <mutex>

#include "platform/foundation/dispatch.h"

namespace tv::services {
namespace {
std::mutex g_mu;
LocationSettings g_settings;  // guarded by g_mu
}  // namespace

LocationSettings locationSettings() {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_settings;
}

void setLocationSettings(const LocationSettings& settings) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_settings = settings;
}
}  // namespace tv::services

using tv::services::locationSettings;

bool CLLocationManager::locationServicesEnabled() { return locationSettings().servicesEnabled; }

CLAuthorizationStatus CLLocationManager::authorizationStatus() { return locationSettings().status; }

void CLLocationManager::requestAlwaysAuthorization() {
  auto s = locationSettings();
  // Either outcome is final: a later request changes nothing, even if grantOnRequest has been
  // altered since.
  if (s.status != kCLAuthorizationStatusNotDetermined) return;
  s.status = s.grantOnRequest ? kCLAuthorizationStatusAuthorizedAlways : kCLAuthorizationStatusDenied;
  tv::services::setLocationSettings(s);
}

void CLLocationManager::requestWhenInUseAuthorization() {
  auto s = locationSettings();
  if (s.status != kCLAuthorizationStatusNotDetermined) return;
  s.status = s.grantOnRequest ? kCLAuthorizationStatusAuthorizedWhenInUse : kCLAuthorizationStatusDenied;
  tv::services::setLocationSettings(s);
}

void CLLocationManager::startUpdatingLocation() {
  // updating_ stays true after the report, so a further one needs stopUpdatingLocation first.
  if (updating_) return;
  updating_ = true;
  // Start, stop and start again queue two blocks, with generations 1 and 3. updating_ is true for
  // both by then, so the number alone keeps the first from reporting too.
  unsigned gen = ++generation_;
  // The manager must be owned by a shared_ptr, or this is empty and nothing is reported.
  std::weak_ptr<CLLocationManager> weak = weak_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak, gen] {
    auto self = weak.lock();
    if (!self || !self->updating_ || self->generation_ != gen) return;
    auto d = self->delegate.lock();
    if (!d) return;
    auto s = locationSettings();
    bool allowed =
        s.status == kCLAuthorizationStatusAuthorizedAlways || s.status == kCLAuthorizationStatusAuthorizedWhenInUse;
    if (!s.servicesEnabled || !allowed) {
      d->locationManagerDidFailWithError(*self, "location denied");
    } else if (!s.hasPosition) {
      d->locationManagerDidFailWithError(*self, "location unknown");
    } else {
      d->locationManagerDidUpdateToLocation(*self, s.position, s.position);
    }
  });
}

void CLLocationManager::stopUpdatingLocation() {
  updating_ = false;
  ++generation_;
}

void CLGeocoder::reverseGeocodeLocation(const CLLocation& location, Completion completion) {
  (void)location;
  if (!completion) return;
  auto marks = locationSettings().placemarks;
  dispatch_async(dispatch_get_main_queue(), [marks, completion] {
    if (marks.empty())
      completion({}, "no result");
    else
      completion(marks, "");
  });
}
