// The engines applied before the search, within their budgets.

#include <gtest/gtest.h>

#include "engine_load.h"
#include "strategy.h"
#include "support.h"

// The 3 s asked for exceeds a tenth of either limit, so the cap decides: 0.5 s at limit 5, and
// none at limit 0, where no start is expected.
TEST(ApplyEngines, WarmStartGetsATenthOfTheLimitAtMost) {
  auto t = load_text("p pb 2 2 10\n10 1 1 1 1 2 0\n3 1 1 -1 0\n");
  search_strategies s;
  s.warm_start = 3;
  for (int limit : {0, 5}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    t->cutoff_time = limit;
    std::vector<int> init;
    strategy_report report;
    bool found = apply_engines(*t, s, init, report);
    EXPECT_EQ(found, limit > 0);
    EXPECT_EQ(init.empty(), limit == 0) << "the assignment becomes the initial vector";
    // At limit 0 the bound is exactly 0, so any time recorded for the warm start fails.
    EXPECT_LE(report.engines.warm.seconds, limit / 10.0);
  }
}
