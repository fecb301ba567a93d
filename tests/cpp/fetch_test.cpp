// fetchText and "fetch_calendar" against a local HTTPS server whose certificate comes from a
// throw-away CA made for this run.
#include "net/fetch.h"

#include <gtest/gtest.h>

#include <thread>

#include "https_server.h"

namespace vorlin::net {
namespace {

using vorlin::testing::run;

// One HTTPS server serves the whole suite: it is created before the first test and deleted after
// the last, so its port and certificate file stay the same throughout. The tests build their links
// from it through url() and share the process environment, so a test that changes a variable there
// must put it back.
class FetchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new testing::LocalHttps; }
  static void TearDownTestSuite() { delete server_; }
  static std::string url(const std::string& path) { return server_->url(path); }

  static testing::LocalHttps* server_;
};
testing::LocalHttps* FetchTest::server_;

// Success becomes an empty string, so one comparison covers both outcomes and a failure prints the
// actual error text.
std::string errorOf(const Result<std::string>& r) { return r.ok() ? "" : r.error(); }

TEST_F(FetchTest, CalendarAnswersAndRefusals) {
  struct Case {
    std::string link;
    std::string error;  // empty: the calendar text comes back
  };
  // Blanks around a link are tolerated, and a lower-case webcal scheme is fetched from the same
  // HTTPS port, while the upper-case spelling is refused like plain http.
  for (const Case& c : std::vector<Case>{
           {url("/cal.ics"), ""},
           {"  " + url("/cal.ics") + " \n", ""},
           {"webcal://127.0.0.1:" + server_->port() + "/cal.ics", ""},
           {url("/preamble"), ""},
           {url("/redirect"), ""},
           {url("/exact"), ""},
           {"WEBCAL://127.0.0.1:" + server_->port() + "/cal.ics",
            "use the https:// (or webcal://) link of your calendar"},
           {"http://127.0.0.1:" + server_->port() + "/cal.ics",
            "use the https:// (or webcal://) link of your calendar"},
           {"", "use the https:// (or webcal://) link of your calendar"},
           {url("/empty"), "calendar link answered 204"},
           {url("/missing"), "calendar link answered 404"},
           {url("/login"), "that link is not an iCal (.ics) calendar"},
           {url("/big"), "response too large"},
           {"https://exa mple.com/x", "bad link"},
       }) {
    auto r = fetchCalendar(c.link);
    EXPECT_EQ(errorOf(r), c.error) << c.link;
    // EXPECT_EQ does not end the test, so ok() is checked again before the result is dereferenced.
    if (c.error.empty() && r.ok()) {
      EXPECT_NE(r->find("BEGIN:VCALENDAR"), std::string::npos);
    }
  }
}

TEST_F(FetchTest, SendsItsUserAgentAndDecodesTheDeclaredCharset) {
  auto agent = fetchText(url("/agent"));
  ASSERT_TRUE(agent.ok());
  EXPECT_EQ(agent->body, "BEGIN:VCALENDAR Vorlin/0.3.0");
  auto latin = fetchText(url("/latin1"));
  ASSERT_TRUE(latin.ok());
  // C3 A9 is é in UTF-8; ISO-8859-1 writes it as the single byte E9, so the expected body is UTF-8
  // whatever the server declared.
  EXPECT_EQ(latin->body, "BEGIN:VCALENDAR\r\nSUMMARY:Caf\xC3\xA9\r\n");
  // The parameter name matches in any case, the quotes are dropped, the value is lower-cased and
  // the parameter after it is ignored.
  EXPECT_EQ(charsetOf("text/calendar; Charset=\"ISO-8859-1\"; x=y"), "iso-8859-1");
}

TEST_F(FetchTest, ConnectionFailuresAreWordedAndARedirectNeverLeavesHttps) {
  std::string refused = errorOf(fetchCalendar("https://127.0.0.1:9/cal.ics"));
  // rfind with position 0 can match only at the start, which makes this a prefix test; the detail
  // in the parentheses is left open.
  EXPECT_EQ(refused.rfind("could not connect (", 0), 0u) << refused;
  EXPECT_EQ(refused.back(), ')');
  std::string downgrade = errorOf(fetchCalendar(url("/to-http")));
  EXPECT_EQ(downgrade.rfind("could not connect (", 0), 0u) << downgrade;
  unsetenv("SSL_CERT_FILE");  // an unknown CA is refused
  std::string untrusted = errorOf(fetchCalendar(url("/cal.ics")));
  // Restored for the tests that follow: without it the stalled-server test would meet the
  // certificate error, which has the same prefix, and pass without ever waiting.
  setenv("SSL_CERT_FILE", server_->caFile().c_str(), 1);
  EXPECT_EQ(untrusted.rfind("could not connect (", 0), 0u) << untrusted;
}

TEST_F(FetchTest, AServerThatNeverAnswersEndsInAnErrorNotAHang) {
  std::string stalled = errorOf(fetchCalendar(url("/hang")));  // about 20 s
  EXPECT_EQ(stalled.rfind("could not connect (", 0), 0u) << stalled;
}

TEST(OpenUrlTest, OnlyPlainHttpsLinks) {
  for (const char* ok : {"https://zoom.us/j/1", "https://meet.google.com/a b"})
    EXPECT_TRUE(checkOpenUrl(ok).ok()) << ok;
  // The last entry has 8 + 4090 = 4098 characters, all of them plain, so only its length can get
  // it refused.
  for (const std::string& bad :
       {std::string("http://zoom.us/j/1"), std::string("mailto:a@b.c"), std::string("https://x\"y"),
        std::string("https://x\ny"), std::string("HTTPS://x.y"), std::string("javascript:alert(1)"),
        "https://" + std::string(4090, 'a')}) {
    EXPECT_EQ(checkOpenUrl(bad).error(), "only https links can be opened") << bad.substr(0, 40);
  }
}

}  // namespace
}  // namespace vorlin::net
