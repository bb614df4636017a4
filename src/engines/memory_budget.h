// The run's memory: one budget for the search and every complete engine
// beside it, a share of it for each engine, estimated before the engine
// starts from the model's size, and enforced in the engine's child.
//
// The search's own memory (the process's resident size when the engines
// are planned) comes off the budget first. z3's warm start runs alone,
// before the others, and may have what is left. The engines in turns (cbc,
// the clause-learning engine, the pseudo-Boolean engine) live at the same
// time, paused between turns but holding their memory, so they share it:
// the smaller needs are met first, and the rest is split between the
// larger ones. An engine whose estimate is above its share is skipped; the
// clause-learning engine instead builds the encodings that fit its share,
// and is skipped only when its hard constraints, as clauses, would not. Under the default
// budget no engine has more than the larger of the search's own memory
// and default_engine_floor, so that a large model's engines take at most
// about as much as the search; a budget given on the command line is
// shared by the rule above alone.
//
// In the child, the share is a limit on its data (RLIMIT_DATA, above what
// it inherits from this process): an engine that needs more than its
// estimate ends with its share exhausted, alone, and the run goes on.
#ifndef TARNWICK_MEMORY_BUDGET_H
#define TARNWICK_MEMORY_BUDGET_H

#include <string>

#include "basis_pms.h"

// The engines that have shares, in this order.
enum memory_engine { memory_z3 = 0, memory_cbc, memory_cdcl, memory_pb };
const int memory_engine_count = 4;

// "z3", "cbc", "cdcl", "pb".
const char *memory_engine_name(int engine);

struct memory_budget {
  long long bytes = 0;      // the whole budget; 0: none (no estimate, no limit)
  bool by_default = false;  // the machine's default: each share capped (above)
};

// The least cap of an engine's share under the default budget.
const long long default_engine_floor = 512LL << 20;

// Half of the memory this process may use now: MemAvailable of
// /proc/meminfo, or what the cgroup's limit leaves when that is less
// (cgroup v2 memory.max less memory.current, or v1's limit less usage).
// 0 when neither can be read.
long long default_memory_bytes();

// Resident bytes of this process now (VmRSS); 0 when unknown.
long long resident_bytes();

// The memory an engine would take beyond what its child inherits, from
// the model's size (literals, constraints, variables, the coefficients'
// magnitudes), by the bytes per literal measured at 10M literals
// (bench/QUALITY.md).
long long estimate_engine_bytes(int engine, const Tarnwick &solver);

struct memory_plan {
  long long budget = 0;  // 0: no budget, every share unlimited
  long long search = 0;  // the search's own, off the budget
  long long needs[memory_engine_count] = {};
  long long share[memory_engine_count] = {};  // the child's limit; 0: unlimited
  bool skipped[memory_engine_count] = {};
};

// The shares for the engines marked in `on` (z3 on its own, the others
// together), with `search` bytes for the search's own.
memory_plan plan_memory(const Tarnwick &solver, const memory_budget &budget,
                        const bool on[memory_engine_count], long long search);

// The same from the engines' estimates `needs`.
memory_plan share_memory(const long long needs[memory_engine_count],
                         const bool on[memory_engine_count], const memory_budget &budget,
                         long long search);

// "skipped: needs about N MB, its share M MB of the B MB budget".
std::string memory_refusal(const memory_plan &plan, int engine);

// In an engine's child: limits its data to what it has now plus `bytes`
// (and a margin for its threads' stacks and the allocator); nothing when
// `bytes` is 0, and in a build with AddressSanitizer, whose shadow memory
// counts as data.
void limit_child_memory(long long bytes);

#endif
