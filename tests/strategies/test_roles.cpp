// The roles of the jobs of a run on several processors.
#include <gtest/gtest.h>

#include "roles.h"

namespace {

std::string names(const std::vector<job_role> &roles) {
  std::string text;
  for (job_role r : roles) text += std::string(text.empty() ? "" : ",") + role_name(r);
  return text;
}

}  // namespace

TEST(Roles, TheRuleByTheNumberOfJobs) {
  struct row {
    int jobs;
    bool milp, cdcl, pb;
    const char *given;
    const char *roles;
  };
  const std::vector<row> rows = {
      {1, true, true, true, "", "turns"},
      {1, false, false, false, "", "turns"},
      {2, true, true, true, "", "search,engines"},
      {2, true, true, false, "", "search,engines"},
      {2, true, false, false, "", "search,milp"},
      {2, false, true, false, "", "search,cdcl"},
      {2, false, true, true, "", "search,learning"},
      {2, false, false, true, "", "search,pb"},
      {2, false, false, false, "", "search,search"},
      {3, true, true, true, "", "search,milp,learning"},
      {3, true, true, false, "", "search,milp,cdcl"},
      {3, true, false, true, "", "search,milp,pb"},
      {3, false, true, false, "", "search,cdcl,search"},
      {4, true, true, true, "", "search,milp,cdcl,pb"},
      {4, true, true, false, "", "search,milp,cdcl,search"},
      {6, true, true, true, "", "search,milp,cdcl,pb,search,search"},
      // --roles: the first jobs as given, the rest search, whatever is on.
      {4, true, true, true, "milp,turns", "milp,turns,search,search"},
      {2, false, false, false, "cdcl,cdcl,cdcl", "cdcl,cdcl"},
  };
  for (const row &c : rows) {
    SCOPED_TRACE(std::to_string(c.jobs) + " jobs, given " + c.given);
    std::vector<job_role> given;
    std::string error;
    if (*c.given != '\0') {
      ASSERT_TRUE(parse_roles(c.given, given, error)) << error;
    }
    std::vector<job_role> roles = roles_for(c.jobs, c.milp, c.cdcl, c.pb, given);
    EXPECT_EQ(names(roles), c.roles);
    if (!given.empty()) continue;
    // Every engine that is on runs in one job (a role's engine that is off
    // does not run in it).
    for (auto runs : {role_runs_milp, role_runs_cdcl, role_runs_pb}) {
      int jobs_running = 0;
      for (job_role r : roles) jobs_running += runs(r) ? 1 : 0;
      bool on = runs == role_runs_milp ? c.milp : runs == role_runs_cdcl ? c.cdcl : c.pb;
      if (on) {
        EXPECT_EQ(jobs_running, 1);
      }
    }
  }
}

TEST(Roles, AListOfUnknownOrEmptyNamesIsRefused) {
  for (const char *text : {"", ",", "search,", ",search", "search,,milp", "cbc", "Search"}) {
    SCOPED_TRACE(text);
    std::vector<job_role> roles;
    std::string error;
    EXPECT_FALSE(parse_roles(text, roles, error));
    EXPECT_FALSE(error.empty());
  }
  std::vector<job_role> roles;
  std::string error;
  ASSERT_TRUE(parse_roles("turns,search,milp,cdcl,pb,learning,engines", roles, error)) << error;
  EXPECT_EQ(names(roles), "turns,search,milp,cdcl,pb,learning,engines");
}

// An engine role's search only keeps the clock: it has no share, by its
// weight or by its gains, until its engines have all ended.
TEST(Roles, TheSearchOfAnEngineRoleHasNoShare) {
  share_rule rule = role_share_rule(job_role::engines, share_rule());
  turn_shares shares(rule);
  for (int e : {search_engine, milp_engine_index, cdcl_engine_index}) shares.add(e);
  shares.record(search_engine, 0.01, 1);  // it found the first assignment
  shares.record(milp_engine_index, 1, 0.1);
  EXPECT_EQ(shares.share(search_engine), 0);
  EXPECT_EQ(shares.turn_length(search_engine), 0);
  EXPECT_NEAR(shares.share(milp_engine_index) + shares.share(cdcl_engine_index), 1, 1e-12);
  // Turns of a constant length: a best from another job waits at most one.
  double first = shares.turn_length(milp_engine_index);
  shares.next_round();
  EXPECT_DOUBLE_EQ(shares.turn_length(milp_engine_index), first);
  shares.retire(milp_engine_index);
  shares.retire(cdcl_engine_index);
  EXPECT_EQ(shares.share(search_engine), 1) << "alone, the search has it all";
  EXPECT_GT(shares.turn_length(search_engine), 0);
  // The single job's rule is kept.
  EXPECT_EQ(role_share_rule(job_role::turns, share_rule()).search_weight, 3);
}
