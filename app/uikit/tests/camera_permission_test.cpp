#include <gtest/gtest.h>

#include "app/uikit/QLKSystemUtility.h"
#include "platform/media/capture.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/screen.h"

namespace {

class CameraPermission : public ::testing::Test {
 protected:
  void TearDown() override {
    tv::media::setCameraSource(false);
    tv::media::setCameraAuthorization(PHAuthorizationStatusNotDetermined);
    UIDevice::resetSystemVersion();
  }
};

TEST_F(CameraPermission, UsableUnlessMissingRestrictedOrDenied) {
  const struct {
    const char* version;
    bool present;
    PHAuthorizationStatus status;
    bool available;
  } cases[] = {
      {"14.0", true, PHAuthorizationStatusNotDetermined, true},
      {"14.0", true, PHAuthorizationStatusAuthorized, true},
      {"14.0", true, PHAuthorizationStatusRestricted, false},
      {"14.0", true, PHAuthorizationStatusDenied, false},
      {"14.0", false, PHAuthorizationStatusAuthorized, false},
      {"7.0", false, PHAuthorizationStatusDenied, true},  // old systems never ask
      {"7.1", true, PHAuthorizationStatusDenied, false},
  };
  for (const auto& c : cases) {
    UIDevice::setSystemVersion(c.version);
    tv::media::setCameraSource(c.present);
    tv::media::setCameraAuthorization(c.status);
    EXPECT_EQ(QLKSystemUtility::shareSystemUtilityInstance().isCameraAvailable(), c.available)
        << c.version << " present " << c.present << " status " << c.status;
  }
}

}  // namespace
