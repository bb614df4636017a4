// Columns of literals reduced by full and half adders, and the comparator.
#include "adder.h"

#include <deque>

namespace {

const int max_bits = 128;  // a sum of up to 2^63 coefficients below 2^64
const long long full_adder_literals = 50, half_adder_literals = 19;

// s <-> a xor b xor c, carry <-> at least two of a, b, c.
void full_adder(int a, int b, int c, int s, int carry, clause_sink &sink) {
  for (int m = 0; m < 8; ++m) {
    int sa = (m & 1) ? a : -a, sb = (m & 2) ? b : -b, sc = (m & 4) ? c : -c;
    bool odd = (((m & 1) + ((m >> 1) & 1) + ((m >> 2) & 1)) & 1) != 0;
    // a, b and c as in m force s to their parity.
    sink.add_clause({-sa, -sb, -sc, odd ? s : -s});
  }
  for (auto pair : {std::make_pair(a, b), std::make_pair(a, c), std::make_pair(b, c)}) {
    sink.add_clause({-pair.first, -pair.second, carry});
    sink.add_clause({pair.first, pair.second, -carry});
  }
}

// s <-> a xor b, carry <-> a and b.
void half_adder(int a, int b, int s, int carry, clause_sink &sink) {
  sink.add_clause({-a, -b, -s});
  sink.add_clause({a, b, -s});
  sink.add_clause({-a, b, s});
  sink.add_clause({a, -b, s});
  sink.add_clause({-carry, a});
  sink.add_clause({-carry, b});
  sink.add_clause({carry, -a, -b});
}

bool bit_of(long long k, int j) { return j < 63 && ((k >> j) & 1) != 0; }

}  // namespace

long long binary_sum::size(const std::vector<weighted_lit> &terms) {
  std::vector<long long> count(max_bits + 1, 0);
  for (const auto &t : terms)
    for (int j = 0; j < 63; ++j)
      if (t.coef > 0 && bit_of(t.coef, j)) ++count[j];
  long long literals = 0;
  for (int j = 0; j < max_bits; ++j) {
    // Each full adder turns three literals of the column into one, and a
    // carry; a half adder two into one.
    long long full = count[j] >= 3 ? (count[j] - 1) / 2 : 0;
    long long left = count[j] - 2 * full;
    long long half = left == 2 ? 1 : 0;
    literals += full * full_adder_literals + half * half_adder_literals;
    count[j + 1] += full + half;
  }
  return literals;
}

bool binary_sum::build(const std::vector<weighted_lit> &terms, clause_sink &sink,
                       long long budget) {
  if (!within_budget(size(terms), budget)) return false;
  std::vector<std::deque<int>> column(max_bits + 1);
  for (const auto &t : terms)
    for (int j = 0; j < 63; ++j)
      if (t.coef > 0 && t.lit != 0 && bit_of(t.coef, j)) column[j].push_back(t.lit);
  bits_.assign(max_bits, 0);
  int top = 0;
  for (int j = 0; j < max_bits; ++j) {
    auto &c = column[j];
    while (c.size() >= 3) {
      int a = c.front();
      c.pop_front();
      int b = c.front();
      c.pop_front();
      int d = c.front();
      c.pop_front();
      int s = sink.new_var(), carry = sink.new_var();
      full_adder(a, b, d, s, carry, sink);
      c.push_back(s);
      column[j + 1].push_back(carry);
    }
    if (c.size() == 2) {
      int s = sink.new_var(), carry = sink.new_var();
      half_adder(c[0], c[1], s, carry, sink);
      c.assign(1, s);
      column[j + 1].push_back(carry);
    }
    if (!c.empty()) {
      bits_[j] = c.front();
      top = j + 1;
    }
  }
  bits_.resize(top);
  return true;
}

// sum <= k fails exactly when, at some bit j where k has 0, the sum has 1
// and every higher bit where k has 1 is 1 in the sum as well (the highest
// such j is where the sum first exceeds k): one clause for each such j.
std::vector<std::vector<int>> binary_sum::comparator(long long k) const {
  if (k < 0) return {{}};
  std::vector<std::vector<int>> clauses;
  int m = (int)bits_.size();
  for (int j = 0; j < m; ++j) {
    if (bits_[j] == 0 || bit_of(k, j)) continue;
    std::vector<int> clause = {-bits_[j]};
    bool holds = false;  // a higher bit of k's ones is always 0 in the sum
    for (int i = j + 1; i < 63 && !holds; ++i) {
      if (!bit_of(k, i)) continue;
      if (i >= m || bits_[i] == 0)
        holds = true;
      else
        clause.push_back(-bits_[i]);
    }
    if (!holds) clauses.push_back(clause);
  }
  return clauses;
}

void binary_sum::assert_at_most(long long k, clause_sink &sink) const {
  for (const auto &clause : comparator(k)) sink.add_clause(clause);
}

long long binary_sum::comparator_size(long long k) const {
  long long literals = 0;
  for (const auto &clause : comparator(k)) literals += (long long)clause.size();
  return literals;
}
