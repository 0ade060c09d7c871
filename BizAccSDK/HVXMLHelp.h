// Parses the service-address file into the user settings: the n-th `ip` or `url` text of the document
// becomes the value of the n-th `domain` name (also when that name comes later in the document); "getUrl" is posted
// when the document was read to its end. Only the six service names the application reads are written, and only with a
// host or an address (optionally with a port) as value, so the downloaded file cannot set any other setting.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

class HVXMLHelp {
 public:
  static HVXMLHelp& sharedInstance();
  // The names a `domain` may set.
  static const std::vector<std::string>& serviceNames();

  // Parses the file at Account::getDNSPath() on the calling thread.
  void GetXMLData();
  // The same for another file (tests, and the parse behind GetXMLData).
  bool parseFile(const std::string& path);

 private:
  HVXMLHelp() = default;
  std::mutex mu_;  // one parse at a time
  std::vector<std::string> dnsArr;
  size_t valueIndex_ = 0;
  std::map<size_t, std::string> pending_;  // values read before the name they pair with
  friend struct HVXMLHelpDelegate;
};
