// Lower bounds from cores, for the clause-learning engine.
//
// The cost is offset + the weights of the true literals of the objective.
// Every soft literal (a literal that costs when true, with what is left
// of its weight) is assumed false; when the solver refutes that, the
// literals it blames (a core) cannot all be false in any solution, so the
// cost is at least the core's least weight more than the bound so far.
// The core is then relaxed: each of its literals gives up that weight, and
// a totalizer over them counts how many hold; its output "at least 2"
// becomes a soft literal of the core's weight ("at least 3" follows when
// that one is spent, and so on), since w x (count) = w + w x (count - 1)
// for a count of at least one. Every solution keeps
//     cost >= bound + sum of the soft literals' weights that hold,
// with the totalizers' outputs at their least, so the bound never passes
// the least cost of the clauses; outputs not made yet only weaken it.
//
// Around that: the heaviest soft literals are assumed first (strata of
// at least half the weight of the last), a core is trimmed by solving on
// its literals again and minimised where it is small, a relaxed core is
// exhausted (its count raised while that is refuted alone), and a soft
// literal whose weight exceeds best - bound is made false for good (any
// solution with it true costs more than the best).
//
// Every step is exact, in 128-bit integers.
#ifndef TARNWICK_CDCL_CORES_H
#define TARNWICK_CDCL_CORES_H

#include <functional>
#include <string>
#include <vector>

#include "clause_sink.h"
#include "totalizer.h"

namespace CaDiCaL {
class Solver;
}

class core_bounds {
 public:
  // `terms`: the objective's literals with their weights (> 0; a literal
  // and its negation may both appear); the sink adds clauses to `solver`.
  // `budget`: the literals the totalizers may take.
  core_bounds(const std::vector<weighted_lit> &terms, __int128 offset, CaDiCaL::Solver &solver,
              clause_sink &sink, long long budget);

  enum class verdict {
    paused,     // a solve reached its limit, or the time was up: call again
    satisfied,  // the last stratum holds: the bound is as high as cores take it
    refuted,    // the clauses have no solution at all (with what was hardened)
  };
  // Cores until a solve under the assumptions reaches `conflicts`, or
  // `seconds` of processor time have passed, or the last stratum holds.
  // `found` gets every solution of a stratum (the solver's values are
  // then readable); `best` is the least cost known (-1: none), for
  // hardening. `rose` is called with each new bound.
  verdict run(int conflicts, double seconds, const std::function<void()> &found,
              const std::function<__int128()> &best, const std::function<void(__int128)> &rose);

  // No solution of the clauses costs less.
  __int128 bound() const { return bound_; }
  // Whether every output that the relaxation owes has been made: then a
  // solution of the last stratum costs exactly the bound.
  bool complete() const { return complete_; }
  long long cores() const { return cores_; }
  // The last satisfied stratum no longer stands (a better best tightened
  // the clauses): the next run looks for cores again.
  void reopen() { satisfied_ = false; }
  const std::string &last_note() const { return note_; }

 private:
  struct soft {
    int lit;           // costs when true; assumed false
    long long weight;  // what is left of it; 0: spent
    int core;          // -1: an objective term; else the totalizer of that core
    long long count;   // for a totalizer's output: "at least count" of its inputs
  };
  struct relaxed {
    std::vector<weighted_lit> inputs;  // unit coefficients
    totalizer sum;
    long long weight;
  };

  std::vector<int> stratum() const;
  void lower_threshold();
  int solve_assuming(const std::vector<int> &softs, int conflicts);
  std::vector<int> failed_of(const std::vector<int> &softs);
  void shrink(std::vector<int> &core);
  void relax(const std::vector<int> &core, const std::function<void(__int128)> &rose);
  void spend(int i, long long w);
  void add_output(int c, long long count);
  void exhaust(int c, const std::function<void(__int128)> &rose);
  void harden(__int128 best);

  CaDiCaL::Solver &s_;
  clause_sink &sink_;
  long long budget_;
  long long used_ = 0;  // literals of the totalizers
  std::vector<soft> softs_;
  std::vector<relaxed> relaxed_;
  __int128 bound_;
  long long threshold_ = 0;  // the stratum: soft literals of at least this weight
  bool satisfied_ = false, complete_ = true, refuted_ = false;
  long long cores_ = 0;
  std::string note_;
};

#endif
