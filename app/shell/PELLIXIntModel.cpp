#include "app/shell/PELLIXIntModel.h"

PELLIXIntModel& PELLIXIntModel::sharedInstance() {
  static PELLIXIntModel instance;  // created once, safely from any thread
  return instance;
}
