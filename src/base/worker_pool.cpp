/*
 * Runs posted tasks on a fixed set of threads that share one queue under mutex_. stop() sets
 * stopping_ and empties the queue in one locked step, after which post() adds nothing, so waiting
 * threads find it empty and return.
 */
#include "base/worker_pool.h"

#include <pthread.h>

namespace vorlin {

WorkerPool::WorkerPool(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i)
    threads_.emplace_back([this] {
      pthread_setname_np(pthread_self(), "vorlin-pool");
      run();
    });
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::stop() {
  // Destroyed after the joins, with the lock free, so a dropped task's destructor may call post().
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(tasks_);
  }
  wake_.notify_all();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
}

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace vorlin
