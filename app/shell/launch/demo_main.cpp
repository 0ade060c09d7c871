// The application started against a world of its own on loopback: a fake account session server, the web
// services and their address list, and a simulated camera with the maker's server farm. The shell runs in an
// SDL window where a display exists and headless otherwise, writes its first screen (and the one it ends on)
// as PNGs and says where.
//
//   tollivane_demo [--headless] [--seconds N] [--first-screen FILE.png]
//
// Every run starts from a fresh sandbox (a later launch, logged in as a demo account) that is removed at the
// end, so it leaves nothing in the user's own one.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BizAccSDK/Account.h"
#include "BizAccSDK/BizAccCore.h"
#include "app/shell/ShellApplication.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/host/host.h"
#include "platform/uikit/window.h"
#include "qlmsdk/QLMC/CChannel.h"
#include "testkit/account/fake_account_server.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/qlk_app.h"
#include "testkit/core/temp_dir.h"
#include "testkit/foundation/http_server.h"
#include "testkit/servers/server_farm.h"

namespace {

constexpr const char* kDemoUser = "demo";
constexpr const char* kDemoPassword = "demo-password";
constexpr int64_t kFrameUs = 16667;

struct DemoOptions {
  bool headless = false;
  double seconds = 8;
  std::string firstScreen;
};

bool parseDemoOptions(int argc, char** argv, DemoOptions& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--seconds" && hasValue) {
      const std::string v = argv[++i];
      char* end = nullptr;
      const double s = std::strtod(v.c_str(), &end);
      if (!end || *end || !(s > 0) || s > 86400) {
        error = "--seconds wants a number of seconds above 0, not \"" + v + "\"";
        return false;
      }
      o.seconds = s;
    } else if (a == "--first-screen" && hasValue) {
      o.firstScreen = argv[++i];
      if (o.firstScreen.empty()) {
        error = "--first-screen wants a file name";
        return false;
      }
    } else {
      error = hasValue || (a != "--seconds" && a != "--first-screen") ? "unknown option " + a : a + " needs a value";
      return false;
    }
  }
  return true;
}

// "host:port" of a loopback HTTP server, as the service-address list carries it.
std::string hostPort(const tk::HttpServer& server) {
  std::string url = server.url("");
  url = url.substr(url.find("//") + 2);
  if (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// The service-address list: the six web services on the loopback web server and the session service on the
// fake account server.
std::string addressList(const std::string& web, const tk::FakeAccountServer& account) {
  std::string xml = "<root><retcode>0</retcode><domainlist>";
  for (const char* name : {"deviceService", "accountService", "alarmService", "otherService", "ThirdService", "csPlay"})
    xml += std::string("<domain name=\"") + name + "\"><url>" + web + "</url></domain>";
  xml += "<domain name=\"" + BizAccAccessHostName() + "\" port=\"" + std::to_string(account.port()) +
         "\" timeout=\"10\"><ip>" + account.host() + "</ip></domain>";
  return xml + "</domainlist></root>";
}

// Writes the key window as a PNG as soon as the application has one, a frame after it first appears so its
// layout has run.
void writeFirstScreen(const std::string& path, std::function<void(bool)> done) {
  auto seen = std::make_shared<bool>(false);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [path, done = std::move(done), seen, weak = std::weak_ptr<std::function<void()>>(poll)] {
    if (UIApplication::sharedApplication().keyWindow()) {
      if (*seen) return done(tv::renderKeyWindowToPNGFile(path));
      *seen = true;
    }
    if (auto next = weak.lock()) tv::RunLoop::main().postAfter(kFrameUs, [next] { (*next)(); });
  };
  // The poll holds itself through the tasks it posts; the first one starts it.
  tv::RunLoop::main().postAfter(kFrameUs, [poll] { (*poll)(); });
}

}  // namespace

int main(int argc, char** argv) {
  DemoOptions options;
  std::string error;
  if (!parseDemoOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "tollivane_demo: %s\n", error.c_str());
    return 2;
  }
  if (options.firstScreen.empty())
    options.firstScreen = (std::filesystem::temp_directory_path() / "tollivane-run" / "first_screen.png").string();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(options.firstScreen).parent_path(), ec);
  std::filesystem::remove(options.firstScreen, ec);

  // A sandbox of its own, and the resources of the source tree unless the environment names others.
  tk::TempDir home;
  tv::Environment::setSandboxRoot(home.path());
  const char* resources = std::getenv("TOLLIVANE_RESOURCES");
  if ((!resources || !*resources) && std::filesystem::is_directory(TOLLIVANE_SOURCE_RESOURCES))
    tv::Environment::setBundlePath(TOLLIVANE_SOURCE_RESOURCES);
  tv::sandbox::prepare();

  // The account side: the session server, the web services and the address list they are found by.
  tk::FakeAccountServer accountServer("127.0.0.2");
  if (!accountServer.ok()) {
    std::fprintf(stderr, "tollivane_demo: the fake account server could not listen on 127.0.0.2\n");
    return 1;
  }
  tk::HttpServer web;
  const std::string list = addressList(hostPort(web), accountServer);
  web.route("GET", "/publicService/ipManage/getaccdns.do", tk::webRaw(200, "text/xml", list));
  Account::sharedAccountHelper().settings().domesticListBase = "http://" + hostPort(web);
  Account::sharedAccountHelper().settings().internationalListBase = "http://" + hostPort(web);
  // The session client reads the list at start-up, before its download completes.
  std::ofstream(Account::sharedAccountHelper().getDNSPath()) << list;

  // The device side: a camera with its number served by the maker's index and online servers.
  tk::FakeUdtDevice device(tk::PartnerModeDevice("admin", "pw"));
  tk::IndexServer index;
  tk::OnlineServer online1, online2;
  tk::HttpListServer listServer;
  index.online = {online1.addr(), online2.addr()};
  for (auto* on : {&online1, &online2}) {
    on->devicePublic = tk::LoopbackAddr("127.0.0.1", device.port());
    on->natType = 1;
    on->routeCode = 3;
  }
  tk::UdpServer::SyncScripts();
  listServer.put("/down/NBR/AB/nbr_index.txt", "IP:" + index.host() + ":" + std::to_string(index.port()) + "\r\n");
  CCChannel::s_svrListPort = listServer.port();
  tk::LoopbackEngineSettings(listServer.host(), listServer.port());

  // Not the first launch (the splash, not the guide, comes first) and a stored login, so the shell signs in to
  // the fake server once the splash hands over.
  auto& defaults = NSUserDefaults::standardUserDefaults();
  defaults.setBool(true, "everLaunched");
  defaults.setBool(true, "UserLoginStatus");
  defaults.setObject(kDemoUser, "user");
  ShellCredentials::setPassword(kDemoUser, kDemoPassword);
  defaults.synchronize();

  ShellSettings settings;
  settings.publicProbeHost = "127.0.0.1";
  settings.makerProbeHost = "127.0.0.1";
  settings.ownPageHost = hostPort(web);

  std::printf("account server  %s:%u (session), web services and address list http://%s\n",
              accountServer.host().c_str(), accountServer.port(), hostPort(web).c_str());
  std::printf("device          127.0.0.1:%d, index server %s:%d, list server %s:%d\n", device.port(),
              index.host().c_str(), index.port(), listServer.host().c_str(), listServer.port());
  std::fflush(stdout);

  bool firstWritten = false;
  tv::registerApplicationDelegateClass("AppDelegate", [&] {
    writeFirstScreen(options.firstScreen, [&](bool ok) { firstWritten = ok; });
    return makeShellApplication(settings).delegate;
  });
  tv::HostOptions host;
  host.headless = options.headless;
  host.seconds = options.seconds;
  // The screen the run ends on goes beside the first one.
  host.screenshot = (std::filesystem::path(options.firstScreen).parent_path() / "last_screen.png").string();
  std::filesystem::remove(host.screenshot, ec);
  const int status = tv::runHost(host, "AppDelegate");
  if (status != 0) return status;

  // Login requests carry id 1.
  const auto logins = accountServer.packetsWithRid(1);
  tk::FakeAccountServer::Login login;
  if (!logins.empty() && tk::FakeAccountServer::parseLogin(logins.front(), login))
    std::printf("login           \"%s\" signed in to the fake account server\n", login.user.c_str());
  else
    std::printf("login           none reached the fake account server in %g s\n", options.seconds);
  if (!firstWritten) {
    std::fprintf(stderr, "tollivane_demo: the first screen could not be written to %s\n", options.firstScreen.c_str());
    return 1;
  }
  std::printf("first screen    %s\n", options.firstScreen.c_str());
  if (std::filesystem::exists(host.screenshot)) std::printf("last screen     %s\n", host.screenshot.c_str());
  return 0;
}
