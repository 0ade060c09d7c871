// The smart-connection sender: the home Wi-Fi name, password and pre-shared key, enciphered with AES-128, spread
// over the destination addresses of multicast datagrams (234.x.y.z, port 8888) by one thread per context.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct SmartConnectionContext {
  std::thread thread;
  std::atomic<int> stop{0};
  std::vector<uint8_t> key;
  uint8_t target[6] = {0, 0, 0, 0, 0, 0};
  std::atomic<int> methods{0};  // bit 0 fixed frame, bit 1 TLV frame
  uint8_t authMode = 0;
  std::vector<uint8_t> ssid;
  std::vector<uint8_t> password;
  std::vector<uint8_t> custom;
  // Addresses with the first byte most significant: method-1 header, method-1 data, method-2 header and data.
  std::vector<uint32_t> m1Header, m1Data, m2Header, m2Data;
  // Frames as laid out at start, kept for inspection.
  std::vector<uint8_t> fixedFrame, tlvFrame;
  // Wakes the sender's pause when stop is asked.
  std::mutex waitMu;
  std::condition_variable waitCv;
};

enum : int {
  SMART_ELEMENT_AUTH_MODE = 1,
  SMART_ELEMENT_SSID = 2,
  SMART_ELEMENT_PASSWORD = 3,
  SMART_ELEMENT_CUSTOM = 127,
};

// With no key the settings' default key is used; `target` is 6 bytes or none.
SmartConnectionContext* SmartConnection_Create(const uint8_t* key, int keyLen, const uint8_t* target, int methods);
// 0, or -1 for an unknown id or a length the element does not take (the context is then unchanged).
int SmartConnection_SetElement(SmartConnectionContext* ctx, int id, const uint8_t* data, int len);
// Builds both frames and the four address lists and starts the sender thread; 0.
int SmartConnection_Start(SmartConnectionContext* ctx);
// Asks the thread to stop and joins it; 0.
int SmartConnection_Stop(SmartConnectionContext* ctx);
void SmartConnection_Free(SmartConnectionContext* ctx);
void SmartConnection_GetVersion(int* protoVersion, int* libVersion);

// One 16-byte block with a 16, 24 or 32-byte key; `cipherLen` gives the room and becomes 16. 0 or -1.
int RT_AES_Encrypt(const uint8_t* plain, int plainLen, const uint8_t* key, int keyLen, uint8_t* cipher, int* cipherLen);
// One 20-byte block (`blockIndex` from 1) of the WPA2 passphrase-to-key mapping (PBKDF2-HMAC-SHA1, 4096 rounds).
void SmartConnection_DeriveWpaPsk(const uint8_t* password, int passwordLen, const uint8_t* ssid, int ssidLen,
                                  int blockIndex, uint8_t out[20]);
// The 32-byte pre-shared key (blocks 1 and 2).
std::vector<uint8_t> SmartConnection_Psk(const std::vector<uint8_t>& password, const std::vector<uint8_t>& ssid);
