// The maker's own pages of the simulated world, as a deployment serves them: the help pages, the privacy policy,
// the permission notes, the website's start page and the customer-service chat's page, each in English,
// Simplified and Traditional Chinese, on one style sheet that follows the application's type and colours.
#include "testkit/world/world_site.h"

#include "testkit/world/world_web.h"

namespace tk::world {
namespace {

// The three languages of one text.
struct Said {
  // The order matters: every brace list below gives English, Simplified, Traditional. A text left
  // out would become a null pointer, and appending that to a std::string is undefined. The
  // pointers refer to string literals, so they stay valid after a temporary Said is gone.
  const char *en, *hans, *hant;
  // Expects the tags "zh-Hans" and "zh-Hant" exactly; any other value, "zh-CN" and the empty
  // string among them, gives English.
  const char* in(const std::string& language) const {
    return language == "zh-Hans" ? hans : language == "zh-Hant" ? hant : en;
  }
};

// A value of a query, safe inside the page's text.
std::string escaped(const std::string& s) {
  // One pass over the input, so the "&" of an entity just written is not escaped again: "<b>"
  // becomes "&lt;b&gt;". UTF-8 text comes through whole, because the bytes of its longer
  // characters never equal one of these ASCII signs.
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A question and its answer.
std::string section(const std::string& language, const Said& heading, const Said& text) {
  // The texts go in as they are, so markup in them takes effect and a value from a request would
  // have to pass through escaped() first. The first text is wrapped in std::string because two
  // character pointers cannot be added.
  return "<h2>" + std::string(heading.in(language)) + "</h2><p>" + text.in(language) + "</p>";
}

}  // namespace

// The sheet is returned as a complete style element that sitePage puts into the head, so a page
// needs no second request for it. The class names are the link to the page functions below:
// renaming "lead", "card", "row", "price", "note", "status", "bubble" or "who" here means renaming
// it in their markup too.
std::string sitePageStyle() {
  return "<style>"
         "html{-webkit-text-size-adjust:100%}"
         "body{margin:0;padding:18px 18px 36px;font-family:Inter,'WenQuanYi Micro Hei',sans-serif;font-size:15px;"
         "line-height:1.55;color:#2b3849;background:#fff;word-wrap:break-word}"
         "h1{font-size:22px;font-weight:600;line-height:1.3;margin:2px 0 4px;color:#182433}"
         "h2{font-size:16px;font-weight:600;line-height:1.35;margin:22px 0 6px;color:#182433}"
         "p{margin:0 0 10px}"
         ".lead{color:#8c9094;font-size:13px;margin:0 0 14px}"
         "ul{padding-left:20px;margin:0 0 10px}li{margin:4px 0}.plans{list-style:none;padding:0}"
         "a{color:#1fa99a;text-decoration:none}"
         ".card{border:1px solid #e3e9f0;border-radius:12px;padding:12px 16px;margin:10px 0;background:#f6f8fb}"
         ".card b{display:block;font-weight:600;color:#182433}"
         ".row{display:flex;justify-content:space-between;align-items:baseline;gap:12px}"
         ".price{color:#1fa99a;font-weight:600;white-space:nowrap}"
         ".chosen{border-color:#21c9b8;background:#effbf9}"
         ".note{color:#8c9094;font-size:13px}"
         ".status{margin-top:18px;text-align:center;color:#fff;background:#21c9b8;border-radius:22px;padding:11px;"
         "font-weight:600}"
         ".bubble{max-width:80%;border-radius:14px;padding:9px 13px;margin:8px 0;background:#f1f4f8}"
         ".bubble.me{margin-left:auto;background:#d9f6f2}"
         ".who{font-size:12px;color:#8c9094;margin:14px 0 0}"
         "</style>";
}

// Title and body are inserted without escaping, so the caller hands over finished markup. The page
// functions below all end here, which gives them the same head, viewport and style.
std::string WebSide::sitePage(const std::string& title, const std::string& body, const std::string& language) {
  // The lang attribute uses region tags where the rest of the code uses script tags: "zh-Hans"
  // becomes "zh-CN" and "zh-Hant" becomes "zh-TW". Unknown values become "en", matching the
  // English text Said::in picks for them.
  const std::string lang = language == "zh-Hans" ? "zh-CN" : language == "zh-Hant" ? "zh-TW" : "en";
  return "<!DOCTYPE html><html lang=\"" + lang +
         "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" +
         title + "</title>" + sitePageStyle() + "</head><body>" + body + "</body></html>";
}

// Translates the help address's own codes into the tags Said::in compares with. The codes are not
// the tags: "ch" gives "zh-Hans", but "zh-Hans" passed in here would give "en".
std::string languageOfHelp(const std::string& lan) { return lan == "ch" ? "zh-Hans" : lan == "tw" ? "zh-Hant" : "en"; }

// Builds the page from top to bottom by appending sections to `body`, so the order of the calls is
// the order on the screen. `language` must already be a tag such as "zh-Hans"; a code such as "tw"
// has to go through languageOfHelp first.
std::string helpPage(const std::string& language) {
  const Said title{"Help", "帮助", "說明"};
  // The sum is worked out from the left, so the std::string around the title makes each later `+`
  // a string operation, and the plain pointers from in() can follow without a wrapper.
  std::string body = "<h1>" + std::string(title.in(language)) + "</h1><p class=\"lead\">" +
                     Said{
                         "Answers to what owners of our cameras, door bells and viewers ask most. The button at the "
                         "top right opens a chat with our service staff.",
                         "摄像机、门铃和猫眼用户最常问的问题。点右上角的按钮可与客服人员在线交流。",
                         "攝影機、門鈴和貓眼使用者最常問的問題。點右上角的按鈕可與客服人員線上交談。"}
                         .in(language) +
                     "</p>";
  // Neighbouring literals join into one text and only a comma starts the next language. A comma
  // dropped between two languages would run them together and leave the last one null.
  body +=
      section(language, {"Adding a device", "添加设备", "新增裝置"},
              {"Tap + on the device list and scan the code on the device's label. Keep the phone near the device "
               "and choose a 2.4 GHz Wi-Fi network; 5 GHz networks are not supported.",
               "在设备列表点“+”，扫描设备标签上的二维码。手机靠近设备，并选择 2.4 GHz 的 Wi-Fi 网络，暂不支持 5 GHz "
               "网络。",
               "在裝置列表點「+」，掃描裝置標籤上的 QR 碼。手機靠近裝置，並選擇 2.4 GHz 的 Wi-Fi 網路，暫不支援 5 GHz "
               "網路。"});
  body += section(language, {"The device shows offline", "设备显示离线", "裝置顯示離線"},
                  {"Check that the device has power and that your router is online. If you changed the Wi-Fi password, "
                   "reset the device (hold its reset button for 5 seconds) and add it again.",
                   "请确认设备已通电、路由器可以上网。如果修改过 Wi-Fi 密码，请长按复位键 5 秒重置设备后重新添加。",
                   "請確認裝置已通電、路由器可以上網。如果修改過 Wi-Fi 密碼，請長按重設鍵 5 秒重設裝置後重新新增。"});
  // The number of days is part of the wording, not taken from a setting, so a change has to be
  // made in all three languages.
  body += section(language, {"No alarm messages", "收不到报警消息", "收不到警報訊息"},
                  {"Turn on alarms in the device's settings and allow notifications for the app in the phone's "
                   "settings. Alarms are kept for 7 days.",
                   "请在设备设置中打开报警开关，并在手机设置中允许本应用发送通知。报警消息保留 7 天。",
                   "請在裝置設定中開啟警報開關，並在手機設定中允許本應用程式傳送通知。警報訊息保留 7 天。"});
  body += section(
      language, {"Watching recordings", "查看录像", "查看錄影"},
      {"Recordings on the device's memory card play from Playback on the live page. With cloud storage "
       "the alarm videos stay even when the card or the device is lost.",
       "存储卡中的录像可在实时画面页的“回放”中播放。开通云存储后，即使存储卡或设备丢失，报警录像也会保留。",
       "記憶卡中的錄影可在即時畫面頁的「回放」中播放。開通雲端儲存後，即使記憶卡或裝置遺失，警報錄影也會保留。"});
  body += section(language, {"Sharing a device", "分享设备", "分享裝置"},
                  {"Open the device's settings and choose Share. The person you share with sees the live video but "
                   "cannot change the settings.",
                   "在设备设置中选择“分享”。被分享的用户可以观看实时画面，但不能修改设置。",
                   "在裝置設定中選擇「分享」。被分享的使用者可以觀看即時畫面，但不能修改設定。"});
  // The service hours also stand in chatPage's opening note; the two have to be changed together.
  body += section(language, {"Contact us", "联系我们", "聯絡我們"},
                  {"Service hours are 9:00 to 18:00 every day. Phone: 400-000-0000.",
                   "服务时间：每天 9:00 至 18:00。客服电话：400-000-0000。",
                   "服務時間：每天 9:00 至 18:00。客服電話：400-000-0000。"});
  return WebSide::sitePage(title.in(language), body, language);
}

// Uses the same pattern as helpPage: a heading, a lead line, then sections in reading order. The
// statements are fixed text and nothing is read from the world's state.
std::string privacyPage(const std::string& language) {
  const Said title{"Privacy Policy", "隐私政策", "隱私權政策"};
  // The date is written out once for each language, so an update takes three edits.
  std::string body = "<h1>" + std::string(title.in(language)) + "</h1><p class=\"lead\">" +
                     Said{"Updated 1 January 2026", "更新日期：2026年1月1日", "更新日期：2026年1月1日"}.in(language) +
                     "</p>";
  body +=
      section(language, {"What we collect", "我们收集的信息", "我們蒐集的資訊"},
              {"Your account's phone number or e-mail address, the devices you add (their numbers, names and "
               "settings), and the alarm messages they send. Live video goes from the device to your phone and "
               "is not kept by us.",
               "您账号的手机号或邮箱，您添加的设备（设备号、名称和设置），以及设备发出的报警消息。实时画面由设备直接"
               "传到您的手机，我们不保存。",
               "您帳號的手機號碼或電子郵件，您新增的裝置（裝置號、名稱和設定），以及裝置發出的警報訊息。即時畫面由裝置"
               "直接傳到您的手機，我們不保存。"});
  // The retention promised here is tied to the plan and given without a number, so it holds for
  // plans of different lengths.
  body += section(
      language, {"Recordings and pictures", "录像和图片", "錄影和圖片"},
      {"Recordings stay on the device's memory card and in your phone's album. Only with a cloud-storage "
       "plan are alarm videos kept on our servers, for the days of your plan, then deleted.",
       "录像保存在设备的存储卡和您手机的相册中。只有开通云存储后，报警录像才会保存在我们的服务器上，保存期满后"
       "删除。",
       "錄影保存在裝置的記憶卡和您手機的相簿中。只有開通雲端儲存後，警報錄影才會保存在我們的伺服器上，保存期滿後"
       "刪除。"});
  body += section(language, {"How we use it", "我们如何使用", "我們如何使用"},
                  {"To connect you to your devices, deliver alarms, and answer you when you contact our service. We "
                   "do not sell your information.",
                   "用于连接您的设备、推送报警，以及在您联系客服时为您解答。我们不会出售您的信息。",
                   "用於連線您的裝置、推播警報，以及在您聯絡客服時為您解答。我們不會出售您的資訊。"});
  body += section(language, {"Who else sees it", "与谁共享", "與誰共享"},
                  {"The payment service of a purchase, and the chat service when you talk to our staff, get only "
                   "what they need for that.",
                   "购买时的支付服务、与客服交流时的在线客服服务，只获得完成该服务所需的信息。",
                   "購買時的付款服務、與客服交談時的線上客服服務，只取得完成該服務所需的資訊。"});
  // The time limit for deletion is repeated inside each translation and must stay the same in all
  // three.
  body += section(language, {"Your choices", "您的权利", "您的權利"},
                  {"You can change or delete your account in the app at any time; deleting it removes your devices "
                   "and cloud recordings from our servers within 30 days.",
                   "您可以随时在应用中修改或注销账号；注销后，我们会在 30 天内从服务器删除您的设备和云端录像。",
                   "您可以隨時在應用程式中修改或註銷帳號；註銷後，我們會在 30 天內從伺服器刪除您的裝置和雲端錄影。"});
  // The contact is the same in every language but is given three times, since section() picks one
  // of three members and has no fallback for an empty place.
  body += section(language, {"Contact", "联系我们", "聯絡我們"},
                  {"privacy@tollivane.example", "privacy@tollivane.example", "privacy@tollivane.example"});
  return WebSide::sitePage(title.in(language), body, language);
}

std::string permissionPage(const std::string& language) {
  const Said title{"Permissions", "权限说明", "權限說明"};
  // This text ends by opening the list, which is closed only in the return statement; whatever is
  // appended between the two must be a list item.
  std::string body = "<h1>" + std::string(title.in(language)) + "</h1><p class=\"lead\">" +
                     Said{"What the app asks the phone for, and why. You can turn each off in the phone's settings.",
                          "应用向手机申请的权限及用途。您可以在手机设置中逐项关闭。",
                          "應用程式向手機申請的權限及用途。您可以在手機設定中逐項關閉。"}
                         .in(language) +
                     "</p><ul>";
  // Each entry carries its own bold tags around the permission's name, so the loop must append it
  // unescaped or the tags would show as text. The array takes its size from the entries: a new
  // permission needs only another line with three texts.
  const Said items[] = {
      {"<b>Camera</b>: to scan the code of a device you add.", "<b>相机</b>：添加设备时扫描二维码。",
       "<b>相機</b>：新增裝置時掃描 QR 碼。"},
      {"<b>Microphone</b>: to talk through a camera or door bell.", "<b>麦克风</b>：通过摄像机或门铃对讲。",
       "<b>麥克風</b>：透過攝影機或門鈴對講。"},
      {"<b>Photos</b>: to save snapshots and recordings to your album.", "<b>相册</b>：把截图和录像保存到相册。",
       "<b>相簿</b>：把截圖和錄影保存到相簿。"},
      {"<b>Location</b>: to read the name of your Wi-Fi network when adding a device.",
       "<b>位置</b>：添加设备时读取 Wi-Fi 名称。", "<b>位置</b>：新增裝置時讀取 Wi-Fi 名稱。"},
      {"<b>Notifications</b>: to tell you of alarms and calls.", "<b>通知</b>：提醒您报警和来电。",
       "<b>通知</b>：提醒您警報和來電。"},
  };
  for (const auto& i : items) body += "<li>" + std::string(i.in(language)) + "</li>";
  return WebSide::sitePage(title.in(language), body + "</ul>", language);
}

std::string websitePage(const std::string& language) {
  // The heading is a name and stays the same in every language, so it is no Said; the page title
  // in the return statement repeats it. Here the sum starts with a literal, which is why the text
  // after it is wrapped in std::string.
  std::string body = "<h1>Tollivane</h1><p class=\"lead\">" +
                     std::string(Said{"Cameras, door bells and viewers for a safer home.",
                                      "让家更安心的摄像机、门铃和猫眼。", "讓家更安心的攝影機、門鈴和貓眼。"}
                                     .in(language)) +
                     "</p>";
  // Each row is a pair, the heading at index 0 and the description at index 1, and the loop relies
  // on that order. The number of rows follows from the list, so another card needs no other
  // change.
  const Said cards[][2] = {
      {{"Home cameras", "家用摄像机", "家用攝影機"},
       {"1080p video, night vision and two-way talk.", "1080p 高清、夜视、双向对讲。",
        "1080p 高畫質、夜視、雙向對講。"}},
      {{"Video door bells", "可视门铃", "視訊門鈴"},
       {"See who is at the door and answer from anywhere.", "随时随地查看门外访客并接听。",
        "隨時隨地查看門外訪客並接聽。"}},
      {{"Cloud storage", "云存储", "雲端儲存"},
       {"Alarm videos kept safe, even when the card is lost.", "报警录像安全保存，存储卡丢失也不怕。",
        "警報錄影安全保存，記憶卡遺失也不怕。"}},
  };
  for (const auto& c : cards)
    body += "<div class=\"card\"><b>" + std::string(c[0].in(language)) + "</b>" + c[1].in(language) + "</div>";
  return WebSide::sitePage("Tollivane", body, language);
}

// The language is the only input, so the device, its state and the end of its plan are the same
// for whoever asks. They are fixed text, and a change of the world's cloud data does not reach
// this page.
std::string myCloudPage(const std::string& language) {
  const Said title{"My cloud storage", "我的云存储", "我的雲端儲存"};
  std::string body = "<h1>" + std::string(title.in(language)) + "</h1>";
  // The state sits in the "price" span to borrow its colour, and the "row" box pushes it to the
  // right of the device name. The name is not translated, as a user's own device name would not
  // be.
  body += "<div class=\"card\"><div class=\"row\"><b>Barn</b><span class=\"price\">" +
          std::string(Said{"Paused", "已暂停", "已暫停"}.in(language)) + "</span></div>" +
          Said{"7 days kept, ends on 2030-01-01", "7天循环存储，2030-01-01 到期", "7天循環儲存，2030-01-01 到期"}.in(
              language) +
          "</div>";
  body += "<p class=\"note\">" +
          std::string(Said{"Plans renew from the device's cloud centre in the app.", "可在应用中设备的云存储中心续费。",
                           "可在應用程式中裝置的雲端儲存中心續費。"}
                          .in(language)) +
          "</p>";
  return WebSide::sitePage(title.in(language), body, language);
}

// Shows a fixed confirmation and takes no order or amount, so it says the same after every
// purchase; choosing when to show it is up to the caller. The title matches myCloudPage's.
std::string paidPage(const std::string& language) {
  const Said title{"My cloud storage", "我的云存储", "我的雲端儲存"};
  const std::string body = "<h1>" + std::string(title.in(language)) + "</h1><div class=\"status\">" +
                           Said{"Payment received", "支付成功", "付款成功"}.in(language) + "</div>";
  return WebSide::sitePage(title.in(language), body, language);
}

// `nickName` has to come in decoded but not yet escaped, because it is escaped here: "A&B" goes
// into the page as "A&amp;B", and a name escaped beforehand would show its entities to the reader.
std::string chatPage(const std::string& language, const std::string& nickName) {
  const Said title{"Customer service", "在线客服", "線上客服"};
  std::string body = "<p class=\"note\">" +
                     std::string(Said{"Service hours 9:00 to 18:00. A staff member answers in a few minutes.",
                                      "服务时间 9:00 至 18:00，客服人员会在几分钟内回复。",
                                      "服務時間 9:00 至 18:00，客服人員會在幾分鐘內回覆。"}
                                     .in(language)) +
                     "</p>";
  // An empty name gives "Hello!", the name Ann gives "Hello, Ann!". The single space after the
  // greeting is added for English only, since the full-width Chinese signs bring their own
  // spacing. The name is the one part of this page that is not fixed text, so it alone goes
  // through escaped().
  body += "<p class=\"who\">" + std::string(Said{"Service", "客服", "客服"}.in(language)) +
          "</p><div class=\"bubble\">" +
          (nickName.empty() ? std::string(Said{"Hello!", "您好！", "您好！"}.in(language))
                            : std::string(Said{"Hello, ", "您好，", "您好，"}.in(language)) + escaped(nickName) +
                                  Said{"!", "！", "！"}.in(language)) +
          Said{" ", "", ""}.in(language) +
          Said{
              "How can we help you today? Tell us your device number and what you see, and we will look at it "
              "with you.",
              "请问有什么可以帮您？告诉我们设备号和遇到的情况，我们会和您一起查看。",
              "請問有什麼可以幫您？告訴我們裝置號和遇到的情況，我們會和您一起查看。"}
              .in(language) +
          "</div>";
  return WebSide::sitePage(title.in(language), body, language);
}

}  // namespace tk::world
