#include "platform/curl/curl_loader.h"

#include "platform/loader/lazy_library.h"

namespace tvcurl {
namespace {

enum Function : size_t {
#define TV_CURL_INDEX(name) f_##name,
  TV_CURL_FUNCTIONS(TV_CURL_INDEX)
#undef TV_CURL_INDEX
};

Table g_table;

std::string start(const tv::LazyLibrary& l) {
#define TV_CURL_FILL(name) g_table.name = reinterpret_cast<decltype(&::name)>(l.address(f_##name));
  TV_CURL_FUNCTIONS(TV_CURL_FILL)
#undef TV_CURL_FILL
  // Once for the process, before any handle, as the library asks (it is not safe to run beside other threads'
  // transfers, which cannot exist before this).
  if (const CURLcode rc = g_table.curl_global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK)
    return std::string("libcurl would not start: ") + g_table.curl_easy_strerror(rc);
  return "";
}

// The library's ABI name (libcurl has kept it since 7.16); another one is another ABI. Kept open for the process:
// transfers and the shared cookie jar live until its end.
tv::LazyLibrary& library() {
  static tv::LazyLibrary l("URL library", {"libcurl.so.4"},
                           {
#define TV_CURL_SYMBOL(name) {0, #name},
                               TV_CURL_FUNCTIONS(TV_CURL_SYMBOL)
#undef TV_CURL_SYMBOL
                           },
                           start);
  return l;
}

}  // namespace

bool load(std::string* why) { return library().load(why); }

bool loaded() { return library().loaded(); }

const Table& table() {
  library().require();
  return g_table;
}

namespace detail {
void setLibraryForTest(const char* soname) { library().setFileForTest(0, soname); }
}  // namespace detail

}  // namespace tvcurl
