#include "ai/ai_service.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "ai/keys.h"
#include "ai/limits.h"

namespace vorlin::ai {
namespace {

// The key store and the commands on it, kept alive by whoever still uses them.
struct Keys {
  std::unique_ptr<KeyStore> store;
  AiCommands commands;
};

// The commands that may ask the user to unlock the keyring (save, remove, unlock) wait for as
// long as the prompt stays open: they run here, one after another, holding no thread of the
// shared pool. At quit an idle thread is joined; one waiting on a prompt is let go with what it
// uses (a dismissed prompt would end GNOME Keyring 42, see the key store), answers nobody, and
// ends with the process, whose going closes the prompt.
class KeyringThread {
 public:
  using Job = std::function<CommandResult(Keys&)>;

  explicit KeyringThread(std::shared_ptr<Keys> keys) : shared_(std::make_shared<Shared>()) {
    shared_->keys = std::move(keys);
    thread_ = std::thread([s = shared_] {
      pthread_setname_np(pthread_self(), "vorlin-keyring");
      run(*s);
    });
  }
  ~KeyringThread() {
    std::deque<std::pair<Job, CommandReply>> left;
    bool busy;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->stopping = true;
      busy = shared_->busy;
      left.swap(shared_->queue);
    }
    shared_->keys->store->cancel();
    shared_->wake.notify_one();
    if (busy) {
      thread_.detach();
    } else {
      thread_.join();
    }
    for (auto& [job, reply] : left) reply(CommandResult::error("the island is quitting"));
  }

  void post(Job job, CommandReply reply) {
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopping) return reply(CommandResult::error("the island is quitting"));
    shared_->queue.emplace_back(std::move(job), std::move(reply));
    shared_->wake.notify_one();
  }

 private:
  struct Shared {
    std::shared_ptr<Keys> keys;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<Job, CommandReply>> queue;
    bool stopping = false;
    bool busy = false;  // a job runs, perhaps waiting on the user
  };

  static void run(Shared& s) {
    std::unique_lock lock(s.mutex);
    for (;;) {
      s.wake.wait(lock, [&] { return s.stopping || !s.queue.empty(); });
      if (s.stopping) return;
      auto [job, reply] = std::move(s.queue.front());
      s.queue.pop_front();
      s.busy = true;
      lock.unlock();
      CommandResult r = job(*s.keys);
      lock.lock();
      s.busy = false;
      if (s.stopping) return;  // the reply's receiver may be gone
      reply(r);
    }
  }

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

class AiService final : public Service {
 public:
  explicit AiService(const ServiceContext& ctx)
      : keys_(std::make_shared<Keys>(makeKeys())), keyring_(keys_) {
    auto text = [](const Json& a, const char* k) -> std::string {
      return a[k].get_ref<const std::string&>();
    };
    auto asking = [this, text](const char* name, CommandResult (AiCommands::*act)(std::string_view),
                               CommandTable& table) {
      table.setDeferredHandler(name, [this, text, act](const Json& a, CommandReply reply) {
        keyring_.post([act, p = text(a, "provider")](Keys& k) { return (k.commands.*act)(p); },
                      std::move(reply));
      });
    };
    ctx.commands.setDeferredHandler("ai_key_save", [this, text](const Json& a, CommandReply reply) {
      keyring_.post([p = text(a, "provider"),
                     key = text(a, "key")](Keys& k) { return k.commands.saveKey(p, key); },
                    std::move(reply));
    });
    asking("ai_key_delete", &AiCommands::deleteKey, ctx.commands);
    asking("ai_key_unlock", &AiCommands::unlockKey, ctx.commands);
    // A look at the keyring never asks the user: these stay on the pool.
    ctx.commands.setHandler("ai_key_status", [this, text](const Json& a) {
      return keys_->commands.keyStatus(text(a, "provider"));
    });
    ctx.commands.setHandler("ai_spend", [this, text](const Json& a) {
      return keys_->commands.spend(text(a, "provider"));
    });
    // The coding tool's side: the limits file the status line writes, and the line to run it.
    ctx.commands.setHandler("ai_claude_limits", [folder = ctx.dataFolder](const Json&) {
      return CommandResult::value(claudeLimits(folder));
    });
    ctx.commands.setHandler("ai_statusline_command", [exe = ctx.executable](const Json&) {
      return CommandResult::value(statusLineCommand(exe));
    });
  }

 private:
  static Keys makeKeys() {
    auto store = systemKeyring();
    KeyStore& s = *store;
    // Only the providers' own hosts, and only through the request made for secrets.
    return Keys{std::move(store),
                AiCommands(s, Endpoints{}, [](const std::string& url, const net::Headers& h) {
                  return net::fetchWithSecret(url, h);
                })};
  }

  std::shared_ptr<Keys> keys_;
  KeyringThread keyring_;
};

}  // namespace

std::unique_ptr<Service> startAi(const ServiceContext& ctx) {
  return std::make_unique<AiService>(ctx);
}

}  // namespace vorlin::ai
