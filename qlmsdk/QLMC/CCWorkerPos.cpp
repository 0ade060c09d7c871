// The position check (home country or abroad decides which server lists are fetched) and the connect-time
// report.
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "CCWorker.h"
#include "CChannel.h"
#include "platform/base/byteorder.h"
#include "services/NetUtil.h"
#include "services/QLM_DBG.h"

namespace {

// A country key names a list file and a download path: short, letters and digits only.
bool ValidCountryKey(const std::string& k) {
  if (k.empty() || k.size() > 16) return false;
  for (char c : k)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace

void CCWorker::PositionProc() {
  if (m_nOemId == 1) return;
  while (!m_bStopPos) {
    char text[1024] = {};
    int r = CheckPos(1, text);
    if (r == 0) return;
    if (r == 1 || r < 0) {
      std::memset(text, 0, sizeof text);
      if (CheckPos(0, text) >= 0) return;
    }
    if (WaitStop(m_bStopPos, 5000)) return;
  }
}

int CCWorker::CheckPos(int which, char* out) {
  std::snprintf(out, 1024, "Checkpos\r\n");
  return which == 1 ? CheckPosBySina(out) : CheckPosByTesmor(out);
}

int CCWorker::CheckPosBySina(char* out) {
  std::strncat(out, "CheckPosBySina\r\n", 1023 - std::strlen(out));
  uint8_t buf[1024] = {};
  int len = 0;
  if (!DownLoadFile(m_hostPosIpLoc.c_str(), "/iplookup/iplookup.php?format=js", m_settings.posPortIpLoc, buf, &len,
                    sizeof buf, 2, &m_bStopPos))
    return -1;
  m_bPosKnown = true;
  std::string reply(reinterpret_cast<char*>(buf), size_t(len));
  if (reply.find("\\u4e2d\\u56fd") != std::string::npos) {
    m_nSvrListKind = 0;
    g_DbgLog.Log(0, __FILE__, __LINE__, __func__, ".........pos in china by ip location!");
    return 0;
  }
  return 1;
}

int CCWorker::CheckPosByTesmor(char* out) {
  std::strncat(out, "CheckPosByTesmor\r\n", 1023 - std::strlen(out));
  uint8_t buf[1024] = {};
  int len = 0;
  if (!DownLoadFile(m_hostPosMaker.c_str(), "/getpos/", m_settings.posPortMaker, buf, &len, sizeof buf, 2, &m_bStopPos))
    return -1;
  int result = -1;
  char key[256] = {}, country[50] = {}, province[50] = {}, city[50] = {};
  ParsePosReply(reinterpret_cast<char*>(buf), len, &result, key, country, province, city);
  if (result < 0) return -1;
  if (result == 1 && !ValidCountryKey(key)) return -1;
  {
    std::lock_guard<std::mutex> lk(m_posLock);
    m_countryCode = key;
    if (result == 1) m_countryFile = std::string("/nbr_") + key + ".txt";
  }
  m_bPosKnown = true;
  if (result == 0) {
    m_nSvrListKind = 0;
    g_DbgLog.Log(0, __FILE__, __LINE__, __func__, ".........pos in china by tesmor!");
    return 0;
  }
  m_nSvrListKind = 1;
  g_DbgLog.Log(0, __FILE__, __LINE__, __func__, ".........pos in not china by tesmor!");
  return 1;
}

std::string CCWorker::CountryFile() {
  std::lock_guard<std::mutex> lk(m_posLock);
  return m_countryFile;
}

void CCWorker::ParsePosReply(const char* reply, int len, int* result, char* key, char* country, char* province,
                             char* city) {
  if (result) *result = -1;
  if (!reply || len <= 0) return;
  const std::string text(reply, strnlen(reply, size_t(len)));
  struct Item {
    const char* name;
    char* out;
    size_t cap;
  };
  const Item items[] = {
      {"PKey=", key, 256}, {"PCountry=", country, 50}, {"PProvince=", province, 50}, {"PCity=", city, 50}};
  for (const Item& it : items) {
    if (!it.out) continue;
    it.out[0] = 0;
    size_t at = text.find(it.name);
    if (at == std::string::npos) continue;
    size_t from = at + std::strlen(it.name);
    size_t semi = text.find(';', from);
    if (semi == std::string::npos) {
      if (it.out == key) return;  // an unterminated key is no answer
      continue;
    }
    // A value longer than its buffer is refused (left empty), never cut into another value.
    std::string v = text.substr(from, semi - from);
    if (v.size() < it.cap) std::snprintf(it.out, it.cap, "%s", v.c_str());
    if (it.out == key) {
      if (v.size() >= it.cap) return;
      if (result) *result = v.empty() ? 0 : 1;
    }
  }
}

void CCWorker::BuildConnectReport(uint8_t out[16], int nbr, int kind, int attempts, int64_t startMs, uint64_t nowMs) {
  std::memset(out, 0, 16);
  tv::putLE32(out, 521);
  tv::putLE32(out + 4, uint32_t(nbr));
  out[8] = uint8_t(kind);
  out[9] = uint8_t(attempts);
  const uint64_t secs = (nowMs - uint64_t(startMs)) / 1000;
  out[10] = uint8_t(secs);
  out[11] = uint8_t(secs >> 8);
}

void CCWorker::ReportConnectTime(const char* group, int nbr, int kind, int attempts, int64_t startMs,
                                 const sockaddr_in& server) {
  uint8_t report[16];
  BuildConnectReport(report, nbr, kind, attempts, startMs, GetTimeMs());
  sockaddr_in to = server;
  to.sin_family = AF_INET;
  {
    std::lock_guard<std::mutex> lk(m_reportLock);
    if (to.sin_port != 0) {
      m_addrReport = to;
    } else if (m_addrReport.sin_port != 0) {
      to = m_addrReport;
    } else {
      return;
    }
  }
  g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "connect time report %s%d kind %d", group ? group : "", nbr, kind);
  if (m_nUdpSocket > 0)
    CCChannel::UDPSendUs(m_nUdpSocket, report, 16, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to, 10);
}
