#include "BizAccSDK/HVXMLHelp.h"

#include <algorithm>
#include <memory>

#include "BizAccSDK/Account.h"
#include "BizAccSDK/BizAccAddress.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/xml_parser.h"

struct HVXMLHelpDelegate : NSXMLParserDelegate {
  HVXMLHelp& owner;
  explicit HVXMLHelpDelegate(HVXMLHelp& o) : owner(o) {}

  void parserDidStartElement(NSXMLParser&, const std::string& name, const std::string&, const std::string&,
                             const std::map<std::string, std::string>& attributes) override {
    auto& d = NSUserDefaults::standardUserDefaults();
    if (name == "domain") {
      auto it = attributes.find("name");
      // A domain without a name keeps its place in the pairing with an empty name, which is never written.
      owner.dnsArr.push_back(it == attributes.end() ? std::string() : it->second);
      auto value = owner.pending_.find(owner.dnsArr.size() - 1);
      if (value != owner.pending_.end()) store(owner.dnsArr.back(), value->second);
    } else if (name == "ip" || name == "url") {
      d.setObject(name, "dns");
      d.synchronize();
    }
  }

  void parserFoundCharacters(NSXMLParser&, const std::string& text) override {
    auto& d = NSUserDefaults::standardUserDefaults();
    std::string mark = d.stringForKey("dns");
    if (mark != "ip" && mark != "url") return;
    if (!text.empty()) {
      if (owner.valueIndex_ < owner.dnsArr.size())
        store(owner.dnsArr[owner.valueIndex_], text);
      else  // its name comes later in the document
        owner.pending_[owner.valueIndex_] = text;
    }
    d.removeObjectForKey("dns");
    owner.valueIndex_++;
  }

  static void store(const std::string& key, const std::string& value) {
    const auto& names = HVXMLHelp::serviceNames();
    const auto& pages = HVXMLHelp::pageNames();
    const bool service = std::find(names.begin(), names.end(), key) != names.end();
    const bool page = std::find(pages.begin(), pages.end(), key) != pages.end();
    if (service ? !BizAccIsHostAddress(value, true) : (!page || !HVXMLHelp::isWebAddress(value))) return;
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setObject(value, key);
    d.synchronize();
  }

  void parserDidEndDocument(NSXMLParser&) override { ended = true; }
  bool ended = false;
};

HVXMLHelp& HVXMLHelp::sharedInstance() {
  static HVXMLHelp instance;
  return instance;
}

const std::vector<std::string>& HVXMLHelp::serviceNames() {
  static const std::vector<std::string> names = {"deviceService", "accountService", "alarmService",
                                                 "otherService",  "ThirdService",   "csPlay"};
  return names;
}

const std::vector<std::string>& HVXMLHelp::pageNames() {
  static const std::vector<std::string> names = {"help", "quenlar", "mall"};
  return names;
}

bool HVXMLHelp::isWebAddress(const std::string& text) {
  size_t rest;
  if (text.rfind("http://", 0) == 0)
    rest = 7;
  else if (text.rfind("https://", 0) == 0)
    rest = 8;
  else
    return false;
  for (unsigned char c : text)
    if (c <= ' ' || c == 0x7F) return false;
  const size_t end = text.find_first_of("/?#", rest);
  return BizAccIsHostAddress(text.substr(rest, end == std::string::npos ? std::string::npos : end - rest), true);
}

void HVXMLHelp::GetXMLData() { parseFile(Account::sharedAccountHelper().getDNSPath()); }

bool HVXMLHelp::parseFile(const std::string& path) {
  bool ended = false;
  {
    std::lock_guard<std::mutex> g(mu_);
    dnsArr.clear();
    pending_.clear();
    valueIndex_ = 0;
    auto parser = NSXMLParser::parserWithContentsOfFile(path);
    if (!parser) return false;
    auto delegate = std::make_shared<HVXMLHelpDelegate>(*this);
    parser->delegate = delegate;
    parser->shouldProcessNamespaces = true;
    parser->parse();
    ended = delegate->ended;
  }
  // Observers run outside the parse's lock.
  if (ended) NSNotificationCenter::defaultCenter().postNotificationName("getUrl");
  return ended;
}
