// Brings one cloud recording onto the phone: asks the cloud endpoint service for short-lived object-store
// credentials, then downloads the recording's playlist and every segment it names into a local folder.
// Files already present are taken as complete (downloads land under a temporary name first).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QLKPlayerSDK/cloud/qhls_parser.h"
#include "libObss/src/obss.h"

// Settings of the cloud download. The signing salt is shared with the endpoint service and has no
// built-in value: without one the endpoint query is refused.
struct QhlsCloudSettings {
  std::string signSalt;
  // The object store's scheme and port (0: the scheme's own, 80 or 443); the store speaks plain HTTP.
  // With HTTPS the store is checked against the CA bundle (the system's when empty).
  bool storeHttps = false;
  int storePort = 0;
  std::string storeCaFile;
  int timeoutSec = 10;
};

class QhlsDownload {
 public:
  QhlsDownload(const char* m3u8Path, const char* url, const char* fileName);
  virtual ~QhlsDownload();
  QhlsDownload(const QhlsDownload&) = delete;
  QhlsDownload& operator=(const QhlsDownload&) = delete;

  // Process-wide settings read by every new downloader.
  static void setSettings(const QhlsCloudSettings& settings);
  static QhlsCloudSettings settings();

  bool getCloudInfo(const char* deviceGuid, int type, const char* cloudUrl);
  int prepareObss();
  int downloadFile();
  int setTSFileList();
  int getVersion() const { return m_m3u8Parser.version(); }

  // The form body and its signature for a query (values percent-encoded; the signature over the raw ones).
  static std::string signText(const std::string& salt, const std::string& deviceGuid, int type);
  // A name that can only mean a file inside the download folder.
  static bool isPlainFileName(const std::string& name);

  std::string m_M3U8Path;
  std::string m_url;
  std::string m_fileName;
  std::string m_accessHost, m_accessID, m_accessBucket, m_accessKey, m_accessToken;
  qhls::CM3U8Parser m_m3u8Parser;
  std::unique_ptr<OBSS_Client> m_obssClient;
  std::unique_ptr<OBSS_Operation> m_obssOperation;
  std::vector<std::string> m_tsFileList;

 private:
  std::string playlistPath() const;
  QhlsCloudSettings m_settings;
};
