// What a device hears of the phone's provisioning signals, decoded from the device's side.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tk::wifi {

// Sound wave: 44.1 kHz mono 16-bit samples as played. Finds the symbols (rows) by listening for the eleven
// tones in each 20 ms chord after a silence, then checks the header, the length and the CRC and undoes the
// power transform with the device's exponent and prime modulus. Empty on any fault.
struct HeardSound {
  std::vector<int> rows;  // every chord row heard, in order
  std::string text;       // the recovered text ("" when it did not decode)
  bool crcOk = false;
};
HeardSound hearSoundWave(const std::vector<int16_t>& samples, uint32_t exponent, uint32_t primeModulus);

// Smart connection: the destination addresses (first byte most significant) seen for one list, in order
// from a 234.21 address; rebuilds the frame bytes.
std::vector<uint8_t> smartFrameFromAddresses(const std::vector<uint32_t>& addresses);
// Deciphers a method-2 (TLV) frame with the 16-byte key; elements by type, empty when the checksum fails.
struct SmartTlv {
  bool ok = false;
  uint8_t authMode = 0;
  std::string ssid, password, custom;
  std::vector<uint8_t> psk;
};
SmartTlv readSmartTlvFrame(const std::vector<uint8_t>& frame, const std::string& key);

// Address sender (239.x.y.z): the message rebuilt from one pass's part A and part B addresses, checked and
// deciphered with the fixed key. Empty plain block on any fault.
struct AddressMessage {
  bool checksumsOk = false;
  std::vector<uint8_t> plain;  // s, p, SSID, password, security/protocol, ip, port, name (zero-padded)
};
AddressMessage readAddressMessage(const std::vector<uint8_t>& message, const std::vector<uint8_t>& fixedKey);

}  // namespace tk::wifi
