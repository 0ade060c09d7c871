// One entry of the device service's sharee list, and the rows of the sharing pages.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/HVBaseModel.h"

class HVShareModel : public HVBaseModel {
 public:
  std::string mail;
  Json::Value permission;  // a number or a text
  std::string phone;
  std::string userid;
  std::string username;

  // The permission written as text ("1" for a sharee).
  std::string permissionText() const;
  // Phone, else e-mail, else account name.
  std::string accountText() const;

  // The sharees of a list reply (entries whose permission is "1", in reply order); false when the reply is no
  // list.
  static bool shareesFrom(const Json::Value& data, std::vector<std::shared_ptr<HVShareModel>>& out);

 protected:
  const HVFieldTable& fields() const override;
};

// Is told how many sharees the shared-users page still lists when it closes.
class HVListDeleteRefreshShareNumNDelegate {
 public:
  virtual ~HVListDeleteRefreshShareNumNDelegate() = default;
  virtual void refreshShareNum(long count) = 0;
};

namespace album {
// A row of the device share page (the add-type row model).
struct HVSelectAddTypeModel {
  std::string titleName, detailName, iconName;
  unsigned long type = 0;
};
}  // namespace album
