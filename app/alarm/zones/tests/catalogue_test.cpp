// The maker's accessory catalogue as the simulated world serves it: over HTTPS on loopback with a certificate of
// its own, which the servers file's "accessoryCatalogue" section names. The pairing page shows it only with that
// setting; the service refuses what it does not serve; the world's camera learns, renames and forgets accessories.
#include <gtest/gtest.h>

#include <fstream>

#include "app/alarm/zones/HVThirdAlarmDevConfigViewController.h"
#include "platform/foundation/url_session.h"
#include "testkit/core/temp_dir.h"
#include "testkit/world/world_accessories.h"
#include "zones_fixture.h"

namespace {

// Runs the catalogue service on a temporary directory and applies its settings to state shared by
// the whole process: the catalogue address and the certificate trusted for the loopback host. The
// destructor puts both back, or a later test would inherit them.
class Catalogue : public zt::ZonesTest {
 protected:
  // Relies on dir being declared before service: members are built in declaration order, so the
  // directory exists when the service gets its path, and it outlives the service on the way down.
  Catalogue() : service(dir.path()) {}
  ~Catalogue() override {
    ThirdAlarmCatalogue::shared() = ThirdAlarmCatalogue();
    tv::trustCertificateForHost("127.0.0.1", "");
  }
  // Wraps the section in a servers file and returns its path. The stream is a temporary that
  // closes at the end of its statement, so the file is complete before anyone reads it. Each call
  // overwrites the previous file.
  std::string writeServers(const Json::Value& section) {
    Json::Value root(Json::objectValue);
    root["accessoryCatalogue"] = section;
    const std::string path = dir.file("servers.json");
    std::ofstream(path) << root.toStyledString();
    return path;
  }
  // Opens the pairing page and waits for its catalogue load to end; the page's title, empty when it failed.
  std::string pairingPageTitle() {
    auto page = std::make_shared<HVThirdAlarmDevConfigViewController>();
    push(page);
    // Loading ends on failure as well as on success, so this wait tells only that the load is
    // over; the title tells which of the two it was.
    EXPECT_TRUE(foundation().runUntil([&] { return page->webView && !page->webView->isLoading(); }, 30000));
    settle();
    const std::string title = page->webView ? page->webView->title() : "";
    // Returns to the root so that a test can open the page again under other settings.
    nav->popToRootViewControllerAnimated(false);
    settle();
    return title;
  }
  struct Reply {
    // Stays 0 when there was no HTTP response at all, as after a refused certificate; the error
    // then says why.
    long status = 0;
    std::string body;
    std::shared_ptr<NSError> error;
  };
  // Makes the asynchronous request look synchronous: the completion handler fills r and sets done
  // while runUntil keeps the run loop turning, for at most ten seconds.
  Reply fetch(const std::string& method, const std::string& path) {
    NSMutableURLRequest request("https://" + service.hostPort() + path);
    request.HTTPMethod = method;
    Reply r;
    bool done = false;
    NSURLSession::sharedSession()
        ->dataTaskWithRequest(request,
                              [&](const std::vector<uint8_t>& d, const std::shared_ptr<NSHTTPURLResponse>& response,
                                  const std::shared_ptr<NSError>& error) {
                                r.status = response ? response->statusCode : 0;
                                r.body.assign(d.begin(), d.end());
                                r.error = error;
                                done = true;
                              })
        ->resume();
    EXPECT_TRUE(foundation().runUntil([&] { return done; }, 10000));
    return r;
  }

  tk::TempDir dir;
  tk::world::AccessoryCatalogue service;
};

TEST_F(Catalogue, PairingPageShowsTheCatalogueOnlyWhenTheSettingTrustsItsCertificate) {
  ASSERT_TRUE(service.ok());
  std::string error;
  // The host alone: the world's certificate is no authority's, so the page fails like any untrusted host.
  Json::Value hostOnly(Json::objectValue);
  hostOnly["host"] = service.hostPort();
  // These settings are accepted although no certificate is named; the failure shows only when
  // something connects.
  ASSERT_TRUE(zones::applySettingsFile(writeServers(hostOnly), error)) << error;
  EXPECT_EQ(ThirdAlarmCatalogue::shared().address("en"), "https://" + service.hostPort() + "/device.html?lan=en");
  EXPECT_EQ(pairingPageTitle(), "");
  // A direct request confirms that the empty title comes from the certificate and not from a page
  // that was not served.
  EXPECT_EQ(fetch("GET", "/device.html?lan=en").error->code, NSURLErrorServerCertificateUntrusted);
  // With the certificate named for it, the catalogue shows.
  ASSERT_TRUE(zones::applySettingsFile(writeServers(service.servers()), error)) << error;
  // Trust is recorded for the host without its port, while the catalogue address includes the
  // port.
  EXPECT_EQ(tv::trustedCertificateForHost("127.0.0.1"), service.certificateFile());
  EXPECT_EQ(pairingPageTitle(), "Accessories");
}

TEST_F(Catalogue, BadSettingsChangeNothing) {
  const std::string before = ThirdAlarmCatalogue::shared().host;
  // Starts from the valid section and spoils one key, so a refusal can only be due to that key.
  auto with = [&](const char* key, const Json::Value& value) {
    Json::Value s = service.servers();
    s[key] = value;
    return s;
  };
  // In order: a section that is not an object, a host with a path attached, a host that is a
  // number, a relative certificate path, and an absolute one with no file behind it.
  for (const Json::Value& bad : {Json::Value("text"), with("host", "evil.example/path?"), with("host", 8443),
                                 with("certificate", "relative/cert.pem"), with("certificate", "/no/such/cert.pem")}) {
    std::string error;
    EXPECT_FALSE(zones::applySettingsFile(writeServers(bad), error)) << bad.toStyledString();
    EXPECT_NE(error.find("accessoryCatalogue"), std::string::npos) << error;
    // Neither half may be applied alone. A bad certificate must not leave the new host in place,
    // and a bad host must not leave its certificate trusted.
    EXPECT_EQ(ThirdAlarmCatalogue::shared().host, before);
    EXPECT_EQ(tv::trustedCertificateForHost("127.0.0.1"), "");
  }
}

TEST_F(Catalogue, ServesTheKindsAndRefusesWhatItDoesNotServe) {
  ASSERT_TRUE(service.ok());
  std::string error;
  // Without the certificate in the settings, the fetches below would fail in the TLS handshake and
  // never reach a status code.
  ASSERT_TRUE(zones::applySettingsFile(writeServers(service.servers()), error)) << error;
  const Reply list = fetch("GET", "/device.html?lan=en");
  EXPECT_EQ(list.status, 200);
  // The ampersand is expected as an entity because the address stands inside HTML; the closing
  // angle bracket makes sure that the whole name matches.
  for (const char* row :
       {"/learn.html?device=1&amp;lan=en\">Door and window sensor<",
        "/learn.html?device=2&amp;lan=en\">Remote control<", "/learn.html?device=3&amp;lan=en\">Smoke detector<"})
    EXPECT_NE(list.body.find(row), std::string::npos) << row;
  EXPECT_NE(fetch("GET", "/device.html?lan=ch").body.find("遥控器"), std::string::npos);
  EXPECT_NE(fetch("GET", "/learn.html?device=2&lan=en").body.find("Remote control"), std::string::npos);
  // A wrong or missing query value gives 400, any path other than the two pages 404, and a method
  // other than GET 405. The device must be a known number in full: 2x is refused despite its
  // leading digit, and 99999999999 does not fit in 32 bits.
  struct Case {
    const char* method;
    const char* path;
    long status;
  } cases[] = {{"GET", "/device.html", 400},
               {"GET", "/device.html?lan=fr", 400},
               {"GET", "/device.html?lan=en%3Cscript%3E", 400},
               {"GET", "/learn.html?lan=en", 400},
               {"GET", "/learn.html?device=9&lan=en", 400},
               {"GET", "/learn.html?device=-1&lan=en", 400},
               {"GET", "/learn.html?device=2x&lan=en", 400},
               {"GET", "/learn.html?device=99999999999&lan=en", 400},
               {"GET", "/learn.html?device=2", 400},
               {"GET", "/../servers.json", 404},
               {"GET", "/catalogue-key.pem", 404},
               {"POST", "/device.html?lan=en", 405},
               {"DELETE", "/learn.html?device=2&lan=en", 405}};
  for (const auto& c : cases) EXPECT_EQ(fetch(c.method, c.path).status, c.status) << c.method << " " << c.path;
}

TEST(AccessoryCamera, LearnsRenamesListsAndForgets) {
  tk::world::AccessoryCamera camera;
  // The steps share one camera, so their order matters. Refused requests use up no guid: 101 is
  // given out, two bad types follow, and the next accessory gets 102. The name a$b is refused
  // because the dollar sign separates records in the list. Forgetting 101 twice succeeds only
  // once, and the final list shows that 102 is untouched.
  struct Step {
    int type;
    const char* text;
    const char* reply;
  } steps[] = {
      {18, "", ""},
      {16, "type=2;", "res=1;guid=101;name=Remote control;enable=0;type=2;"},
      {16, "type=9;", "res=0;"},
      {16, "type=", "res=0;"},
      {17, "enable=1;guid=101;type=2;name=Porch;", "res=1;"},
      {17, "enable=1;guid=555;type=2;name=Porch;", "res=0;"},
      {17, "enable=1;guid=101;type=2;name=a$b;", "res=0;"},
      {16, "type=1;", "res=1;guid=102;name=Door and window sensor;enable=0;type=1;"},
      {18, "", "guid=101;name=Porch;enable=1;type=2;$guid=102;name=Door and window sensor;enable=0;type=1;"},
      {19, "type=2;guid=101;", "res=1;"},
      {19, "type=2;guid=101;", "res=0;"},
      {18, "", "guid=102;name=Door and window sensor;enable=0;type=1;"},
      {24, "type=1;guid=102;name=x;enable=1;", ""},
  };
  for (const auto& s : steps) EXPECT_EQ(camera.answer(s.type, s.text), s.reply) << s.type << " " << s.text;
  while (camera.accessories().size() < tk::world::AccessoryCamera::kMostAccessories) camera.answer(16, "type=3;");
  // A full camera answers res=2, which is distinct from the res=0 given for a request it cannot
  // accept.
  EXPECT_EQ(camera.answer(16, "type=3;"), "res=2;");
}

}  // namespace
