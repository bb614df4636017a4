// tarnwick-pbbench INSTANCE... [--seconds S] [--conflicts N] [--cutting-planes | --clauses |
//                  --mixed | --alternate] [--weaken 0|1] [--pb-limit N] [--round-conflicts N]
//                  [--no-rephase] [--seed S] [--trace]
//
// The pseudo-Boolean solver library alone on real files: each instance is
// read with the formats library, its normalised model turned into the
// solver's constraints (hard ones as they are, a soft one through a
// relaxation literal or binary slack literals whose least cost is its
// penalty), and optimised for S seconds of processor time (default 30) or
// N conflicts. Every better assignment is checked against the file's own
// constraints before it counts. One row per instance: when the first
// assignment came and its cost, the best cost, the status, and the rates
// (propagations and conflicts per second) that compare it with the
// clause-learning engine on the same file.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "basis_pms.h"
#include "formats.h"
#include "pb_solver.h"

namespace {

struct options {
  std::vector<const char *> instances;
  double seconds = 30;
  long long conflicts = -1;
  bool clauses = false;
  bool mixed = false;
  bool cutting_planes = false;
  bool alternate = false;
  unsigned seed = 1;
  bool no_rephase = false;
  int round_conflicts = -1;  // neighbourhood_conflicts; -1: the library's default, 0: no rounds
  bool trace = false;
  int pb_limit = -1;  // pb_learnt_limit; -1: the library's default
  int weaken = -1;    // weaken_learnt; -1: the library's default
};

double cpu_seconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

std::vector<pbs::term> terms_of(const Tarnwick &t, int k) {
  std::vector<pbs::term> terms;
  t.with_arrays([&](const auto &a) {
    for (int i = 0; i < t.clause_lit_count[k]; ++i) {
      const auto &l = a.clause_lit[k][i];
      terms.push_back({(long long)l.weight, l.sense ? int(l.var_num) : -int(l.var_num)});
    }
  });
  return terms;
}

// The model into the solver; false with the reason when some part cannot
// be stated exactly.
bool convert(const Tarnwick &t, pbs::solver &s, std::string &why) {
  int next = t.num_vars;
  s.reserve_vars(next);
  std::vector<pbs::term> objective;
  for (int k = 0; k < t.num_clauses; ++k) {
    std::vector<pbs::term> terms = terms_of(t, k);
    long long d = t.degree(k);
    if (t.org_clause_weight[k] == t.top_clause_weight) {
      if (s.add_at_least(terms, d) == pbs::added::refused) {
        why = "hard constraint " + std::to_string(k + 1) + " out of range";
        return false;
      }
      continue;
    }
    long long u = t.soft_unit_weight(k);
    if (d <= 0 || u == 0) continue;
    if (u < 0) {
      why = "a soft constraint of negative weight";
      return false;
    }
    if ((__int128)u * d > (1LL << 62)) {
      why = "soft constraint " + std::to_string(k + 1) + ": penalty past 2^62";
      return false;
    }
    bool all_or_nothing = true;
    for (const auto &x : terms) all_or_nothing = all_or_nothing && x.coef >= d;
    if (all_or_nothing && terms.size() == 1) {
      objective.push_back({u * d, -terms[0].lit});
      continue;
    }
    // Relaxation literals with weights 1, 2, 4, ... (the last what is left)
    // summing to d: the cheapest completion pays u times the shortfall.
    long long left = all_or_nothing ? 1 : d, part = 1;
    while (left > 0) {
      long long take = std::min(part, left);
      ++next;
      long long w = all_or_nothing ? d : take;
      terms.push_back({w, next});
      objective.push_back({u * w, next});
      left -= take;
      part *= 2;
    }
    if (s.add_at_least(terms, d) == pbs::added::refused) {
      why = "soft constraint " + std::to_string(k + 1) + " out of range";
      return false;
    }
  }
  if (!s.set_objective(objective)) {
    why = "objective past 2^62";
    return false;
  }
  return true;
}

struct row {
  double load_s = 0, first_s = -1, run_s = 0;
  long long first_cost = 0, best_cost = 0;
  bool found = false, wrong = false;
  pbs::status status = pbs::status::unknown;
  long long literals = 0;
};

const char *status_name(pbs::status s) {
  switch (s) {
    case pbs::status::optimal: return "OPT";
    case pbs::status::infeasible: return "UNSAT";
    case pbs::status::unknown: return "limit";
    default: return "?";
  }
}

void run(const char *path, const options &o) {
  double t0 = cpu_seconds();
  Tarnwick t;
  instance_info info;
  std::string error;
  if (load_file(t, path, input_format::automatic, info, error) != load_status::ok) {
    std::printf("%s: %s\n", path, error.c_str());
    return;
  }
  pbs::options so;
  if (o.clauses) so.analysis = pbs::learning::clauses;
  if (o.mixed) so.analysis = pbs::learning::mixed;
  if (o.cutting_planes) so.analysis = pbs::learning::cutting_planes;
  if (o.alternate) so.analysis = pbs::learning::alternate;
  so.seed = o.seed;
  so.rephase_at_restart = !o.no_rephase;
  if (o.round_conflicts == 0) so.neighbourhoods = false;
  if (o.round_conflicts > 0) so.neighbourhood_conflicts = o.round_conflicts;
  if (o.pb_limit >= 0) so.pb_learnt_limit = o.pb_limit;
  if (o.weaken >= 0) so.weaken_learnt = o.weaken != 0;
  pbs::solver s(0, so);
  row r;
  for (int k = 0; k < t.num_clauses; ++k) r.literals += t.clause_lit_count[k];
  if (!convert(t, s, error)) {
    std::printf("%s: refused: %s\n", path, error.c_str());
    return;
  }
  double store_per_literal = double(s.memory_bytes()) / double(std::max(r.literals, 1LL));
  double t1 = cpu_seconds();
  r.load_s = t1 - t0;
  s.on_solution([&](const std::vector<std::int8_t> &m, long long) {
    std::vector<int> a(t.num_vars + 1, 0);
    for (int v = 1; v <= t.num_vars; ++v) a[v] = m[v];
    long long cost = 0;
    std::string why;
    if (!original_cost(info, a.data(), cost, why)) {
      r.wrong = true;
      std::printf("%s: WRONG assignment: %s\n", path, why.c_str());
      return;
    }
    if (!r.found) r.first_s = cpu_seconds() - t1, r.first_cost = cost;
    if (r.found && cost > r.best_cost) return;
    r.found = true;
    r.best_cost = cost;
    if (o.trace) std::printf("  %.2f s  cost %lld\n", cpu_seconds() - t1, cost);
  });
  pbs::limits lim;
  lim.conflicts = o.conflicts;
  double end = t1 + o.seconds;
  if (o.conflicts < 0) lim.stop = [end] { return cpu_seconds() >= end; };
  r.status = s.optimise(lim);
  r.run_s = cpu_seconds() - t1;
  const pbs::counters &c = s.stats();
  const char *name = std::strrchr(path, '/') ? std::strrchr(path, '/') + 1 : path;
  auto cost_text = [](bool found, long long v) { return found ? std::to_string(v) : std::string("-"); };
  std::printf("%-40.40s %9lld %6.2f %7.2f %14s %14s %-6s %9lld %7.0f %9.0f %7lld %5lld %7lld %6.1f %6.1f%s\n",
              name, r.literals, r.load_s, r.first_s, cost_text(r.found, r.first_cost).c_str(),
              cost_text(r.found, r.best_cost).c_str(), status_name(r.status), c.conflicts,
              c.conflicts / std::max(r.run_s, 1e-9), c.propagations / std::max(r.run_s, 1e-9),
              c.learnt - c.learnt_clauses, c.clause_fallbacks, c.learnt_literals / std::max(c.learnt, 1LL),
              store_per_literal, double(s.memory_bytes()) / double(std::max(r.literals, 1LL)),
              r.wrong ? "  WRONG" : "");
  if (o.trace) {
    std::printf("  %lld rounds, %lld better assignments from them; %lld decisions, %lld restarts\n",
                c.rounds, c.round_solutions, c.decisions, c.restarts);
  }
  std::fflush(stdout);
}

int usage() {
  std::fprintf(stderr,
               "usage: tarnwick-pbbench INSTANCE... [--seconds S] [--conflicts N] [--cutting-planes | "
               "--clauses | --mixed | --alternate] [--weaken 0|1] [--pb-limit N] "
               "[--round-conflicts N] [--no-rephase] [--seed S] [--trace]\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) {
      o.seconds = std::atof(argv[++i]);
    } else if (a == "--conflicts" && i + 1 < argc) {
      o.conflicts = std::atoll(argv[++i]);
    } else if (a == "--clauses") {
      o.clauses = true;
    } else if (a == "--cutting-planes") {
      o.cutting_planes = true;
    } else if (a == "--mixed") {
      o.mixed = true;
    } else if (a == "--seed" && i + 1 < argc) {
      o.seed = unsigned(std::atol(argv[++i]));
    } else if (a == "--no-rephase") {
      o.no_rephase = true;
    } else if (a == "--round-conflicts" && i + 1 < argc) {
      o.round_conflicts = std::atoi(argv[++i]);
    } else if (a == "--alternate") {
      o.alternate = true;
    } else if (a == "--pb-limit" && i + 1 < argc) {
      o.pb_limit = std::atoi(argv[++i]);
    } else if (a == "--weaken" && i + 1 < argc) {
      o.weaken = std::atoi(argv[++i]);
    } else if (a == "--trace") {
      o.trace = true;
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      o.instances.push_back(argv[i]);
    }
  }
  if (o.instances.empty()) return usage();
  std::printf("%-40s %9s %6s %7s %14s %14s %-6s %9s %7s %9s %7s %5s %7s %6s %6s\n", "instance", "literals",
              "load_s", "first_s", "first", "best", "status", "conflicts", "confl/s", "props/s",
              "pblearn", "fallb", "avglen", "B/lit0", "B/lit");
  for (const char *p : o.instances) run(p, o);
}
