// The row model of the gateway, lock and sensor lists (the older gateway family's pages share it): a title (a
// translation key or a text), a detail shown at the right, an icon, the row style of GateWaySettingTableViewCell,
// a switch state and a description.
#pragma once

#include <memory>
#include <string>

#include "app/shell/HVBaseModel.h"

class HVSelectAddTypeModel : public HVBaseModel {
 public:
  std::string titleName;
  std::string detailName;
  std::string iconName;  // empty: no icon
  unsigned long type = 0;
  bool switchOpen = false;
  bool isSwitchOpen() const { return switchOpen; }
  std::string descStr;

  static std::shared_ptr<HVSelectAddTypeModel> make(const std::string& title, const std::string& detail,
                                                    unsigned long type) {
    auto m = std::make_shared<HVSelectAddTypeModel>();
    m->titleName = title;
    m->detailName = detail;
    m->type = type;
    return m;
  }
};

using HVSelectAddTypeModelPtr = std::shared_ptr<HVSelectAddTypeModel>;
