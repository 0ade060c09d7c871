// The URL library stays out of a process until something asks for it; then each function is there, and a library
// that cannot be opened is an answer the caller gets, not the end of the program.
#include "platform/curl/curl_loader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "testkit/core/process_stats.h"

namespace {

// One test of the real opening: it is once for the process, so the state before it can be seen only once.
TEST(CurlLoader, TheLibraryOpensOnFirstUseOnceForEveryThreadWithEveryFunction) {
  ASSERT_FALSE(tk::libraryMapped("libcurl.so")) << "this program must not link the URL library";
  EXPECT_FALSE(tvcurl::loaded());

  std::vector<std::thread> threads;
  std::vector<int> ok(4, 0);
  for (int i = 0; i < 4; ++i) threads.emplace_back([&ok, i] { ok[i] = tvcurl::load() ? 1 : 0; });
  for (auto& t : threads) t.join();
  for (int v : ok) EXPECT_EQ(v, 1);
  std::string why;
  ASSERT_TRUE(tvcurl::load(&why)) << why;
  EXPECT_TRUE(tvcurl::loaded());
  EXPECT_TRUE(tk::libraryMapped("libcurl.so"));

  const tvcurl::Table& t = tvcurl::table();
#define TV_CURL_FILLED(name) EXPECT_NE(reinterpret_cast<const void*>(t.name), nullptr) << #name;
  TV_CURL_FUNCTIONS(TV_CURL_FILLED)
#undef TV_CURL_FILLED
  // A call goes to the library: an address taken apart, and a handle's options (a variadic call) set.
  CURLU* u = tvcurl::curl_url();
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(tvcurl::curl_url_set(u, CURLUPART_URL, "http://127.0.0.1:8080/a?b=1", 0U), CURLUE_OK);
  char* host = nullptr;
  ASSERT_EQ(tvcurl::curl_url_get(u, CURLUPART_HOST, &host, 0U), CURLUE_OK);
  EXPECT_STREQ(host, "127.0.0.1");
  tvcurl::curl_free(host);
  tvcurl::curl_url_cleanup(u);
  CURL* e = tvcurl::curl_easy_init();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(tvcurl::curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, 1000L), CURLE_OK);
  EXPECT_EQ(tvcurl::curl_easy_setopt(e, CURLOPT_URL, "http://127.0.0.1/"), CURLE_OK);
  EXPECT_NE(tvcurl::curl_easy_setopt(e, CURLOPT_LASTENTRY, 0L), CURLE_OK);  // an option no version takes
  tvcurl::curl_easy_cleanup(e);
}

// In a fresh process of its own: a library that is not there is reported to the one who asked, with its name,
// every time, and nothing of it is mapped.
TEST(CurlLoaderDeathTest, AMissingLibraryIsTheCallersFailure) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        tvcurl::detail::setLibraryForTest("libcurl-tollivane-missing.so.4");
        std::string why;
        const bool first = tvcurl::load(&why);
        std::string again;
        const bool second = tvcurl::load(&again);
        const bool named = why.find("libcurl-tollivane-missing.so.4") != std::string::npos && again == why;
        std::_Exit(!first && !second && named && !tvcurl::loaded() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
