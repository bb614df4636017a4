// Roles of the jobs.
#include "roles.h"

#include <sstream>

namespace {

// One table serves both directions: role_name goes from role to text, parse_roles from text to
// role, so a new role needs its entry here.
struct role_entry {
  job_role role;
  const char *name;
};

const role_entry kRoles[] = {{job_role::turns, "turns"},    {job_role::search, "search"},
                             {job_role::milp, "milp"},      {job_role::cdcl, "cdcl"},
                             {job_role::pb, "pb"},          {job_role::learning, "learning"},
                             {job_role::engines, "engines"}};

}  // namespace

const char *role_name(job_role role) {
  for (const role_entry &e : kRoles)
    if (e.role == role) return e.name;
  return "search";
}

// Names must match exactly, with no trimming, and repeats are kept in order. On failure `roles`
// still holds the names read before the bad one.
bool parse_roles(const std::string &text, std::vector<job_role> &roles, std::string &error) {
  roles.clear();
  std::stringstream words(text);
  std::string word;
  bool any = false;
  while (std::getline(words, word, ',')) {
    any = true;
    bool known = false;
    for (const role_entry &e : kRoles)
      if (word == e.name) {
        roles.push_back(e.role);
        known = true;
      }
    if (!known) {
      error = word.empty() ? "an empty role in \"" + text + "\""
                           : "unknown role \"" + word +
                                 "\" (roles: turns, search, milp, cdcl, pb, learning, engines)";
      return false;
    }
  }
  // getline sees no word after a final comma.
  if (!any || text.back() == ',') {
    error = "an empty role in \"" + text + "\"";
    return false;
  }
  return true;
}

std::vector<job_role> roles_for(int jobs, bool milp, bool cdcl, bool pb,
                                const std::vector<job_role> &given) {
  std::vector<job_role> roles;
  // A given list overrides the engine flags; entries past `jobs` are dropped.
  if (!given.empty()) {
    for (int j = 0; j < jobs; ++j)
      roles.push_back(j < (int)given.size() ? given[j] : job_role::search);
    return roles;
  }
  if (jobs <= 1) return {job_role::turns};
  roles.push_back(job_role::search);
  std::vector<job_role> own;  // the engines that are on, each in a role of its own
  if (milp) own.push_back(job_role::milp);
  if (cdcl) own.push_back(job_role::cdcl);
  if (pb) own.push_back(job_role::pb);
  const size_t slots = (size_t)jobs - 1;
  // Stops one slot short, so the last is free for a single engine or a shared role. With 3 jobs
  // and all engines on, slots is 2: milp is placed here and learning follows.
  for (size_t i = 0; i < own.size() && i + 1 < slots; ++i) roles.push_back(own[i]);
  if (own.size() == slots) {
    roles.push_back(own.back());
  } else if (own.size() > slots) {
    // The last job runs the engines left in turns: with cbc among them
    // (only at 2 jobs) every engine's role, else the learning ones.
    roles.push_back(milp && slots == 1 ? job_role::engines : job_role::learning);
  }
  while ((int)roles.size() < jobs) roles.push_back(job_role::search);
  return roles;
}

// Of these three tests, learning fails only this one; engines passes all.
bool role_runs_milp(job_role role) {
  return role == job_role::turns || role == job_role::milp || role == job_role::engines;
}

bool role_runs_cdcl(job_role role) {
  return role == job_role::turns || role == job_role::cdcl || role == job_role::learning ||
         role == job_role::engines;
}

bool role_runs_pb(job_role role) {
  return role == job_role::turns || role == job_role::pb || role == job_role::learning ||
         role == job_role::engines;
}

// Growth 1 keeps turns from lengthening by round. With the search and one engine of positive
// weight live, turn_length gives 0.5 * 1 * 2 * 1 = 1 second for the engine and 0 for the search.
share_rule role_share_rule(job_role role, const share_rule &rule) {
  if (role == job_role::turns || role == job_role::search) return rule;
  share_rule r = rule;
  r.search_weight = 0;
  r.first_turn = 0.5;
  r.growth = 1;
  return r;
}
