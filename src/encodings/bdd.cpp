// Building a BDD of a normalised constraint within a node budget.
#include "bdd.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

using wide = __int128;
const wide infinity = (wide)1 << 100;
const int false_node = 0, true_node = 1;
const long long literals_per_node = 5;  // clauses of two and three literals

struct bdd_node {
  int level;  // the term it tests
  int hi;     // when the term's literal is true
  int lo;     // when it is false
};

// A node with the interval of degrees [lo, hi] for which the suffix from
// its level has the same function.
struct interval_node {
  wide hi;
  int id;
};

class bdd_builder {
 public:
  bdd_builder(const pb_at_least &c, long long max_nodes) : c_(c), max_nodes_(max_nodes) {
    size_t n = c.terms.size();
    suffix_.assign(n + 1, 0);
    for (size_t i = n; i-- > 0;) suffix_[i] = suffix_[i + 1] + c.terms[i].coef;
    memo_.resize(n + 1);
    nodes_.push_back({-1, 0, 0});
    nodes_.push_back({-1, 1, 1});
  }

  // The node of "terms from `level` on sum to at least k", and its
  // interval; -1 past the budget.
  int build(int level, wide k, wide &lo, wide &hi) {
    if (k <= 0) {
      lo = -infinity;
      hi = 0;
      return true_node;
    }
    if (k > suffix_[level]) {
      lo = suffix_[level] + 1;
      hi = infinity;
      return false_node;
    }
    auto &memo = memo_[level];
    auto found = memo.upper_bound(k);
    if (found != memo.begin()) {
      --found;
      if (k <= found->second.hi) {
        lo = found->first;
        hi = found->second.hi;
        return found->second.id;
      }
    }
    wide c = c_.terms[level].coef, lo1, hi1, lo0, hi0;
    int with = build(level + 1, k - c, lo1, hi1);
    if (with < 0) return -1;
    int without = build(level + 1, k, lo0, hi0);
    if (without < 0) return -1;
    lo = std::max(lo1 + c, lo0);
    hi = std::min(hi1 + c, hi0);
    int id = with;
    if (with != without) {
      if ((long long)nodes_.size() - 2 >= max_nodes_) return -1;
      id = (int)nodes_.size();
      nodes_.push_back({level, with, without});
    }
    memo[lo] = {hi, id};
    return id;
  }

  void emit(int root, clause_sink &sink) const {
    if (root == true_node) return;
    if (root == false_node) {
      sink.add_clause({});
      return;
    }
    std::vector<int> var(nodes_.size(), 0);
    for (size_t i = 2; i < nodes_.size(); ++i) var[i] = sink.new_var();
    for (size_t i = 2; i < nodes_.size(); ++i) {
      const bdd_node &n = nodes_[i];
      int l = c_.terms[n.level].lit;
      if (n.hi == false_node)
        sink.add_clause({-var[i]});
      else if (n.hi != true_node)
        sink.add_clause({-var[i], var[n.hi]});
      if (n.lo == false_node)
        sink.add_clause({-var[i], l});
      else if (n.lo != true_node)
        sink.add_clause({-var[i], var[n.lo], l});
    }
    sink.add_clause({var[root]});
  }

 private:
  const pb_at_least &c_;
  long long max_nodes_;
  std::vector<wide> suffix_;
  std::vector<std::map<wide, interval_node>> memo_;  // [level]: by interval's low end
  std::vector<bdd_node> nodes_;
};

}  // namespace

bool encode_bdd_at_least(const pb_at_least &c, clause_sink &sink, long long budget) {
  if (c.trivial) return true;
  if (!c.in_range) return false;
  if (c.infeasible) {
    if (!within_budget(0, budget)) return false;
    sink.add_clause({});
    return true;
  }
  bdd_builder b(c, budget < 0 ? (1LL << 40) : budget / literals_per_node);
  wide lo, hi;
  int root = b.build(0, c.degree, lo, hi);
  if (root < 0) return false;
  b.emit(root, sink);
  return true;
}
