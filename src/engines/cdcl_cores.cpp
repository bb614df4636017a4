// Cores under assumptions on CaDiCaL, relaxed by totalizers.
#include "cdcl_cores.h"

#include <algorithm>
#include <cadical.hpp>
#include <map>

#include "engine_child.h"

namespace {

// Conflicts of each solve that trims or minimises a core, or exhausts a
// relaxed one: cheap, so that a hard one is given up rather than waited for.
const int shrink_conflicts = 1000;
// Cores of at most this many literals are minimised, a literal at a time.
const size_t minimise_most = 32;
// Solves on a core's literals alone while it keeps shrinking.
const int trims = 3;

}  // namespace

core_bounds::core_bounds(const std::vector<weighted_lit> &terms, __int128 offset,
                         CaDiCaL::Solver &solver, clause_sink &sink, long long budget)
    : s_(solver), sink_(sink), budget_(budget), bound_(offset) {
  // A variable's two literals: exactly one holds, so the lighter weight is
  // paid in any case.
  std::map<int, std::pair<__int128, __int128>> by_var;  // (true, false) weights
  for (const auto &t : terms) {
    auto &w = by_var[std::abs(t.lit)];
    (t.lit > 0 ? w.first : w.second) += t.coef;
  }
  for (const auto &[v, w] : by_var) {
    __int128 both = std::min(w.first, w.second);
    bound_ += both;
    if (w.first > both) softs_.push_back({v, (long long)(w.first - both), -1, 0});
    if (w.second > both) softs_.push_back({-v, (long long)(w.second - both), -1, 0});
  }
  for (const auto &s : softs_) threshold_ = std::max(threshold_, s.weight);
}

std::vector<int> core_bounds::stratum() const {
  std::vector<int> in;
  for (int i = 0; i < (int)softs_.size(); ++i)
    if (softs_[i].weight > 0 && softs_[i].weight >= threshold_) in.push_back(i);
  return in;
}

// The next stratum: down to the heaviest weight below, and at least to
// half the present threshold, so that there are at most 63 strata.
void core_bounds::lower_threshold() {
  long long below = 0;
  for (const auto &s : softs_)
    if (s.weight > 0 && s.weight < threshold_) below = std::max(below, s.weight);
  threshold_ = std::max(1LL, std::min(below, threshold_ / 2));
}

int core_bounds::solve_assuming(const std::vector<int> &softs, int conflicts) {
  for (int i : softs) s_.assume(-softs_[i].lit);
  s_.limit("conflicts", conflicts);
  return s_.solve();
}

std::vector<int> core_bounds::failed_of(const std::vector<int> &softs) {
  std::vector<int> core;
  for (int i : softs)
    if (s_.failed(-softs_[i].lit)) core.push_back(i);
  return core;
}

// Trims the core by solving on its own literals again, then, when it is
// small, drops each literal whose absence still leaves a core, the
// lightest first (dropping them raises the core's least weight).
void core_bounds::shrink(std::vector<int> &core) {
  for (int k = 0; k < trims && core.size() > 1; ++k) {
    if (solve_assuming(core, shrink_conflicts) != 20) break;
    std::vector<int> less = failed_of(core);
    if (less.empty() || less.size() >= core.size()) break;
    core.swap(less);
  }
  if (core.size() > minimise_most) return;
  std::stable_sort(core.begin(), core.end(),
                   [this](int a, int b) { return softs_[a].weight < softs_[b].weight; });
  for (size_t i = 0; i < core.size() && core.size() > 1;) {
    std::vector<int> without = core;
    without.erase(without.begin() + (long)i);
    std::vector<int> less;
    if (solve_assuming(without, shrink_conflicts) == 20) less = failed_of(without);
    if (less.empty()) {
      ++i;
      continue;
    }
    core.swap(less);
  }
}

// Soft literal i gives up w of its weight; a spent output of a totalizer
// hands over to the next one, which its core still owes.
void core_bounds::spend(int i, long long w) {
  softs_[i].weight -= w;
  if (softs_[i].weight == 0 && softs_[i].core >= 0) add_output(softs_[i].core, softs_[i].count + 1);
}

// The soft literal "at least `count` of core c's inputs", at the core's
// weight; the totalizer is built again with twice the cap when it has no
// such output yet.
void core_bounds::add_output(int c, long long count) {
  relaxed &r = relaxed_[c];
  const long long n = (long long)r.inputs.size();
  if (count > n) return;  // all of them: nothing more to owe
  if (count > r.sum.cap() + 1) {
    long long cap = std::min(n - 1, std::max(count - 1, 2 * r.sum.cap() + 1));
    totalizer wider;
    if (!wider.build(r.inputs, cap, sink_, budget_ - used_)) {
      complete_ = false;  // owed but not made: the bound stays lower
      return;
    }
    used_ += wider.literals();
    r.sum = std::move(wider);
  }
  for (const auto &out : r.sum.outputs())
    if (out.first == count) {
      softs_.push_back({out.second, r.weight, c, count});
      return;
    }
}

// The core's least weight is the bound's gain; each literal gives it up,
// and a core of several literals owes it again for every one past the
// first that holds.
void core_bounds::relax(const std::vector<int> &core, const std::function<void(__int128)> &rose) {
  long long w = softs_[core[0]].weight;
  for (int i : core) w = std::min(w, softs_[i].weight);
  bound_ += w;
  ++cores_;
  int c = -1;
  if (core.size() > 1) {
    relaxed r;
    for (int i : core) r.inputs.push_back({softs_[i].lit, 1});
    r.weight = w;
    if (r.sum.build(r.inputs, 1, sink_, budget_ - used_)) {
      used_ += r.sum.literals();
      relaxed_.push_back(std::move(r));
      c = (int)relaxed_.size() - 1;
    } else {
      complete_ = false;
    }
  }
  for (int i : core) spend(i, w);
  if (c >= 0) {
    add_output(c, 2);
    exhaust(c, rose);
  }
  rose(bound_);
}

// While "fewer than count of core c's inputs hold" is refuted alone, the
// count is forced: its weight is the bound's, and the next count is tried.
void core_bounds::exhaust(int c, const std::function<void(__int128)> &rose) {
  for (;;) {
    int j = (int)softs_.size() - 1;
    if (j < 0 || softs_[j].core != c || softs_[j].weight != relaxed_[c].weight) return;
    if (solve_assuming({j}, shrink_conflicts) != 20 || !s_.failed(-softs_[j].lit)) return;
    bound_ += softs_[j].weight;
    ++cores_;
    spend(j, softs_[j].weight);
    rose(bound_);
  }
}

// A soft literal heavier than best - bound cannot hold in any solution
// cheaper than the best: it is false from now on.
void core_bounds::harden(__int128 best) {
  for (auto &s : softs_)
    if (s.weight > 0 && (__int128)s.weight > best - bound_) {
      sink_.add_clause({-s.lit});
      s.weight = 0;
    }
}

core_bounds::verdict core_bounds::run(int conflicts, double seconds,
                                      const std::function<void()> &found,
                                      const std::function<__int128()> &best,
                                      const std::function<void(__int128)> &rose) {
  const double began = process_seconds();
  rose(bound_);  // what the objective's terms give before any core
  for (;;) {
    if (refuted_) return verdict::refuted;
    if (satisfied_) return verdict::satisfied;
    if (process_seconds() - began >= seconds) return verdict::paused;
    __int128 b = best();
    if (b >= 0) {
      if (bound_ >= b) return verdict::satisfied;  // nothing cheaper than the best
      harden(b);
    }
    std::vector<int> assumed = stratum();
    int r = solve_assuming(assumed, conflicts);
    if (r == 0) {
      // Not settled (its limit, or an assignment came in): the next turn
      // assumes the next stratum too, which is often refuted sooner. Not
      // widening on an incoming assignment lost the proofs of stein45 and
      // minisat15 at 30 s (bench/QUALITY.md).
      lower_threshold();
      return verdict::paused;
    }
    if (r == 10) {
      found();
      bool lighter = std::any_of(softs_.begin(), softs_.end(), [this](const soft &s) {
        return s.weight > 0 && s.weight < threshold_;
      });
      if (!lighter) satisfied_ = true;
      lower_threshold();
      continue;
    }
    std::vector<int> core = failed_of(assumed);
    if (core.empty()) {
      // The clauses keep every solution cheaper than the best: with none
      // left, the best is optimal.
      refuted_ = true;
      if (b >= 0 && b > bound_) bound_ = b;
      rose(bound_);
      continue;
    }
    shrink(core);
    relax(core, rose);
    note_ = "core " + std::to_string(cores_) + " of " + std::to_string(core.size()) + " literals";
  }
}
