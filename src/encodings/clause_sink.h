// What every encoding shares: literals are DIMACS-style ints (v or -v for
// variable v >= 1), terms are a literal with a positive coefficient, and
// the clauses go to a clause_sink, which also hands out the auxiliary
// variables. An encoding either emits all of its clauses or, when they
// would exceed its budget, none.
#ifndef TARNWICK_CLAUSE_SINK_H
#define TARNWICK_CLAUSE_SINK_H

#include <vector>

struct weighted_lit {
  int lit;         // v or -v
  long long coef;  // > 0 once normalised
};

class clause_sink {
 public:
  virtual ~clause_sink() = default;
  virtual int new_var() = 0;                                  // a fresh variable, never used before
  virtual void add_clause(const std::vector<int> &lits) = 0;  // the empty clause: unsatisfiable
};

// The one budget of every encoding: the literals of the clauses it emits.
// Negative: no limit.
inline bool within_budget(long long literals, long long budget) {
  return budget < 0 || literals <= budget;
}

#endif
