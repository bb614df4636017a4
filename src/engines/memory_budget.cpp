// The memory budget of a run and the engines' shares of it.
#include "memory_budget.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Bytes per literal occurrence (per nonzero, for cbc) that each engine
// takes beyond what its child inherits, measured with /usr/bin/time -v on
// the generated 10M-literal clause and knapsack files less the search's
// own resident size (bench/QUALITY.md, "Memory"), rounded up.
const long long z3_bytes_per_clause_literal = 150, z3_bytes_per_literal = 220;
const long long cbc_bytes_per_nonzero = 260;
// The clause-learning engine's own figure (cdcl_engine.cpp), over the
// literals of its encoding: a clause is as long as it is written, a
// cardinality or general constraint some times longer (totalizers and
// BDDs grow with the degree; this is for the plan only, the engine
// measures its encodings itself).
const long long cdcl_bytes_per_literal = 96;
const long long cdcl_encoding_factor = 4;
// The pseudo-Boolean engine keeps the constraints as they are: a literal
// and its coefficient per term, a watch or occurrence per term, and per
// variable its assignment, reason, activity and phases.
// Measured at 10M literals: 40 bytes per literal of the clause file, 53
// of the knapsack file (whose coefficients it stores).
const long long pb_bytes_per_clause_literal = 36, pb_bytes_per_literal = 48;
const long long pb_bytes_per_variable = 16, pb_bytes_per_row = 8;
// Per constraint or column, whatever the engine: its header, bounds, name.
const long long bytes_per_constraint = 64;
// Above the share in the child: thread stacks, the allocator's arenas.
const long long child_margin = 64LL << 20;

struct model_size {
  long long literals = 0, clause_literals = 0, hard_literals = 0, constraints = 0, variables = 0;
};

model_size size_of(const Tarnwick &t) {
  model_size s;
  s.constraints = t.num_clauses;
  s.variables = t.num_vars;
  for (int k = 0; k < t.num_clauses; ++k) {
    long long n = t.clause_lit_count[k];
    s.literals += n;
    // A constraint whose every coefficient reaches its degree is a clause.
    bool clause = t.with_arrays([&](const auto &a) {
      for (int i = 0; i < n; ++i)
        if ((long long)a.clause_lit[k][i].weight < t.degree(k)) return false;
      return true;
    });
    if (clause) s.clause_literals += n;
    if (t.org_clause_weight[k] == t.top_clause_weight) s.hard_literals += n;
  }
  return s;
}

// A number from a line "NAME: N kB" of a /proc file, in bytes; -1 if none.
long long proc_field(const char *path, const char *name) {
  std::ifstream in(path);
  std::string line;
  size_t length = std::strlen(name);
  while (std::getline(in, line))
    if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':')
      return std::atoll(line.c_str() + length + 1) * 1024;
  return -1;
}

// The first number in a file, or -1 ("max" and missing files too).
long long file_number(const std::string &path) {
  std::ifstream in(path);
  long long value = -1;
  if (!(in >> value)) return -1;
  return value;
}

// What this process's cgroup leaves it, or -1 when it has no limit.
long long cgroup_room() {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  long long least = -1;
  while (std::getline(in, line)) {
    // "0::PATH" in v2; "N:memory:PATH" in v1.
    size_t colon = line.find(':'), second = line.find(':', colon + 1);
    if (colon == std::string::npos || second == std::string::npos) continue;
    std::string controllers = line.substr(colon + 1, second - colon - 1);
    std::string path = line.substr(second + 1);
    long long limit = -1, used = -1;
    if (controllers.empty()) {
      limit = file_number("/sys/fs/cgroup" + path + "/memory.max");
      used = file_number("/sys/fs/cgroup" + path + "/memory.current");
    } else if (controllers == "memory") {
      limit = file_number("/sys/fs/cgroup/memory" + path + "/memory.limit_in_bytes");
      used = file_number("/sys/fs/cgroup/memory" + path + "/memory.usage_in_bytes");
    }
    // v1 says "no limit" with a huge number.
    if (limit <= 0 || limit >= (1LL << 60)) continue;
    long long room = std::max(0LL, limit - std::max(0LL, used));
    least = least < 0 ? room : std::min(least, room);
  }
  return least;
}

// Whole MB, to the nearest, but at least 1 for anything: "about 0 MB"
// would say nothing.
long long mb(long long bytes) { return bytes > 0 ? std::max(1LL, (bytes + (1LL << 19)) >> 20) : 0; }

}  // namespace

const char *memory_engine_name(int engine) {
  static const char *const names[memory_engine_count] = {"z3", "cbc", "cdcl", "pb"};
  return engine >= 0 && engine < memory_engine_count ? names[engine] : "?";
}

long long default_memory_bytes() {
  long long available = proc_field("/proc/meminfo", "MemAvailable");
  long long cgroup = cgroup_room();
  if (cgroup >= 0 && (available < 0 || cgroup < available)) available = cgroup;
  return available > 0 ? available / 2 : 0;
}

long long resident_bytes() { return std::max(0LL, proc_field("/proc/self/status", "VmRSS")); }

long long estimate_engine_bytes(int engine, const Tarnwick &t) {
  model_size s = size_of(t);
  long long fixed = bytes_per_constraint * s.constraints;
  switch (engine) {
    case memory_z3:
      return z3_bytes_per_clause_literal * s.clause_literals +
             z3_bytes_per_literal * (s.literals - s.clause_literals) + fixed;
    case memory_cbc:
      // A soft constraint's slack column adds a nonzero.
      return cbc_bytes_per_nonzero * (s.literals + t.num_sclauses) + fixed + 2 * fixed;
    case memory_cdcl: {
      long long encoded = s.clause_literals + s.constraints +
                          cdcl_encoding_factor * (s.literals - s.clause_literals);
      return cdcl_bytes_per_literal * encoded;
    }
    case memory_pb:
      return pb_bytes_per_clause_literal * s.clause_literals +
             pb_bytes_per_literal * (s.literals - s.clause_literals) +
             pb_bytes_per_variable * s.variables + pb_bytes_per_row * s.constraints;
  }
  return 0;
}

memory_plan plan_memory(const Tarnwick &t, const memory_budget &budget,
                        const bool on[memory_engine_count], long long search) {
  long long needs[memory_engine_count] = {};
  if (budget.bytes > 0)
    for (int e = 0; e < memory_engine_count; ++e)
      if (on[e]) needs[e] = estimate_engine_bytes(e, t);
  memory_plan plan = share_memory(needs, on, budget, search);
  // The clause-learning engine builds what fits, but its hard constraints
  // take at least their literals as clauses: below that it would only
  // spend its first turns finding out.
  if (on[memory_cdcl] && plan.share[memory_cdcl] > 0 &&
      cdcl_bytes_per_literal * size_of(t).hard_literals > plan.share[memory_cdcl])
    plan.skipped[memory_cdcl] = true;
  return plan;
}

memory_plan share_memory(const long long needs[memory_engine_count],
                         const bool on[memory_engine_count], const memory_budget &budget,
                         long long search) {
  memory_plan plan;
  if (budget.bytes <= 0) return plan;
  plan.budget = budget.bytes;
  plan.search = search;
  const long long room = std::max(0LL, budget.bytes - search);
  const long long cap = budget.by_default ? std::max(search, default_engine_floor) : (1LL << 62);
  for (int e = 0; e < memory_engine_count; ++e)
    if (on[e]) plan.needs[e] = needs[e];
  // z3 runs alone.
  if (on[memory_z3]) {
    plan.share[memory_z3] = std::min(room, cap);
    plan.skipped[memory_z3] = plan.needs[memory_z3] > plan.share[memory_z3];
    if (!plan.skipped[memory_z3]) plan.share[memory_z3] = std::max(1LL, plan.share[memory_z3]);
  }
  // The engines in turns, the smallest need first; each takes what it
  // needs when that is within an even split of what is left.
  int order[] = {memory_cbc, memory_cdcl, memory_pb};
  std::sort(order, order + 3, [&](int a, int b) { return plan.needs[a] < plan.needs[b]; });
  int waiting = 0;
  for (int e : order) waiting += on[e] ? 1 : 0;
  long long left = room;
  int kept = 0;
  for (int e : order) {
    if (!on[e]) continue;
    long long even = std::min(cap, left / waiting--);
    if (plan.needs[e] <= even) {
      plan.share[e] = plan.needs[e];
    } else if (e == memory_cdcl && even > 0) {
      plan.share[e] = even;  // it builds what fits
    } else {
      plan.share[e] = even;  // for the message
      plan.skipped[e] = true;
      continue;
    }
    left -= plan.share[e];
    ++kept;
  }
  // What is left is headroom, split evenly within the cap.
  for (int e : order)
    if (on[e] && !plan.skipped[e])
      plan.share[e] = std::max(1LL, std::min(cap, plan.share[e] + left / std::max(kept, 1)));
  return plan;
}

std::string memory_refusal(const memory_plan &plan, int engine) {
  return "skipped: needs about " + std::to_string(mb(plan.needs[engine])) + " MB, its share " +
         std::to_string(mb(plan.share[engine])) + " MB of the " + std::to_string(mb(plan.budget)) +
         " MB budget";
}

void limit_child_memory(long long bytes) {
  // AddressSanitizer's shadow and allocator count as data: no limit in a
  // sanitized build.
#if defined(__SANITIZE_ADDRESS__)
  bytes = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  bytes = 0;
#endif
#endif
  if (bytes <= 0) return;
  long long has = std::max(0LL, proc_field("/proc/self/status", "VmData"));
  rlimit limit;
  limit.rlim_cur = limit.rlim_max = (rlim_t)(has + bytes + child_margin);
  setrlimit(RLIMIT_DATA, &limit);
}
