// The row model of every settings page: plain fields that the page fills and the row cells draw.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HVNMoreSetting {
 public:
  std::string itemName;       // the row title, already translated
  std::string iconName;       // picture at the left (the value-row cells draw it; the hub cell does not)
  std::string infoName;       // smaller explanatory line under the title; empty draws nothing
  uint64_t type = 0;          // 2 value with arrow, 3 value only, any other value a switch
  bool switchOpen = false;    // spare flag
  std::string operationName;  // the device parameter (or page action) the row controls
  std::vector<std::string> dataArr;
  std::string descStr;
  int32_t cellType = 0;
  int32_t operationIndex = 0;
  bool isOpen = false;
  bool isCat = false;
  std::string detailText;  // the value text at the right

  bool isSwitchOpen() const { return switchOpen; }
  void setSwitchOpen(bool v) { switchOpen = v; }
};

using HVNMoreSettingPtr = std::shared_ptr<HVNMoreSetting>;
