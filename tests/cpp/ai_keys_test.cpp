// The admin keys in the GNOME Keyring that scripts/test-env.sh starts unlocked on its session
// bus, and the spend reports against a local HTTPS server playing both providers.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "ai/ai_service.h"
#include "ai/keys.h"
#include "app/dispatcher.h"
#include "app/services.h"
#include "base/events.h"
#include "bus_wait.h"
#include "https_server.h"
#include "process.h"
#include "temp_dir.h"

namespace vorlin::ai {
namespace {

using testing::LocalHttps;
using testing::Process;

// The harness's login keyring, locked and opened again over D-Bus: opened with its password, as
// the desktop does at login, so that no prompt is needed.
class LoginKeyring {
 public:
  static constexpr const char* kLogin = "/org/freedesktop/secrets/collection/login";

  void lock() {
    call("org.freedesktop.Secret.Service", "Lock", g_variant_new_parsed("([@o %o],)", kLogin));
  }
  void open() {
    VariantPtr session = call("org.freedesktop.Secret.Service", "OpenSession",
                              g_variant_new_parsed("('plain', <''>)"));
    const char* path = nullptr;
    g_variant_get(session.get(), "(v&o)", nullptr, &path);
    std::ifstream in(std::string(std::getenv("VORLIN_TEST_ROOT")) + "/keyring.pw");
    std::string password((std::istreambuf_iterator<char>(in)), {});
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1);
    call("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
         g_variant_new("(o(o@ay@ays))", kLogin, path,
                       g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1), bytes,
                       "text/plain"));
  }
  bool locked() {
    VariantPtr r(g_dbus_connection_call_sync(
        bus_.get(), "org.freedesktop.secrets", kLogin, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
    VariantPtr v;
    if (r) v.reset(g_variant_get_child_value(r.get(), 0));
    VariantPtr b(v ? g_variant_get_variant(v.get()) : nullptr);
    return b && g_variant_get_boolean(b.get());
  }

 private:
  // The answer, owned: one left unread is freed with it.
  VariantPtr call(const char* iface, const char* method, GVariant* args) {
    GErrorSlot err;
    VariantPtr r(g_dbus_connection_call_sync(
        bus_.get(), "org.freedesktop.secrets", "/org/freedesktop/secrets", iface, method, args,
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, err.out()));
    EXPECT_NE(r, nullptr) << method << ": " << (err.get() ? err.message() : "");
    return r;
  }
  GObjectPtr<GDBusConnection> bus_{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)};
};

// Events go nowhere here.
struct EventLog {
  Events events{[](std::string_view, std::string) {}};
};

// `act` on a thread of its own, waited for at most `limit`: a call that hangs fails the test
// instead of the run.
template <typename F>
std::optional<std::invoke_result_t<F>> within(std::chrono::seconds limit, F act) {
  auto task = std::make_shared<std::packaged_task<std::invoke_result_t<F>()>>(std::move(act));
  auto done = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  if (done.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return done.get();
}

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

// A locked keyring is looked at without asking for its password, every 30 s as the AI page does;
// only the user's own action asks, and quitting dismisses a question nobody answered.
TEST(AiKeyring, ALockedKeyringIsLookedAtWithoutAsking) {
  std::vector<std::string> fetched;
  auto fetch = [&](const std::string& url, const net::Headers&) -> Result<net::Reply> {
    fetched.push_back(url);
    return Error{"not asked here"};
  };
  auto store = systemKeyring();
  AiCommands c(*store, {}, fetch);
  ASSERT_TRUE(c.saveKey("openai", "sk-admin-LockedTestSecret").ok());
  LoginKeyring login;
  login.lock();
  ASSERT_TRUE(login.locked());
  Process monitor({"/usr/bin/stdbuf", "-oL", "/usr/bin/dbus-monitor", "--session",
                   "interface='org.freedesktop.Secret.Service',member='Unlock'"},
                  {});
  ASSERT_EQ(monitor.readLine().rfind("signal", 0), 0u);  // its own NameAcquired: listening

  auto status = within(std::chrono::seconds(20), [&] { return c.keyStatus("openai").result(); });
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, "locked");
  auto spend = within(std::chrono::seconds(20), [&] { return c.spend("openai").errorText(); });
  EXPECT_EQ(spend, std::optional<std::string>(kKeyringLocked));
  EXPECT_TRUE(fetched.empty());
  EXPECT_TRUE(login.locked());

  ::kill(monitor.pid(), SIGTERM);
  auto watched = monitor.finish();
  EXPECT_EQ(watched.out.find("member=Unlock"), std::string::npos) << "a look asked to unlock";

  // The user asks to unlock through the service, and the keyring asks for its password, here on
  // the test's display. Looks meanwhile still answer, and quitting does not wait for the user.
  Process prompter({"/usr/libexec/gcr-prompter"}, {});
  ASSERT_TRUE(testing::eventually([] {
    return testing::nameHasOwner(G_BUS_TYPE_SESSION, "org.gnome.keyring.SystemPrompter");
  }));
  {
    WorkerPool pool{2};
    Dispatcher d{pool, allContracts()};
    EventLog events;
    testing::TempDir dir;
    auto service = startAi(ServiceContext{d, events.events, pool, dir.path(), "vorlin"});
    std::atomic<int> unlockReplies{0};
    d.dispatch("ai_key_unlock", Json{{"provider", "openai"}},
               [&](const CommandResult&) { ++unlockReplies; });
    ASSERT_TRUE(testing::eventually([] {
      return !testing::run({"/usr/bin/xdotool", "search", "--class", "gcr-prompter"}, {})
                  .out.empty();
    })) << "no password prompt";
    for (int i = 0; i < 6; ++i) {  // more looks than the pool has threads
      std::promise<Json> answered;
      d.dispatch("ai_key_status", Json{{"provider", "openai"}},
                 [&](const CommandResult& r) { answered.set_value(r.result()); });
      auto f = answered.get_future();
      ASSERT_EQ(f.wait_for(std::chrono::seconds(20)), std::future_status::ready);
      EXPECT_EQ(f.get(), "locked");
    }
    auto quitting = std::async(std::launch::async, [&] { service.reset(); });
    EXPECT_EQ(quitting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(unlockReplies, 0);
  }
  // The user closes the prompt: the keyring stays locked, and running.
  ::kill(prompter.pid(), SIGTERM);
  prompter.finish();
  EXPECT_TRUE(testing::eventually([&] { return login.locked(); }));

  login.open();
  auto again = systemKeyring();
  AiCommands opened(*again, {}, fetch);
  EXPECT_EQ(opened.keyStatus("openai").result(), true);
  EXPECT_TRUE(opened.deleteKey("openai").ok());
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
