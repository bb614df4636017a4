// The memory budget: the engines' shares by the rule of memory_budget.h,
// the estimates' order on real models, and the limit in a child.
#include <gtest/gtest.h>

#include <vector>

#include "engine_child.h"
#include "instance_gen.h"
#include "memory_budget.h"
#include "support.h"

namespace {

const long long MB = 1LL << 20;

}  // namespace

// Each row: the estimates of z3, cbc, cdcl and pb (0: off), the budget,
// the search's own, and which engines are skipped. In every row the
// engines in turns together stay within what the search leaves, and an
// engine that runs has at least its estimate (cdcl: what there is).
TEST(MemoryBudget, SharesMeetTheSmallerNeedsFirstAndSkipWhatDoesNotFit) {
  struct row {
    const char *what;
    long long needs[memory_engine_count];  // in MB
    long long budget, search;              // in MB
    bool by_default;
    bool skipped[memory_engine_count];
  };
  const std::vector<row> rows = {
      {"all fit", {100, 200, 300, 50}, 4000, 500, false, {}},
      {"z3 alone may have all that is left", {3000, 0, 0, 0}, 4000, 500, false, {}},
      {"z3 beyond it", {3600, 0, 0, 0}, 4000, 500, false, {true}},
      {"the largest does not fit", {0, 2800, 300, 400}, 3000, 700, false, {false, true}},
      {"cdcl shrinks instead", {0, 100, 5000, 100}, 3000, 700, false, {}},
      {"the default caps a share at the search's own",
       {2200, 2800, 960, 400},
       12000,
       700,
       true,
       {true, true, false, false}},
      {"or at the floor on a small model", {300, 400, 100, 10}, 12000, 20, true, {}},
      {"nothing left", {0, 1, 0, 1}, 100, 200, false, {false, true, false, true}},
  };
  for (const row &c : rows) {
    SCOPED_TRACE(c.what);
    long long needs[memory_engine_count];
    bool on[memory_engine_count];
    for (int e = 0; e < memory_engine_count; ++e) {
      needs[e] = c.needs[e] * MB;
      on[e] = c.needs[e] > 0;
    }
    memory_budget budget{c.budget * MB, c.by_default};
    memory_plan plan = share_memory(needs, on, budget, c.search * MB);
    long long together = 0;
    for (int e = 0; e < memory_engine_count; ++e) {
      SCOPED_TRACE(memory_engine_name(e));
      EXPECT_EQ(plan.skipped[e], c.skipped[e]);
      if (!on[e] || plan.skipped[e]) continue;
      EXPECT_GT(plan.share[e], 0);
      if (e != memory_cdcl) {
        EXPECT_GE(plan.share[e], needs[e]);
      }
      if (c.by_default) {
        EXPECT_LE(plan.share[e], std::max(c.search * MB, default_engine_floor));
      }
      if (e != memory_z3) together += plan.share[e];
    }
    EXPECT_LE(together, std::max(1LL, (c.budget - c.search) * MB));
    EXPECT_LE(plan.share[memory_z3], std::max(1LL, (c.budget - c.search) * MB));
  }
  // No budget: no estimate, no limit.
  long long needs[memory_engine_count] = {1, 1, 1, 1};
  bool on[memory_engine_count] = {true, true, true, true};
  memory_plan none = share_memory(needs, on, memory_budget(), 0);
  for (int e = 0; e < memory_engine_count; ++e) {
    EXPECT_EQ(none.share[e], 0);
    EXPECT_FALSE(none.skipped[e]);
  }
}

// The message names the estimate, the share and the budget in MB.
TEST(MemoryBudget, TheRefusalSaysWhatItNeeded) {
  long long needs[memory_engine_count] = {0, 2800 * MB, 0, 0};
  bool on[memory_engine_count] = {false, true, false, false};
  memory_plan plan = share_memory(needs, on, memory_budget{3000 * MB, false}, 700 * MB);
  ASSERT_TRUE(plan.skipped[memory_cbc]);
  EXPECT_EQ(memory_refusal(plan, memory_cbc),
            "skipped: needs about 2800 MB, its share 2300 MB of the 3000 MB budget");
}

// The estimates grow with the model and keep the order measured at 10M
// literals: the pseudo-Boolean engine below z3 below cbc.
TEST(MemoryBudget, EstimatesFollowTheModelsSize) {
  auto small = load_text(pigeonhole(5)), large = load_text(pigeonhole(12));
  for (int e = 0; e < memory_engine_count; ++e) {
    SCOPED_TRACE(memory_engine_name(e));
    EXPECT_GT(estimate_engine_bytes(e, *small), 0);
    EXPECT_GT(estimate_engine_bytes(e, *large), estimate_engine_bytes(e, *small));
  }
  EXPECT_LT(estimate_engine_bytes(memory_pb, *large), estimate_engine_bytes(memory_z3, *large));
  EXPECT_LT(estimate_engine_bytes(memory_z3, *large), estimate_engine_bytes(memory_cbc, *large));
  EXPECT_GT(default_memory_bytes(), 0) << "this machine's /proc/meminfo";
  EXPECT_GT(resident_bytes(), 0);
}

#if !defined(__SANITIZE_ADDRESS__)
// An engine that allocates past its share ends alone, keeping what it
// found and claiming nothing; the parent goes on.
TEST(MemoryBudget, AnEngineBeyondItsShareEndsWithWhatItFound) {
  auto t = load_text("p pb 2 1 100\n100 1 1 1 1 2 0\n");
  engine_result r;
  run_engine_in_child(
      *t, 30,
      [](const Tarnwick &model, double, engine_result &own, const engine_report &report) {
        offer_assignment(model, {0, 1, 1}, own, report);
        std::vector<std::vector<char>> hog;
        for (int i = 0; i < 64; ++i) hog.emplace_back(64 * MB, 1);  // 4 GB
        own.optimal = true;
        own.status = "unexpected: the limit did not hold";
      },
      r, 128 * MB);
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.penalty, 0);
  EXPECT_FALSE(r.optimal);
  EXPECT_NE(r.status.find("memory share of 128 MB ran out"), std::string::npos) << r.status;
}
#endif
