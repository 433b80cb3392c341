// The engines' core count follows the process's CPU binding, not the machine's size.
#include "utils/engine/usable_cores.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

#include "utils/engine/engine_runner.h"

namespace vextral {
namespace {

std::vector<int> allowed_cpus() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  EXPECT_EQ(::sched_getaffinity(0, sizeof mask, &mask), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &mask)) cpus.push_back(cpu);
  }
  return cpus;
}

bool bind_to(const std::vector<int>& cpus) {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  for (int cpu : cpus) CPU_SET(cpu, &mask);
  return ::sched_setaffinity(0, sizeof mask, &mask) == 0;
}

TEST(UsableCoresTest, CountsTheCpusTheThreadIsBoundTo) {
  const std::vector<int> all = allowed_cpus();
  ASSERT_FALSE(all.empty());
  // Narrowed to one core, to two (where the machine has them), and back to the whole binding.
  std::vector<std::vector<int>> bindings = {{all[0]}};
  if (all.size() > 2) bindings.push_back({all[0], all[1]});
  bindings.push_back(all);
  for (const auto& cpus : bindings) {
    ASSERT_TRUE(bind_to(cpus));
    EXPECT_EQ(usable_cores(), cpus.size()) << "bound to " << cpus.size() << " of " << all.size();
  }
}

// The process-wide gate is sized once, on first use: a process started on one core lets one
// engine run at a time however many cores the machine has.
TEST(UsableCoresTest, SharedGateOfAProcessBoundToOneCoreAdmitsOneEngine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: the gate not yet made
  EXPECT_EXIT(
      {
        if (!bind_to({allowed_cpus()[0]})) std::_Exit(2);
        EngineGate& gate = EngineGate::shared();
        auto first = gate.enter();
        std::atomic<bool> entered{false};
        std::thread second([&] {
          auto pass = gate.enter();
          entered = true;
        });
        // Either the second caller gets in (a second place) or it queues: whichever comes first.
        while (!entered && gate.waiting() == 0) std::this_thread::yield();
        const bool admitted_two = entered;
        { auto released = std::move(first); }
        second.join();
        std::_Exit(admitted_two ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vextral
