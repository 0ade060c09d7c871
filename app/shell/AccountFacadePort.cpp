// The shell's account port over the real account facade.
#include "BizAccSDK/Account.h"
#include "app/shell/ShellPorts.h"

namespace {
Account& acc() { return Account::sharedAccountHelper(); }
}  // namespace

void AccountFacadePort::setAccInitdelegate(std::shared_ptr<QLKAccountInitDelegate> d) { acc().setAccInitdelegate(d); }
void AccountFacadePort::setAccLoginDelegate(std::shared_ptr<QLKAccountloginDelegate> d) {
  acc().setAccLoginDelegate(d);
}
void AccountFacadePort::setDelegate(std::shared_ptr<QLKAccountDelegate> d) { acc().setDelegate(d); }
void AccountFacadePort::setPushDelegate(std::shared_ptr<QLKPushDelegate> d) { acc().setPushDelegate(d); }
void AccountFacadePort::setQLKAccountSaveDelegate(std::shared_ptr<QLKAccountSaveDelegate> d) {
  acc().setQLKAccountSaveDelegate(d);
}
void AccountFacadePort::downLoadDNSConfig() { acc().downLoadDNSConfig(); }
void AccountFacadePort::BizAccInitWithappid(int appid) { acc().BizAccInitWithappid(appid); }
int AccountFacadePort::BizAccOnline(const std::string& user, const std::string& password, const std::string& token) {
  return acc().BizAccOnline(user, password, token);
}
int AccountFacadePort::BizAccExit() { return acc().BizAccExit(); }
int AccountFacadePort::BizAccTerm() { return acc().BizAccTerm(); }
int AccountFacadePort::TriggerReconnect() { return acc().TriggerReconnect(); }
int AccountFacadePort::loginStatus() const { return acc().loginStatus(); }
void AccountFacadePort::setLoginStatus(int s) { acc().setLoginStatus(s); }
