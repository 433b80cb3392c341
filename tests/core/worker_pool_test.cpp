// The worker pool and the guard of task bodies: a task that throws neither ends the process nor
// stops the pool, and a guarded body answers its exception as an error.
#include "utils/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "utils/guarded.h"

namespace vextral {
namespace {

TEST(WorkerPool, ThrowingTasksLeaveThePoolRunning) {
  std::atomic<int> ran{0};
  {
    WorkerPool pool(2);
    for (int i = 0; i < 10; ++i) {
      pool.post([&ran, i] {
        if (i % 2 == 0) throw std::out_of_range("stol");
        ++ran;
      });
    }
  }  // drains the queue, then joins
  EXPECT_EQ(ran, 5);
}

TEST(Guarded, ExceptionsBecomeErrorsNamingTheCall) {
  auto thrown =
      guarded<int>("updater|check", []() -> Result<int> { throw std::out_of_range("stol"); });
  ASSERT_FALSE(thrown.ok());
  EXPECT_EQ(thrown.error(), "updater|check failed: stol");
  auto odd = guarded<int>("x", []() -> Result<int> { throw 42; });
  EXPECT_EQ(odd.error(), "x failed");
  auto fine = guarded<int>("x", []() -> Result<int> { return 7; });
  ASSERT_TRUE(fine.ok());
  EXPECT_EQ(*fine, 7);
}

}  // namespace
}  // namespace vextral
