// Account session packets: an 8-byte big-endian header (len of the whole packet, rid, sid) and a body laid
// out per packet id; the byte stream they are encoded into and decoded from, the factory and the codec.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "BizAccSDK/BizCpUtil.h"

// A growable byte buffer with a read and a write position; Size() is the number of unread bytes.
class CBizCpStream {
 public:
  CBizCpStream() = default;
  ~CBizCpStream();
  CBizCpStream(const CBizCpStream&) = delete;
  CBizCpStream& operator=(const CBizCpStream&) = delete;

  bool PutU8(uint8_t v);
  bool PutU16(uint16_t v);
  bool PutU32(uint32_t v);
  bool PutU64(uint64_t v);
  bool PutBytes(const void* bytes, size_t count);
  // Writes the current size as a u32 at the read position (the packet's len).
  void PatchLen();
  bool GetU8(uint8_t& v);
  bool GetU16(uint16_t& v);
  bool GetU32(uint32_t& v);
  bool GetBytes(void* buffer, size_t count);
  size_t Size() const { return write_ - read_; }
  const uint8_t* ReadPointer() const { return buf_ ? buf_ + read_ : nullptr; }
  size_t Capacity() const { return cap_; }
  void Reset() { read_ = write_ = 0; }
  void DrainData(size_t count);

 private:
  bool Reserve(size_t count);
  uint8_t* buf_ = nullptr;
  size_t cap_ = 0;
  size_t read_ = 0;
  size_t write_ = 0;
};

struct BizAccHeader {
  uint32_t len = 0;
  uint16_t rid = 0;
  uint16_t sid = 0;
};

// Packet ids.
enum : uint16_t {
  BIZ_ACC_RID_ONLINE = 1,
  BIZ_ACC_RID_ALIVE = 2,
  BIZ_ACC_RID_PUSH = 3,
  BIZ_ACC_RID_PUSH_SWITCH = 5,
  BIZ_ACC_RID_SESSION_UPDATE = 6,
  BIZ_ACC_RID_REMOTE_LOGIN = 7,
  BIZ_ACC_RID_TOKEN = 8,
  BIZ_ACC_RID_TIME_CONTROL = 9,
  BIZ_ACC_RID_RESP = 0x8000,
};

constexpr uint32_t kBizAccMaxPacketLen = 67108864;
constexpr size_t kBizAccMaxPushData = 4096;

// Converts `count` hex characters into count/2 bytes (a non-hex character gives 0 bits); returns count/2.
size_t Str2Hex(const char* text, uint8_t* buffer, size_t count);
// Writes 2*count upper-case hex characters (no terminator); returns 2*count.
size_t Hex2Str(const uint8_t* bytes, char* text, size_t count);

// The 16-character key of the session block. The service and the client share it; it is configuration,
// not code, so it starts empty and the session block cannot be encoded until it is set.
void BizAccSetSessionBlockKey(const std::string& key);
std::string BizAccSessionBlockKey();

class CBizMinHeapElem {
 public:
  virtual ~CBizMinHeapElem() = default;
  virtual int64_t Compare(const CBizMinHeapElem&) const { return 0; }
  int32_t heapIndex = -1;
};

class CBizAccPacket : public CBizMinHeapElem {
 public:
  int64_t Compare(const CBizMinHeapElem& other) const override;
  virtual void SetRid(uint16_t v) { rid_ = v; }
  virtual uint16_t GetRid() const { return rid_; }
  virtual void SetSid(uint16_t v) { sid_ = v; }
  virtual uint16_t GetSid() const { return sid_; }
  virtual void SetLen(uint32_t v) { len_ = v; }
  virtual uint32_t GetLen() const { return len_; }
  virtual void SetOrder(uint64_t v) { order_ = v; }
  virtual uint64_t GetOrder() const { return order_; }
  // Appends the whole packet to `stream`, which must be empty.
  virtual bool Encode(CBizCpStream& stream);
  // With `header` (already read) takes len/rid/sid from it; without, reads the 8 header bytes first.
  virtual bool Decode(CBizCpStream& stream, const BizAccHeader* header);

 protected:
  explicit CBizAccPacket(uint16_t rid) : rid_(rid) {}
  // Body fields in wire order; `limit` is the number of body bytes the packet may read.
  virtual bool EncodeBody(CBizCpStream&) { return true; }
  virtual bool DecodeBody(CBizCpStream&, size_t /*limit*/) { return true; }

 private:
  uint32_t len_ = 0;
  uint16_t rid_ = 0;
  uint16_t sid_ = 0;
  uint64_t order_ = 0;
};

class CBizAccPacketOnline : public CBizAccPacket {
 public:
  CBizAccPacketOnline() : CBizAccPacket(BIZ_ACC_RID_ONLINE) {}
  void SetUser(const std::string& v) { user_ = v; }
  std::string GetUser() const { return user_; }
  void SetMode(uint8_t v) { mode_ = v; }
  uint8_t GetMode() const { return mode_; }
  void SetPlatform(uint8_t v) { platform_ = v; }
  uint8_t GetPlatform() const { return platform_; }
  void SetExtra(uint8_t v) { extra_ = v; }
  uint8_t GetExtra() const { return extra_; }
  void SetAppid(uint16_t v) { appid_ = v; }
  uint16_t GetAppid() const { return appid_; }
  void SetToken(const std::string& v) { token_ = v; }
  std::string GetToken() const { return token_; }
  void SetPassword(const std::string& v) { password_ = v; }
  std::string GetPassword() const { return password_; }
  void SetBundleId(const std::string& v) { bundleId_ = v; }
  std::string GetBundleId() const { return bundleId_; }
  bool IsPassword(const std::string& text) const { return password_ == text; }

 protected:
  bool EncodeBody(CBizCpStream& s) override;
  bool DecodeBody(CBizCpStream& s, size_t limit) override;

 private:
  std::string user_, token_, password_, bundleId_;
  uint8_t mode_ = 1, platform_ = 0, extra_ = 0;
  uint16_t appid_ = 0;
};

// The fields that build a session block (OnlineResp and SessionUpdate).
struct BizAccSessionBlock {
  std::string session;  // 64 upper-case hex characters after a decode
  std::string token;    // up to 32 hex digits, for the encoder
  uint16_t blockValue = 0;
  bool Encode(CBizCpStream& s) const;
  bool Decode(CBizCpStream& s);
};

class CBizAccPacketOnlineResp : public CBizAccPacket {
 public:
  CBizAccPacketOnlineResp() : CBizAccPacket(BIZ_ACC_RID_RESP | BIZ_ACC_RID_ONLINE) {}
  void SetMode(uint8_t v) { mode_ = v; }
  uint8_t GetMode() const { return mode_; }
  void SetResult(uint8_t v) { result_ = v; }
  uint8_t GetResult() const { return result_; }
  void SetSession(const std::string& v) { block_.session = v; }
  std::string GetSession() const { return block_.session; }
  void SetToken(const std::string& v) { block_.token = v; }
  std::string GetToken() const { return block_.token; }
  void SetBlockValue(uint16_t v) { block_.blockValue = v; }
  uint16_t GetBlockValue() const { return block_.blockValue; }
  void SetBrandSession(const std::string& v) { brandSession_ = v; }
  std::string GetBrandSession() const { return brandSession_; }

 protected:
  bool EncodeBody(CBizCpStream& s) override;
  bool DecodeBody(CBizCpStream& s, size_t limit) override;

 private:
  uint8_t mode_ = 1, result_ = 20;
  BizAccSessionBlock block_;
  std::string brandSession_;
};

class CBizAccPacketAlive : public CBizAccPacket {
 public:
  CBizAccPacketAlive() : CBizAccPacket(BIZ_ACC_RID_ALIVE) {}
};

class CBizAccTimeControl : public CBizAccPacket {
 public:
  CBizAccTimeControl() : CBizAccPacket(BIZ_ACC_RID_TIME_CONTROL) {}
};

// The responses whose body is one result byte.
class CBizAccPacketResult : public CBizAccPacket {
 public:
  void SetResult(uint8_t v) { result_ = v; }
  uint8_t GetResult() const { return result_; }

 protected:
  explicit CBizAccPacketResult(uint16_t rid) : CBizAccPacket(rid) {}
  bool EncodeBody(CBizCpStream& s) override { return s.PutU8(result_); }
  bool DecodeBody(CBizCpStream& s, size_t limit) override;

 private:
  uint8_t result_ = 0;
};

class CBizAccPacketAliveResp : public CBizAccPacketResult {
 public:
  CBizAccPacketAliveResp() : CBizAccPacketResult(BIZ_ACC_RID_RESP | BIZ_ACC_RID_ALIVE) {}
};
class CBizAccPacketPushResp : public CBizAccPacketResult {
 public:
  CBizAccPacketPushResp() : CBizAccPacketResult(BIZ_ACC_RID_RESP | BIZ_ACC_RID_PUSH) {}
};
class CBizAccPacketSessionUpdateResp : public CBizAccPacketResult {
 public:
  CBizAccPacketSessionUpdateResp() : CBizAccPacketResult(BIZ_ACC_RID_RESP | BIZ_ACC_RID_SESSION_UPDATE) {}
};
class CBizAccPacketRemoteLoginResp : public CBizAccPacketResult {
 public:
  CBizAccPacketRemoteLoginResp() : CBizAccPacketResult(BIZ_ACC_RID_RESP | BIZ_ACC_RID_REMOTE_LOGIN) {}
};
class CBizAccPacketTokenResp : public CBizAccPacketResult {
 public:
  CBizAccPacketTokenResp() : CBizAccPacketResult(BIZ_ACC_RID_RESP | BIZ_ACC_RID_TOKEN) {}
};

class CBizAccPacketPush : public CBizAccPacket {
 public:
  CBizAccPacketPush() : CBizAccPacket(BIZ_ACC_RID_PUSH) { data_[0] = 0; }
  void SetType(uint8_t v) { type_ = v; }
  uint8_t GetType() const { return type_; }
  // False above 4096 bytes (the payload is then unchanged).
  bool SetData(const void* bytes, size_t count);
  // The payload, zero-terminated.
  const uint8_t* Data() const { return data_; }
  size_t Length() const { return length_; }
  // False when `capacity` is below 4096.
  bool CopyData(uint8_t* buffer, size_t capacity, size_t* count) const;

 protected:
  bool EncodeBody(CBizCpStream& s) override;
  bool DecodeBody(CBizCpStream& s, size_t limit) override;

 private:
  uint8_t type_ = 0;
  size_t length_ = 0;
  uint8_t data_[kBizAccMaxPushData + 1];
};

class CBizAccPacketPushSwitch : public CBizAccPacket {
 public:
  CBizAccPacketPushSwitch() : CBizAccPacket(BIZ_ACC_RID_PUSH_SWITCH) {}
  void SetMode(uint8_t v) { mode_ = v; }
  uint8_t GetMode() const { return mode_; }
  void SetSwitchValue(uint8_t v) { switchValue_ = v; }
  uint8_t GetSwitchValue() const { return switchValue_; }

 protected:
  bool EncodeBody(CBizCpStream& s) override { return s.PutU8(mode_) && s.PutU8(switchValue_); }
  bool DecodeBody(CBizCpStream& s, size_t limit) override;

 private:
  uint8_t mode_ = 1, switchValue_ = 0;
};

class CBizAccPacketPushSwitchResp : public CBizAccPacket {
 public:
  CBizAccPacketPushSwitchResp() : CBizAccPacket(BIZ_ACC_RID_RESP | BIZ_ACC_RID_PUSH_SWITCH) {}
  void SetValue(uint8_t v) { value_ = v; }
  uint8_t GetValue() const { return value_; }
  void SetResult(uint8_t v) { result_ = v; }
  uint8_t GetResult() const { return result_; }

 protected:
  bool EncodeBody(CBizCpStream& s) override { return s.PutU8(result_) && s.PutU8(value_); }
  bool DecodeBody(CBizCpStream& s, size_t limit) override;

 private:
  uint8_t value_ = 0, result_ = 0;
};

class CBizAccPacketSessionUpdate : public CBizAccPacket {
 public:
  CBizAccPacketSessionUpdate() : CBizAccPacket(BIZ_ACC_RID_SESSION_UPDATE) {}
  void SetSession(const std::string& v) { block_.session = v; }
  std::string GetSession() const { return block_.session; }
  void SetToken(const std::string& v) { block_.token = v; }
  std::string GetToken() const { return block_.token; }
  void SetBlockValue(uint16_t v) { block_.blockValue = v; }
  uint16_t GetBlockValue() const { return block_.blockValue; }

 protected:
  bool EncodeBody(CBizCpStream& s) override { return block_.Encode(s); }
  bool DecodeBody(CBizCpStream& s, size_t limit) override;

 private:
  BizAccSessionBlock block_;
};

class CBizAccPacketRemoteLogin : public CBizAccPacket {
 public:
  CBizAccPacketRemoteLogin() : CBizAccPacket(BIZ_ACC_RID_REMOTE_LOGIN) {}
  void SetKind(uint8_t v) { kind_ = v; }
  uint8_t GetKind() const { return kind_; }
  void SetText(const std::string& v) { text_ = v; }
  std::string GetText() const { return text_; }
  void SetValue(uint16_t v) { value_ = v; }
  uint16_t GetValue() const { return value_; }

 protected:
  bool EncodeBody(CBizCpStream& s) override;
  bool DecodeBody(CBizCpStream& s, size_t limit) override;

 private:
  uint8_t kind_ = 0;
  std::string text_;
  uint16_t value_ = 0;
};

class CBizAccPacketToken : public CBizAccPacket {
 public:
  CBizAccPacketToken() : CBizAccPacket(BIZ_ACC_RID_TOKEN) {}
  void SetToken(const std::string& v) { token_ = v; }
  std::string GetToken() const { return token_; }

 protected:
  bool EncodeBody(CBizCpStream& s) override;
  bool DecodeBody(CBizCpStream& s, size_t limit) override;

 private:
  std::string token_;
};

class CBizAccTimeControlResp : public CBizAccPacket {
 public:
  CBizAccTimeControlResp() : CBizAccPacket(BIZ_ACC_RID_RESP | BIZ_ACC_RID_TIME_CONTROL) {}
  void SetResult(uint8_t v) { result_ = v; }
  uint8_t GetResult() const { return result_; }
  void SetKeepalive(uint16_t v) { keepalive_ = v; }
  uint16_t GetKeepalive() const { return keepalive_; }
  void SetExpires(uint16_t v) { expires_ = v; }
  uint16_t GetExpires() const { return expires_; }

 protected:
  bool EncodeBody(CBizCpStream& s) override { return s.PutU8(result_) && s.PutU16(keepalive_) && s.PutU16(expires_); }
  bool DecodeBody(CBizCpStream& s, size_t limit) override;

 private:
  uint8_t result_ = 0;
  uint16_t keepalive_ = 0, expires_ = 0;
};

class CBizAccPacketFactory : public CBizCpBase {
 public:
  // A new packet of the class for `rid`, or nullptr for an unknown id; the caller owns it.
  virtual CBizAccPacket* Create(uint16_t rid);
};

class CBizAccPacketStreamer {
 public:
  explicit CBizAccPacketStreamer(CBizAccPacketFactory& factory) : factory_(factory) {}
  // Reads the 8 header bytes (the caller checked they are there); true when 8 <= len <= 67,108,864.
  bool GetPacketInfo(CBizCpStream& stream, BizAccHeader& header);
  // Decodes the packet whose header was read; nullptr for an unknown id (its body is dropped) or a body
  // that fails to decode. The caller owns the packet.
  CBizAccPacket* Decode(CBizCpStream& stream, const BizAccHeader& header);

 private:
  CBizAccPacketFactory& factory_;
};
