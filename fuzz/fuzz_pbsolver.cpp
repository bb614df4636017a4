// Fuzz target of the pseudo-Boolean solver: the bytes make a tiny
// instance (at most 10 variables; coefficients from 1 to 2^63 - 1 of
// either sign, constraints of every relation, an objective), which is
// optimised and then solved under assumptions; everything is checked
// against brute force: the status, the optimum and its proof, every model,
// every core, and every learnt constraint on every solution it may not
// cut off.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pb_instances.h"
#include "pb_solver.h"

namespace {

class bytes {
 public:
  bytes(const uint8_t *d, size_t n) : d_(d), n_(n) {}
  bool empty() const { return i_ >= n_; }
  unsigned next() { return i_ < n_ ? d_[i_++] : 0; }
  // A coefficient of a magnitude class chosen by the byte: small, 32-bit,
  // large or at the top of the 64-bit range.
  long long coefficient() {
    unsigned k = next();
    long long m;
    switch (k % 4) {
      case 0: m = 1 + (k >> 2) % 9; break;
      case 1: m = 1 + (long long)(next() | next() << 8) * 3331; break;
      case 2: m = 1000000000000000000LL / (1 + (k >> 2) % 7); break;
      default: m = LLONG_MAX - (k >> 2); break;
    }
    return (next() & 1) ? -m : m;
  }

 private:
  const uint8_t *d_;
  size_t n_, i_ = 0;
};

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "fuzz_pbsolver: %s\n", what);
  std::abort();
}

pbt::instance decode(bytes &b) {
  pbt::instance in;
  in.n = 1 + int(b.next() % 10);
  int rows = int(b.next() % 12);
  auto literal = [&] {
    int v = 1 + int(b.next() % unsigned(in.n));
    return (b.next() & 1) ? -v : v;
  };
  for (int r = 0; r < rows && !b.empty(); ++r) {
    pbt::row row;
    int len = int(b.next() % 6);
    for (int k = 0; k < len; ++k) row.terms.push_back({b.coefficient(), literal()});
    unsigned rel = b.next() % 3;
    row.rel = rel == 0 ? pbt::relation::at_least : rel == 1 ? pbt::relation::at_most : pbt::relation::equal;
    row.rhs = b.coefficient() / (1 + (b.next() % 4 == 0 ? 0 : 1000));
    in.rows.push_back(row);
  }
  int terms = int(b.next() % 8);
  for (int k = 0; k < terms; ++k) in.objective.push_back({b.coefficient(), literal()});
  return in;
}

void check_learnts(const pbs::solver &s, const pbt::truth &t, bool bounded, long long bound) {
  for (const pbs::normal_constraint &c : s.learnt_constraints()) {
    for (size_t k = 0; k < t.solutions.size(); ++k) {
      if (bounded && t.costs[k] >= bound) continue;
      if (!pbt::satisfies(c, t.solutions[k])) fail(("unsound learnt " + pbt::describe(c)).c_str());
    }
  }
}

void check_model(const pbt::instance &in, const std::vector<std::int8_t> &m) {
  if (int(m.size()) < in.n + 1) fail("short model");
  for (const pbt::row &r : in.rows) {
    if (!pbt::holds(r, m)) fail("a model violates a constraint");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  bytes b(data, size);
  pbs::options o;
  unsigned mode = b.next();
  const pbs::learning how[] = {pbs::learning::cutting_planes, pbs::learning::clauses,
                               pbs::learning::mixed, pbs::learning::alternate};
  o.analysis = how[(mode & 1) | ((mode >> 6) & 2)];
  o.weaken_learnt = (mode & 64) == 0;
  o.alternate_conflicts = 3;
  if (mode & 2) o.restart_unit = 2, o.first_reduce = 4, o.reduce_increment = 1;
  if (mode & 4) o.first_full_search = 1 + (mode >> 3), o.neighbourhood_conflicts = 1 + (mode >> 5);
  o.seed = mode;
  pbt::instance in = decode(b);
  // Costs above 64 bits cannot be compared with the solver's.
  __int128 magnitude = 0;
  for (const auto &t : in.objective) magnitude += t.coef < 0 ? -(__int128)t.coef : t.coef;
  if (magnitude > LLONG_MAX) in.objective.clear();
  pbt::truth t = pbt::brute_force(in);
  pbs::solver s(0, o);
  if (!pbt::load(s, in)) return 0;  // refused: outside the exact range
  bool objective = s.set_objective(in.objective);
  long long last = LLONG_MAX;
  s.on_solution([&](const std::vector<std::int8_t> &m, long long c) {
    check_model(in, m);
    if (objective && c != pbt::cost(in, m)) fail("a reported cost is not the model's");
    if (c >= last) fail("a reported cost is no better");
    check_learnts(s, t, last != LLONG_MAX, last);
    last = c;
  });
  pbs::limits lim;
  lim.conflicts = 200000;  // tiny instances end far below this
  pbs::status st = s.optimise(lim);
  if (st == pbs::status::unknown) fail("no end on a tiny instance");
  if (!t.feasible && st != pbs::status::infeasible) fail("a model of an infeasible instance");
  if (t.feasible && st != pbs::status::optimal) fail("a feasible instance called infeasible");
  if (t.feasible) {
    check_model(in, s.best_model());
    if (objective && s.upper_bound() != t.optimum) fail("a false optimum");
  }
  // Assumptions on a fresh solver, with the bound of the optimum.
  pbs::solver a(0, o);
  pbt::load(a, in);
  bool bounded = objective && t.feasible && a.set_objective(in.objective);
  long long bound = bounded ? t.optimum + 1 : 0;  // the solver keeps costs below 2^62
  if (bounded) a.tighten(bound);
  while (!b.empty()) {
    std::vector<int> as;
    int k = int(b.next() % 4);
    for (int i = 0; i < k; ++i) {
      int v = 1 + int(b.next() % unsigned(in.n));
      as.push_back((b.next() & 1) ? -v : v);
    }
    pbs::status r = a.solve(lim, as);
    if (r == pbs::status::sat) {
      check_model(in, a.model());
      if (bounded && pbt::cost(in, a.model()) > t.optimum) fail("a model above the bound");
      for (int l : as) {
        if (a.model()[std::abs(l)] != (l > 0 ? 1 : 0)) fail("a model against an assumption");
      }
    } else if (r == pbs::status::unsat) {
      for (size_t k2 = 0; k2 < t.solutions.size(); ++k2) {
        if (bounded && t.costs[k2] > t.optimum) continue;
        bool all = true;
        for (int f : a.failed()) all = all && t.solutions[k2][std::abs(f)] == (f > 0 ? 1 : 0);
        if (all) fail("a solution satisfies the core");
      }
    } else if (r == pbs::status::unknown || t.feasible) {
      fail("an unexpected status under assumptions");
    }
    check_learnts(a, t, bounded, bound);
  }
  return 0;
}
