// The tree of a (generalised) totalizer, counted before it is built.
#include "totalizer.h"

#include <algorithm>

namespace {

using node = std::vector<std::pair<long long, int>>;  // (value, literal) by value

long long capped_sum(long long a, long long b, long long cap) {
  __int128 s = (__int128)a + b;
  return s > cap ? cap + 1 : (long long)s;
}

// The values of the parent of `l` and `r`, and the literals of the clauses
// joining them: one clause of two literals per child value, one of three
// per pair.
node merged_values(const node &l, const node &r, long long cap, long long budget,
                   long long &literals) {
  literals += 2 * (long long)(l.size() + r.size()) + 3 * (long long)(l.size() * r.size());
  if (!within_budget(literals, budget)) return {};
  std::vector<long long> values;
  values.reserve(l.size() + r.size() + l.size() * r.size());
  for (const auto &a : l) values.push_back(a.first);
  for (const auto &b : r) values.push_back(b.first);
  for (const auto &a : l)
    for (const auto &b : r) values.push_back(capped_sum(a.first, b.first, cap));
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  node parent;
  for (long long v : values) parent.push_back({v, 0});
  return parent;
}

// Gives each value of `parent` a fresh variable and emits the clauses.
void emit(const node &l, const node &r, node &parent, long long cap, clause_sink &sink) {
  for (auto &p : parent) p.second = sink.new_var();
  auto var_of = [&parent](long long value) {
    return std::lower_bound(parent.begin(), parent.end(), std::make_pair(value, 0))->second;
  };
  for (const node *child : {&l, &r})
    for (const auto &a : *child) sink.add_clause({-a.second, var_of(a.first)});
  for (const auto &a : l)
    for (const auto &b : r)
      sink.add_clause({-a.second, -b.second, var_of(capped_sum(a.first, b.first, cap))});
}

// The tree over terms[begin, end): a leaf is the term's own literal.
// With no sink it only counts; it stops counting past the budget.
node tree(const std::vector<weighted_lit> &terms, size_t begin, size_t end, long long cap,
          clause_sink *sink, long long budget, long long &literals) {
  if (end - begin == 1) {
    long long v = terms[begin].coef > cap ? cap + 1 : terms[begin].coef;
    return {{v, terms[begin].lit}};
  }
  size_t middle = begin + (end - begin) / 2;
  node l = tree(terms, begin, middle, cap, sink, budget, literals);
  node r = tree(terms, middle, end, cap, sink, budget, literals);
  if (!within_budget(literals, budget)) return {};
  node parent = merged_values(l, r, cap, budget, literals);
  if (sink != nullptr) emit(l, r, parent, cap, *sink);
  return parent;
}

std::vector<weighted_lit> positive_terms(const std::vector<weighted_lit> &terms) {
  std::vector<weighted_lit> kept;
  for (const auto &t : terms)
    if (t.coef > 0 && t.lit != 0) kept.push_back(t);
  // Equal coefficients side by side keep the nodes' value sets small.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const weighted_lit &a, const weighted_lit &b) { return a.coef > b.coef; });
  return kept;
}

}  // namespace

long long totalizer::size(const std::vector<weighted_lit> &terms, long long cap, long long budget) {
  std::vector<weighted_lit> kept = positive_terms(terms);
  long long literals = 0;
  if (!kept.empty()) tree(kept, 0, kept.size(), cap, nullptr, budget, literals);
  return within_budget(literals, budget) ? literals : -1;
}

bool totalizer::build(const std::vector<weighted_lit> &terms, long long cap, clause_sink &sink,
                      long long budget) {
  if (cap < 0) cap = 0;
  long long literals = size(terms, cap, budget);
  if (literals < 0) return false;
  std::vector<weighted_lit> kept = positive_terms(terms);
  cap_ = cap;
  literals_ = 0;
  root_.clear();
  if (!kept.empty()) root_ = tree(kept, 0, kept.size(), cap, &sink, -1, literals_);
  return true;
}

bool totalizer::assert_at_most(long long k, clause_sink &sink) const {
  if (k > cap_) return false;
  if (k < 0) {
    sink.add_clause({});
    return true;
  }
  for (const auto &out : root_)
    if (out.first > k) sink.add_clause({-out.second});
  return true;
}
