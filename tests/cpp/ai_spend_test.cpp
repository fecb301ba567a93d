// The spend reports' requests and sums, the admin-key form and the commands, on a scripted
// provider and a key store in memory.
#include <gtest/gtest.h>

#include <map>

#include "ai/keys.h"
#include "ai/spend.h"

namespace vorlin::ai {
namespace {

using std::chrono::system_clock;

// 17 May 2026, 12:00 UTC.
const system_clock::time_point kMay17 = system_clock::from_time_t(1779019200);

TEST(AiSpend, MonthStartInUtc) {
  auto m = monthStart(kMay17);
  EXPECT_EQ(m.text, "2026-05-01T00:00:00Z");
  EXPECT_EQ(m.seconds, 1777593600);
  EXPECT_EQ(monthStart(system_clock::from_time_t(1777593600)).seconds, 1777593600);
  EXPECT_EQ(monthStart(system_clock::from_time_t(1777593599)).text, "2026-04-01T00:00:00Z");
}

TEST(AiSpend, TheAdminKeyForm) {
  const std::string longKey = "sk-admin-" + std::string(391, 'a');
  struct Case {
    const char* provider;
    std::string pasted;
    std::optional<std::string> kept;
  } cases[] = {
      {"anthropic", "sk-ant-admin01-abc\n", "sk-ant-admin01-abc"},
      {"openai", "  sk-admin-xyz \t", "sk-admin-xyz"},
      {"anthropic", "sk-admin-xyz", std::nullopt},  // the other provider's key
      {"openai", "sk-proj-xyz", std::nullopt},      // a project key, not an admin key
      {"google", "sk-admin-xyz", std::nullopt},
      {"openai", longKey, longKey},
      {"openai", longKey + "a", std::nullopt},               // over 400 bytes
      {"openai", "sk-admin-a\r\nX-Other: 1", std::nullopt},  // would make a second header
      {"openai", "sk-admin-ä", std::nullopt},
      {"openai", " \n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(adminKey(c.provider, c.pasted), c.kept) << c.pasted;
}

// A provider that answers from a script and remembers what it was asked.
struct Scripted {
  std::vector<Result<net::Reply>> answers;
  std::vector<std::string> urls;
  std::vector<net::Headers> headers;
  SecretFetch fetch() {
    return [this](const std::string& url, const net::Headers& h) -> Result<net::Reply> {
      urls.push_back(url);
      headers.push_back(h);
      if (answers.empty()) return Error{"no more answers"};
      auto a = answers.front();
      answers.erase(answers.begin());
      return a;
    };
  }
};

Result<net::Reply> ok(const std::string& body) { return net::Reply{200, body, "application/json"}; }

TEST(AiSpend, AnthropicSumsTheCentsGivenAsTexts) {
  Scripted s;
  s.answers = {ok(R"({"data": [{"cost": {"amount": "1234.5"}}, {"cost": {"amount": "100"}},
                      {"cost": {"amount": 999}}, {"cost": {"amount": " 5"}}, {"cost": {"amount": "1e400"}},
                      {"cost": {}}, 7], "data_refreshed_at": "2026-05-17T08:00:00Z"})")};
  auto r = spendReport("anthropic", "sk-ant-admin-k", {}, s.fetch(), kMay17);
  ASSERT_TRUE(r) << r.error();
  EXPECT_DOUBLE_EQ(r->at("amountUsd").get<double>(), 13.345);
  EXPECT_EQ(r->dump(), R"({"amountUsd":13.345,"since":"2026-05-01T00:00:00Z",)"
                       R"x("note":"data up to 2026-05-17T08:00:00Z (4-24 h delay)"})x");
  ASSERT_EQ(s.urls.size(), 1u);
  EXPECT_EQ(s.urls[0],
            "https://api.anthropic.com/v1/organizations/analytics/cost?starting_at="
            "2026-05-01T00:00:00Z");
  EXPECT_EQ(s.headers[0], (net::Headers{{"x-api-key", "sk-ant-admin-k"},
                                        {"anthropic-version", "2026-10-21"},
                                        {"anthropic-beta", "analytics-usage-cost-2026-08-24"}}));
}

TEST(AiSpend, WhatEachAnswerGives) {
  struct Case {
    const char* provider;
    Result<net::Reply> answer;
    std::string want;  // the record, or the error
  } cases[] = {
      {"anthropic", ok(R"({"data": "none"})"),
       R"x({"amountUsd":0.0,"since":"2026-05-01T00:00:00Z","note":"data up to  (4-24 h delay)"})x"},
      {"anthropic", net::Reply{401, "{}", ""}, "Anthropic answered 401"},
      {"anthropic", ok("<html>Proxy error</html>"), "unexpected answer"},
      {"anthropic", ok(R"(["not", "a report"])"), "unexpected answer"},
      {"anthropic", ok(R"({"data": [)"), "unexpected answer"},
      {"anthropic", Error{"could not connect (timeout)"}, "could not connect (timeout)"},
      {"openai", net::Reply{503, "", ""}, "OpenAI answered 503"},
      {"openai", ok(R"({"data": [{"results": [{"amount": {"value": "12"}}]}]})"),
       R"({"amountUsd":0.0,"since":"2026-05-01T00:00:00Z","note":"daily buckets"})"},
      {"openai",
       ok(R"({"data": [{"results": [{"amount": {"value": 1e308}}, {"amount": {"value": 1e308}}]}]})"),
       "unexpected answer"},
  };
  for (auto& c : cases) {
    Scripted s;
    s.answers = {c.answer};
    auto r = spendReport(c.provider, "k", {}, s.fetch(), kMay17);
    EXPECT_EQ(r ? r->dump() : r.error(), c.want) << c.provider;
  }
}

TEST(AiSpend, OpenAiReadsAtMostFourPagesAndPassesTheCursorAsOneValue) {
  auto page = [](int dollars, const std::string& next) {
    return ok(
        R"({"data": [{"results": [{"amount": {"value": )" + std::to_string(dollars) +
        R"(}}, {"amount": {"value": 0.5}}]}, {"results": 3}], "has_more": true, "next_page": )" +
        next + "}");
  };
  Scripted s;
  s.answers = {page(1, R"("a b&limit=1")"), page(10, R"("p3")"), page(100, R"("p4")"),
               page(1000, R"("p5")"), page(10000, R"("p6")")};
  auto r = spendReport("openai", "sk-admin-k", {"", "https://openai.test"}, s.fetch(), kMay17);
  ASSERT_TRUE(r) << r.error();
  EXPECT_DOUBLE_EQ(r->at("amountUsd").get<double>(), 1113.0);
  ASSERT_EQ(s.urls.size(), 4u);
  const std::string first =
      "https://openai.test/v1/organization/costs?start_time=1777593600&limit=31";
  EXPECT_EQ(s.urls[0], first);
  EXPECT_EQ(s.urls[1], first + "&page=a%20b%26limit%3D1");
  EXPECT_EQ(s.urls[3], first + "&page=p4");
  EXPECT_EQ(s.headers[0], (net::Headers{{"Authorization", "Bearer sk-admin-k"}}));

  // A page that fails drops what was summed; one that has no more, or no cursor, is the last.
  Scripted failing;
  failing.answers = {page(1, R"("p2")"), net::Reply{500, "", ""}};
  EXPECT_EQ(spendReport("openai", "k", {}, failing.fetch(), kMay17).error(), "OpenAI answered 500");
  for (const char* last :
       {R"({"has_more": false, "next_page": "p2"})", R"({"has_more": true, "next_page": 2})",
        R"({"has_more": "true", "next_page": "p2"})"}) {
    Scripted one;
    one.answers = {ok(last), ok("{}")};
    EXPECT_TRUE(spendReport("openai", "k", {}, one.fetch(), kMay17));
    EXPECT_EQ(one.urls.size(), 1u) << last;
  }
}

class MemoryStore final : public KeyStore {
 public:
  Status save(std::string_view p, const std::string& key) override {
    keys[std::string(p)] = key;
    return {};
  }
  Result<std::optional<std::string>> read(std::string_view p) override {
    if (locked) return Error{kKeyringLocked};
    auto it = keys.find(std::string(p));
    return it == keys.end() ? std::optional<std::string>() : std::optional(it->second);
  }
  Result<KeyState> state(std::string_view p) override {
    if (!keys.count(std::string(p))) return KeyState::None;
    return locked ? KeyState::Locked : KeyState::Stored;
  }
  Status remove(std::string_view p) override {
    if (!keys.erase(std::string(p))) return Error{"no key is stored in the system keyring"};
    return {};
  }
  Status unlock(std::string_view) override {
    locked = false;
    return {};
  }
  void cancel() override {}
  std::map<std::string, std::string> keys;
  bool locked = false;
};

TEST(AiCommands, KeysAndTheirErrors) {
  MemoryStore store;
  Scripted s;
  AiCommands c(store, {}, s.fetch());
  EXPECT_EQ(c.saveKey("google", "sk-admin-x").errorText(),
            "that is not an admin key for this provider");
  EXPECT_EQ(c.saveKey("anthropic", "sk-admin-x").errorText(),
            "that is not an admin key for this provider");
  EXPECT_TRUE(store.keys.empty());
  EXPECT_TRUE(c.saveKey("openai", "sk-admin-x\n").ok());
  EXPECT_EQ(store.keys["openai"], "sk-admin-x");
  EXPECT_EQ(c.keyStatus("openai").result(), true);
  EXPECT_EQ(c.keyStatus("anthropic").result(), false);
  EXPECT_EQ(c.keyStatus("google").result(), false);
  EXPECT_EQ(c.deleteKey("google").errorText(), "unknown provider");
  EXPECT_EQ(c.spend("google").errorText(), "unknown provider");
  EXPECT_EQ(c.spend("anthropic").errorText(), "no key saved");
  EXPECT_TRUE(s.urls.empty()) << "no request without a key";
  // Locked: said so, and the spend is not fetched until the user unlocks.
  store.locked = true;
  EXPECT_EQ(c.keyStatus("openai").result(), "locked");
  EXPECT_EQ(c.spend("openai").errorText(), kKeyringLocked);
  EXPECT_TRUE(s.urls.empty());
  EXPECT_TRUE(c.unlockKey("openai").ok());
  EXPECT_EQ(c.keyStatus("openai").result(), true);
  EXPECT_TRUE(c.deleteKey("openai").ok());
  EXPECT_EQ(c.deleteKey("openai").errorText(), "no key is stored in the system keyring");
}

}  // namespace
}  // namespace vorlin::ai
