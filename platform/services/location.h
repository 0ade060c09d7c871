// One-shot location, reverse geocoding and the location permission. Linux has no positioning here, so the
// position, the place marks and the permission are settings (a host or test sets them); answers reach the
// delegate or block on the main thread, as on the phone.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

enum CLAuthorizationStatus {
  kCLAuthorizationStatusNotDetermined = 0,
  kCLAuthorizationStatusRestricted = 1,
  kCLAuthorizationStatusDenied = 2,
  kCLAuthorizationStatusAuthorizedAlways = 3,
  kCLAuthorizationStatusAuthorizedWhenInUse = 4,
};

struct CLLocation {
  double latitude = 0, longitude = 0;
};

struct CLPlacemark {
  std::string administrativeArea;
  std::string locality;
};

class CLLocationManager;

class CLLocationManagerDelegate {
 public:
  virtual ~CLLocationManagerDelegate() = default;
  virtual void locationManagerDidUpdateToLocation(CLLocationManager& manager, const CLLocation& location,
                                                  const CLLocation& from) {
    (void)manager, (void)location, (void)from;
  }
  virtual void locationManagerDidFailWithError(CLLocationManager& manager, const std::string& error) {
    (void)manager, (void)error;
  }
};

class CLLocationManager : public std::enable_shared_from_this<CLLocationManager> {
 public:
  static bool locationServicesEnabled();
  static CLAuthorizationStatus authorizationStatus();

  std::weak_ptr<CLLocationManagerDelegate> delegate;
  double desiredAccuracy = 0;
  double distanceFilter = 0;

  // A request while the permission is undetermined grants it when the setting allows, else denies it.
  void requestAlwaysAuthorization();
  void requestWhenInUseAuthorization();
  // Reports the set position once (or fails: services off, permission refused, no position set), on the
  // main thread; stopUpdatingLocation before that cancels the report.
  void startUpdatingLocation();
  void stopUpdatingLocation();
  bool updating() const { return updating_; }

 private:
  bool updating_ = false;
  unsigned generation_ = 0;
};

class CLGeocoder {
 public:
  using Completion = std::function<void(const std::vector<CLPlacemark>& placemarks, const std::string& error)>;
  // Answers the set place marks on the main thread; no place marks set gives an error.
  void reverseGeocodeLocation(const CLLocation& location, Completion completion);
};

namespace tv::services {
// The settings behind location. Defaults: services on, permission undetermined and granted on request,
// no position, no place marks.
struct LocationSettings {
  bool servicesEnabled = true;
  CLAuthorizationStatus status = kCLAuthorizationStatusNotDetermined;
  bool grantOnRequest = true;
  bool hasPosition = false;
  CLLocation position;
  std::vector<CLPlacemark> placemarks;
};
LocationSettings locationSettings();
void setLocationSettings(const LocationSettings& settings);
}  // namespace tv::services
