// One exchange with the device address look-up server: every known number out, one text per number back.
// Engine thread only; ends itself after one answer or any failure.
#pragma once

#include <string>
#include <vector>

#include "connectlib/hvplayer/tcp_transport.h"

class CHvPlayer;

class CLookupDeviceAddr : public CNetCb {
 public:
  CLookupDeviceAddr(std::vector<std::string> numbers, std::string host, uint32_t port, CHvPlayer* player);
  ~CLookupDeviceAddr() override;
  int start();

  void onAccept(CAcceptor*, CConnection*) override {}
  void onConnect(CConnector* connector, CConnection* connection) override;
  int onRead(CConnection* connection, const uint8_t* data, int length) override;
  void onWritable(CConnection* connection, uint8_t* buffer, int* length) override;
  void onClose(CConnection* connection) override;

  std::vector<std::string> numbers;
  std::vector<std::string> answers;

 private:
  void report(int result);
  void end();
  static void deleteEvent(uint32_t id, void* a, void* b);

  std::string serverHost_;
  uint32_t serverPort_;
  CHvPlayer* player_;
  CConnector* connector_ = nullptr;
  CConnection* connection_ = nullptr;
  bool ending_ = false;
  bool reported_ = false;
};
