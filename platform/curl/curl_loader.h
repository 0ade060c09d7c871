// The URL transfer library (libcurl), opened on first use. Linked into the program it costs every fresh process
// a few milliseconds before `main` (it brings some thirty libraries of its own: TLS, Kerberos, LDAP, SSH, RTMP,
// each loaded and relocated) although the first screen transfers nothing; so the code that transfers calls it
// through `tvcurl::` here, and the first such call opens it, on the thread that transfers.
// It opens through the shared loader (platform/loader). A caller that can report a failure asks `tvcurl::load`
// first; a call before a successful load ends the program with the reason, as a missing library at the start
// would.
#pragma once

#include <curl/curl.h>

#include <string>
#include <utility>

// curl.h wraps these in three-argument macros, which the table's one-name wrappers below cannot pass through.
#undef curl_easy_setopt
#undef curl_easy_getinfo
#undef curl_share_setopt
#undef curl_multi_setopt

// Every function of the library our code calls.
#define TV_CURL_FUNCTIONS(X)  \
  X(curl_easy_cleanup)        \
  X(curl_easy_getinfo)        \
  X(curl_easy_init)           \
  X(curl_easy_perform)        \
  X(curl_easy_setopt)         \
  X(curl_easy_strerror)       \
  X(curl_free)                \
  X(curl_global_init)         \
  X(curl_multi_add_handle)    \
  X(curl_multi_cleanup)       \
  X(curl_multi_info_read)     \
  X(curl_multi_init)          \
  X(curl_multi_perform)       \
  X(curl_multi_poll)          \
  X(curl_multi_remove_handle) \
  X(curl_multi_wakeup)        \
  X(curl_share_cleanup)       \
  X(curl_share_init)          \
  X(curl_share_setopt)        \
  X(curl_slist_append)        \
  X(curl_slist_free_all)      \
  X(curl_url)                 \
  X(curl_url_cleanup)         \
  X(curl_url_get)             \
  X(curl_url_set)

namespace tvcurl {

struct Table {
#define TV_CURL_SLOT(name) decltype(&::name) name = nullptr;
  TV_CURL_FUNCTIONS(TV_CURL_SLOT)
#undef TV_CURL_SLOT
};

// Opens the library once for the process and runs its global start (a second caller waits for the first opening
// and gets its result); false, with the library or function that is missing in `why`, when it cannot be opened.
bool load(std::string* why = nullptr);

// Whether this process has opened it (a test's view of the launch).
bool loaded();

// The opened table (see the header's opening for a call before a successful load).
const Table& table();

// tvcurl::curl_easy_init(...) and so on: the same call, through the table.
#define TV_CURL_CALL(name)                                              \
  template <class... A>                                                 \
  inline auto name(A&&... a)->decltype(::name(std::forward<A>(a)...)) { \
    return table().name(std::forward<A>(a)...);                         \
  }
TV_CURL_FUNCTIONS(TV_CURL_CALL)
#undef TV_CURL_CALL

namespace detail {
// For tests: the library's file name to open instead of the one the program was built against, before any load.
void setLibraryForTest(const char* soname);
}  // namespace detail

}  // namespace tvcurl
