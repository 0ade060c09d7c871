// The broadcast length-code sender: the home network in the lengths of zero-filled UDP broadcasts (port 50000),
// a header of three lengths, then data entries in blocks of four, each block followed by its index. Once opened
// it also watches for the configured device: a DNS-SD browse for "_easylink_config._tcp" at each transmit, a TCP
// listener (8000) devices send their configuration to, a UDP socket (65123) for their stop notice and status
// question, and an HTTP exchange with each device found ("/config-write-uap" or "/config-read"). Only the device
// being configured, the one that names this run's identifier ("ID", hexadecimal) in its status or its text record,
// is answered, may stop the sending and is written the network's settings; a device connected to the listener
// that sends nothing for 30 s is closed.
//
// Threads: prepare, transmit, stop, open, release and the DNS-SD work run on the main thread; the datagrams go out
// from a sending thread and the sockets are served by an I/O thread, both joined by stopTransmitting() and
// release(). The delegate hears its reports on the main queue, never under the sender's lock.
#pragma once

#include <json/value.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct LengthCodeEntry {
  int length;
  double delay;  // seconds after sending
};

// Extra data, "#", the identifier least significant byte first.
std::vector<uint8_t> lengthCodeInfoBlock(const std::vector<uint8_t>& extra, uint32_t identifier);
std::vector<LengthCodeEntry> lengthCodeSendList(const std::vector<uint8_t>& ssid, const std::vector<uint8_t>& password,
                                                const std::vector<uint8_t>& info);

// What the run page gives the sender: the home network and the phone's addresses (dotted IPv4, empty for none).
struct LengthCodeSettings {
  std::string ssid;
  std::string password;  // empty: no password
  bool dhcp = true;
  std::string ip, netmask, gateway, dns1;
};

// The settings as the device's configuration write takes them: "SSID", "DHCP", "PASSWORD" (when not empty),
// "IP", "NETMASK", "GATEWAY", "DNS1" (each when dotted IPv4) and "IDENTIFIER".
Json::Value lengthCodeConfiguration(const LengthCodeSettings& settings, uint32_t identifier);

class BroadcastLengthSenderDelegate {
 public:
  virtual ~BroadcastLengthSenderDelegate() = default;
  // A configured device announced itself (its name and text record).
  virtual void onFound(int tag, const std::string& name, const Json::Value& metaData) {
    (void)tag;
    (void)name;
    (void)metaData;
  }
  // A device sent its current configuration.
  virtual void onFoundByFTC(int tag, const Json::Value& configuration) {
    (void)tag;
    (void)configuration;
  }
};

// Where the sender listens and where devices answer from. Tests bind port 0 on loopback.
struct LengthCodePorts {
  std::string bindHost;    // empty: every address
  int listenPort = 8000;   // TCP, devices send their configuration here
  int statusPort = 65123;  // UDP, the stop notice and the status question
  int devicePort = 65126;  // the devices' UDP source port, where the status answer goes
};

class BroadcastLengthSender : public std::enable_shared_from_this<BroadcastLengthSender> {
 public:
  static constexpr size_t kMaxClients = 100;

  explicit BroadcastLengthSender(std::string broadcastAddress = "255.255.255.255", uint16_t port = 50000,
                                 LengthCodePorts ports = {});
  ~BroadcastLengthSender();
  BroadcastLengthSender(const BroadcastLengthSender&) = delete;
  BroadcastLengthSender& operator=(const BroadcastLengthSender&) = delete;

  // The phone's Wi-Fi ("en0", else the first wireless interface): its last IPv4 address, netmask and broadcast
  // address, and the default gateway; empty when there is none.
  static std::string wifiAddress();
  static std::string wifiNetmask();
  static std::string wifiBroadcast();
  static std::string defaultGateway();

  // Opens the TCP listener and the UDP socket and follows the application to the background and back. Main
  // thread; a socket that cannot be opened is left out and sending goes on without it.
  void open(std::weak_ptr<BroadcastLengthSenderDelegate> delegate);
  // Drops the delegate, closes the listener and the exchanges, stops transmitting, closes the UDP socket and
  // stops following the application.
  void release();

  // Draws a new identifier (0 when the draw fails) and builds the send list (broadcast length code only).
  void prepare(const LengthCodeSettings& settings, const std::vector<uint8_t>& extra);
  void prepare(const std::string& ssid, const std::string& password, const std::vector<uint8_t>& extra);
  // Starts sending the list round after round (a running sender is left as it is) and restarts the browse.
  void transmit();
  // Ends sending and joins the sending thread.
  void stopTransmitting();
  bool transmitting() const;

  // The application left for the background / came back (what the observers call).
  void applicationDidEnterBackground();
  void applicationWillEnterForeground();

  uint32_t identifier() const;
  std::vector<LengthCodeEntry> sendList() const;
  // The bound ports (0 when closed), for tests.
  int listenPort() const;
  int statusPort() const;

 private:
  struct Io;
  struct Browse;
  void run();
  void startSending();
  void endSending();
  void startBrowse();
  void stopBrowse();

  std::string broadcast_;
  uint16_t port_;
  LengthCodePorts ports_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  uint32_t identifier_ = 0;                       // guarded by mu_
  std::vector<LengthCodeEntry> list_;             // guarded by mu_
  std::vector<uint8_t> extra_;                    // guarded by mu_
  Json::Value configuration_;                     // guarded by mu_
  bool sending_ = false;                          // guarded by mu_: the user's transmit is on
  bool running_ = false;                          // guarded by mu_: the sending thread is to go on
  bool background_ = false;                       // guarded by mu_
  size_t position_ = 0;                           // guarded by mu_: the next entry, kept across the background
  std::thread thread_;                            // main thread
  std::shared_ptr<Io> io_;                        // main thread
  std::shared_ptr<Browse> browse_;                // main thread
  std::vector<std::shared_ptr<void>> observers_;  // main thread
};
