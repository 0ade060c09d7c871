// A row of the user information page: its text ("label" or "label:value") and what the cell draws (a digit:
// 0 value only, 1 value and arrow, 2 arrow only, 3 arrow and head photo).
#pragma once

#include <string>

#include "app/shell/HVBaseModel.h"

class UserOperationModel : public HVBaseModel {
 public:
  std::string itemName;
  std::string iconName;
  std::string type;
  std::string descStr;
};
