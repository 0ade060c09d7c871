#include "QLKPlayerSDK/cloud/qhls_download.h"

#include <json/json.h>
#include <sys/stat.h>

#include <cstdio>
#include <mutex>

#include "platform/base/crypto.h"
#include "platform/curl/curl_loader.h"
#include "platform/foundation/safe_json.h"

namespace {

constexpr size_t kMaxReply = 64 * 1024;
constexpr size_t kMaxPlaylist = 128 * 1024 - 1;
constexpr size_t kMaxField = 1023;
constexpr size_t kMaxPlaylistPath = 1023;
constexpr size_t kMaxSegmentPath = 255;

std::mutex gSettingsMu;
QhlsCloudSettings gSettings;

size_t onReply(char* data, size_t size, size_t n, void* user) {
  auto* reply = static_cast<std::string*>(user);
  size_t len = size * n;
  // A reply past the bound is not one the service sends: stop the transfer.
  if (reply->size() + len > kMaxReply) return 0;
  reply->append(data, len);
  return len;
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string textOf(const Json::Value& v) {
  std::string s = v.isString() ? *safe::text(v) : std::string();
  if (s.size() > kMaxField) s.resize(kMaxField);
  return s;
}

}  // namespace

QhlsDownload::QhlsDownload(const char* m3u8Path, const char* url, const char* fileName)
    : m_M3U8Path(m3u8Path ? m3u8Path : ""),
      m_url(url ? url : ""),
      m_fileName(fileName ? fileName : ""),
      m_settings(settings()) {}

QhlsDownload::~QhlsDownload() {
  // The operation refers to the client: it goes first.
  m_obssOperation.reset();
  m_obssClient.reset();
}

void QhlsDownload::setSettings(const QhlsCloudSettings& s) {
  std::lock_guard<std::mutex> lock(gSettingsMu);
  gSettings = s;
}

QhlsCloudSettings QhlsDownload::settings() {
  std::lock_guard<std::mutex> lock(gSettingsMu);
  return gSettings;
}

std::string QhlsDownload::signText(const std::string& salt, const std::string& deviceGuid, int type) {
  return tv::md5Hex(salt + deviceGuid + std::to_string(type));
}

bool QhlsDownload::isPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
  return !obss_hasControl(name.c_str());
}

bool QhlsDownload::getCloudInfo(const char* deviceGuid, int type, const char* cloudUrl) {
  if (deviceGuid == nullptr || cloudUrl == nullptr || obss_hasControl(deviceGuid) || obss_hasControl(cloudUrl)) {
    std::fprintf(stderr, "[%s]:%d bad cloud query arguments\n", __func__, __LINE__);
    return false;
  }
  if (m_settings.signSalt.empty()) {
    std::fprintf(stderr, "[%s]:%d no signing salt configured\n", __func__, __LINE__);
    return false;
  }
  const std::string guid(deviceGuid);
  const std::string body = "deviceGuid=" + obss_percentEncode(guid, false) + "&type=" + std::to_string(type) +
                           "&sign=" + signText(m_settings.signSalt, guid, type);
  std::string reply;
  // No URL library is no reply: the same path as a server that did not answer.
  CURL* curl = tvcurl::load() ? tvcurl::curl_easy_init() : nullptr;
  if (curl != nullptr) {
    tvcurl::curl_easy_setopt(curl, CURLOPT_URL, cloudUrl);
    tvcurl::curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    tvcurl::curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onReply);
    tvcurl::curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    tvcurl::curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(m_settings.timeoutSec));
    tvcurl::curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    tvcurl::curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    tvcurl::curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    if (tvcurl::curl_easy_perform(curl) != CURLE_OK) reply.clear();
    tvcurl::curl_easy_cleanup(curl);
  }
  safe::ParseRules rules;
  rules.maxBytes = kMaxReply;
  const Json::Value root = safe::parseObject(reply, rules).value_or(Json::Value());
  if (!root.isObject()) {
    std::fprintf(stderr, "[%s]:%d reader parse json failed!\n", __func__, __LINE__);
    return false;
  }
  if (!safe::objectForKey(root, "result").isString() || safe::text(root, "result") != "true") {
    std::fprintf(stderr, "[%s]:%d request cloud info failed!\n", __func__, __LINE__);
    return false;
  }
  const Json::Value& data = safe::objectForKey(root, "data");
  m_accessHost = textOf(safe::objectForKey(data, "endpoint"));
  m_accessID = textOf(safe::objectForKey(data, "keyId"));
  m_accessKey = textOf(safe::objectForKey(data, "keySecret"));
  m_accessBucket = textOf(safe::objectForKey(data, "bucketName"));
  m_accessToken = textOf(safe::objectForKey(data, "token"));
  // The key secret and the token stay out of the log.
  std::fprintf(stderr, "m_accessHost:%s\nm_accessID:%s\nm_accessBucket:%s\n", m_accessHost.c_str(), m_accessID.c_str(),
               m_accessBucket.c_str());
  return true;
}

int QhlsDownload::prepareObss() {
  if (m_obssOperation != nullptr) return 0;
  auto client = std::make_unique<OBSS_Client>();
  const int port = m_settings.storePort > 0 ? m_settings.storePort : (m_settings.storeHttps ? 443 : 80);
  if (client->init(OBSS_OSS, m_accessHost.c_str(), m_accessID.c_str(), m_accessKey.c_str(), m_accessToken.c_str(), port,
                   "OBSS-Client") != OBSS_E_OK) {
    return -1;
  }
  client->setTls(m_settings.storeHttps, m_settings.storeCaFile.c_str());
  auto op = std::make_unique<OBSS_Operation>();
  if (op->init(client.get(), false, m_settings.timeoutSec) != OBSS_E_OK) return -1;
  m_obssClient = std::move(client);
  m_obssOperation = std::move(op);
  return 0;
}

std::string QhlsDownload::playlistPath() const { return m_M3U8Path + "/" + m_fileName + ".m3u8"; }

int QhlsDownload::downloadFile() {
  if (prepareObss() != 0) return -1;
  const std::string path = playlistPath();
  const std::string object = m_url + "/" + m_fileName + ".m3u8";
  if (!isPlainFileName(m_fileName + ".m3u8") || path.size() > kMaxPlaylistPath || object.size() > kMaxPlaylistPath) {
    std::fprintf(stderr, "[%s]:%d download m3u8 failed\n", __func__, __LINE__);
    return -2;
  }
  if (!fileExists(path)) {
    if (m_obssOperation->getObj2File(m_accessBucket.c_str(), object.c_str(), path.c_str(), 0, 0) != OBSS_E_OK) {
      std::remove(path.c_str());
      std::fprintf(stderr, "[%s]:%d download m3u8 failed\n", __func__, __LINE__);
      return -2;
    }
    std::fprintf(stderr, "[%s]:%d download m3u8 success\n", __func__, __LINE__);
  }
  if (setTSFileList() != 1) return -3;
  for (const std::string& name : m_tsFileList) {
    const std::string local = m_M3U8Path + "/" + name;
    const std::string obj = m_url + "/" + name;
    if (local.size() > kMaxSegmentPath || obj.size() > kMaxSegmentPath) return -4;
    if (fileExists(local)) continue;
    if (m_obssOperation->getObj2File(m_accessBucket.c_str(), obj.c_str(), local.c_str(), 0, 0) != OBSS_E_OK) {
      std::remove(local.c_str());
      return -4;
    }
    std::fprintf(stderr, "[%s]:%d tsFile downLoad success\n", __func__, __LINE__);
  }
  return 1;
}

int QhlsDownload::setTSFileList() {
  FILE* f = std::fopen(playlistPath().c_str(), "rb");
  if (f == nullptr) return -1;
  std::vector<char> text(kMaxPlaylist + 1, 0);
  size_t n = std::fread(text.data(), 1, kMaxPlaylist, f);
  std::fclose(f);
  if (n == 0) return -2;
  text[n] = 0;
  m_m3u8Parser.parse(text.data());
  m_tsFileList.clear();
  while (const qhls::M3U8Node_t* node = m_m3u8Parser.nextNode()) {
    // A segment name comes from the peer: it may only name a file inside the download folder.
    if (!isPlainFileName(node->szName)) {
      m_tsFileList.clear();
      return -3;
    }
    m_tsFileList.emplace_back(node->szName);
  }
  return 1;
}
