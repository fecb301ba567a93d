// The admin keys in the GNOME Keyring that scripts/test-env.sh starts unlocked on its session
// bus, and the spend reports against a local HTTPS server playing both providers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ai/keys.h"
#include "https_server.h"

namespace vorlin::ai {
namespace {

using testing::LocalHttps;

// Every file under `dir` that holds `needle`.
std::vector<std::string> filesHolding(const std::filesystem::path& dir, const std::string& needle) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (ec || !it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.find(needle) != std::string::npos) found.push_back(it->path().string());
  }
  return found;
}

TEST(AiKeyring, StoresReadsAndRemovesEachProvidersKeyOnly) {
  auto store = systemKeyring();
  AiCommands c(*store, {}, [](const std::string&, const net::Headers&) -> Result<net::Reply> {
    return Error{"not asked here"};
  });
  const std::string anthropicKey = "sk-ant-admin01-KeyringTestSecret-7f3a9c";
  const std::string openaiKey = "sk-admin-KeyringTestSecret-b41e02";
  ASSERT_TRUE(c.saveKey("anthropic", anthropicKey + "\n").ok());
  ASSERT_TRUE(c.saveKey("openai", openaiKey).ok());
  EXPECT_EQ(c.keyStatus("anthropic").result(), true);
  EXPECT_EQ(c.keyStatus("openai").result(), true);
  auto read = store->read("anthropic");
  ASSERT_TRUE(read && read.value());
  EXPECT_EQ(*read.value(), anthropicKey) << "kept without the line break";

  // A second save replaces the first.
  ASSERT_TRUE(c.saveKey("anthropic", anthropicKey + "2").ok());
  EXPECT_EQ(*store->read("anthropic").value(), anthropicKey + "2");

  ASSERT_TRUE(c.deleteKey("anthropic").ok());
  EXPECT_EQ(c.keyStatus("anthropic").result(), false);
  EXPECT_EQ(c.keyStatus("openai").result(), true) << "the other provider's key stays";
  EXPECT_EQ(c.deleteKey("anthropic").errorText(), "no key is stored in the system keyring");
  EXPECT_EQ(c.spend("anthropic").errorText(), "no key saved");

  // The keyring keeps its secrets encrypted: no file of the user's folders holds a key.
  for (const char* var :
       {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    const char* dir = std::getenv(var);
    ASSERT_NE(dir, nullptr) << var;
    EXPECT_EQ(filesHolding(dir, "KeyringTestSecret"), std::vector<std::string>()) << var;
  }
  ASSERT_TRUE(c.deleteKey("openai").ok());
}

// Run by itself on a session bus where the keyring is locked or missing (see CMakeLists.txt).
TEST(AiKeyring, WithoutAnOpenKeyringSaysSoAndKeepsTheKeyNowhere) {
  if (!std::getenv("VORLIN_LOCKED_KEYRING")) GTEST_SKIP() << "needs a session without a keyring";
  auto store = systemKeyring();
  AiCommands c(*store, {}, [](const std::string&, const net::Headers&) -> Result<net::Reply> {
    return Error{"not asked here"};
  });
  auto saved = c.saveKey("openai", "sk-admin-LockedKeyringSecret");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.errorText().rfind("the system keyring could not store the key (", 0), 0u)
      << saved.errorText();
  EXPECT_EQ(c.keyStatus("openai").result(), false);
  EXPECT_NE(c.spend("openai").errorText(), "");
  EXPECT_EQ(filesHolding(std::getenv("HOME"), "LockedKeyringSecret"), std::vector<std::string>());
}

// The providers as the local server plays them (tests/net/https_server.py).
class AiSpendTest : public ::testing::Test {
 protected:
  Result<Json> report(const char* provider, const std::string& key) {
    const Endpoints at{server_.url(""), server_.url("")};
    return spendReport(
        provider, key, at,
        [this](const std::string& url, const net::Headers& h) {
          return net::fetchWithSecret(url, h, server_.caFile());
        },
        std::chrono::system_clock::now());
  }
  LocalHttps server_;
};

TEST_F(AiSpendTest, BothReportsAsTheProvidersAnswer) {
  auto a = report("anthropic", "sk-ant-admin-good");
  ASSERT_TRUE(a) << a.error();
  EXPECT_DOUBLE_EQ(a->at("amountUsd").get<double>(), 13.345);
  EXPECT_EQ(a->at("note"), "data up to 2026-05-17T08:00:00Z (4-24 h delay)");
  // Four pages of 1, 10, 100 and 1000 dollars; the fifth is never asked for. The second page's
  // cursor arrived as it was given (the server refuses any other).
  auto o = report("openai", "sk-admin-good");
  ASSERT_TRUE(o) << o.error();
  EXPECT_DOUBLE_EQ(o->at("amountUsd").get<double>(), 1111.0);
  EXPECT_EQ(o->at("note"), "daily buckets");
}

TEST_F(AiSpendTest, ErrorsAndARedirectElsewhere) {
  EXPECT_EQ(report("anthropic", "sk-ant-admin-401").error(), "Anthropic answered 401");
  EXPECT_EQ(report("openai", "sk-admin-401").error(), "OpenAI answered 401");
  EXPECT_EQ(report("anthropic", "sk-ant-admin-html").error(), "unexpected answer");
  // The key is not carried to another host.
  EXPECT_EQ(report("anthropic", "sk-ant-admin-elsewhere").error(), "Anthropic answered 307");
  EXPECT_EQ(report("openai", "sk-admin-elsewhere").error(), "OpenAI answered 307");
}

TEST_F(AiSpendTest, NeitherTheEnvironmentsProxyNorItsCertificatesApply) {
  // A proxy in the environment is not used: the request still reaches the server itself.
  setenv("https_proxy", "http://127.0.0.1:9", 1);
  setenv("HTTPS_PROXY", "http://127.0.0.1:9", 1);
  auto through = report("anthropic", "sk-ant-admin-good");
  unsetenv("https_proxy");
  unsetenv("HTTPS_PROXY");
  EXPECT_TRUE(through) << through.error();
  // $SSL_CERT_FILE (which trusts the test CA for the other requests) does not make a server
  // trusted for a key.
  ASSERT_NE(std::getenv("SSL_CERT_FILE"), nullptr);
  auto r = net::fetchWithSecret(server_.url("/v1/organizations/analytics/cost?starting_at=x"),
                                {{"x-api-key", "sk-ant-admin-good"}});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("could not connect"), std::string::npos) << r.error();
  EXPECT_EQ(net::fetchWithSecret("http://127.0.0.1:9/x", {}).error(), "bad link");
}

}  // namespace
}  // namespace vorlin::ai
