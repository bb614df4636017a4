// Neighbour lists: for every variable, the other variables that share a
// constraint with it, each once, in the order in which a walk over its
// occurrences (constraint order, then line order) first meets them. The
// flip walks these lists to find variables that may have become good, so
// the order is part of the search's behaviour.
#include <algorithm>
#include <climits>

#include "basis_pms.h"

void Tarnwick::build_neighbor_relation() {
  if (wide_layout) {
    build_truth_orders_in<long long>();
    build_ranked_lists_in<long long>();
    mark_short_variables_in<long long>();
    build_neighbor_relation_in<long long>();
  } else {
    build_truth_orders_in<int>();
    build_ranked_lists_in<int>();
    mark_short_variables_in<int>();
    build_neighbor_relation_in<int>();
  }
}

template <class Coef>
void Tarnwick::mark_short_variables_in() {
  // Only the long constraints are walked: in the usual instance of short
  // clauses that is almost nothing, where a walk over every variable's
  // occurrences would fetch a constraint length per occurrence.
  static_assert(short_length < truth_order_min_length, "a short constraint has no split");
  const coefficient_arrays<Coef> &a = arrays<Coef>();
  var_in_short.assign((size_t)num_vars + 1, 1);
  var_in_short[0] = 0;
  for (int c = 0; c < num_clauses; ++c) {
    if (clause_lit_count[c] <= short_length) continue;
    for (int j = 0; j < clause_lit_count[c]; ++j) var_in_short[a.clause_lit[c][j].var_num] = 0;
  }
}

template <class Coef>
void Tarnwick::build_ranked_lists_in() {
  // Only constraints with unequal coefficients and no groups get a list:
  // in those with equal ones a pass changes every literal of the sense it
  // updates, or none.
  coefficient_arrays<Coef> &a = arrays<Coef>();
  auto ranked = [&](int c) {
    if (a.clause_groups[c] != nullptr) return false;
    for (int j = 1; j < clause_lit_count[c]; ++j)
      if (a.clause_lit[c][j].weight != a.clause_lit[c][0].weight) return true;
    return false;
  };
  std::vector<ranked_lit<Coef>>().swap(a.ranked_pool);
  unsigned *const starts = a.clause_lit_ranked.offsets;
  // The empty list that every constraint without one has.
  a.ranked_pool.push_back(ranked_lit<Coef>{0, 0});
  // Without a list the passes walk every literal, which gives the same
  // scores; a code must hold twice the largest variable.
  if (num_vars > INT_MAX / 2 - 1) {
    for (int c = 0; c < num_clauses; ++c)
      if (starts[c] != 0) starts[c] = 0;
    return;
  }
  long long entries = 1;
  for (int c = 0; c < num_clauses; ++c)
    if (ranked(c)) entries += clause_lit_count[c] + 1;
  a.ranked_pool.reserve(entries);
  for (int c = 0; c < num_clauses; ++c) {
    if (!ranked(c)) {
      // The array starts zeroed; writing only what changes keeps the pages
      // of instances without such constraints untouched.
      if (starts[c] != 0) starts[c] = 0;
      continue;
    }
    // Below 2^32: finish_instance refuses more literals than that.
    starts[c] = (unsigned)a.ranked_pool.size();
    ranked_lit<Coef> *start = a.ranked_pool.data() + a.ranked_pool.size();
    for (int j = 0; j < clause_lit_count[c]; ++j) {
      const basic_lit<Coef> &l = a.clause_lit[c][j];
      a.ranked_pool.push_back(ranked_lit<Coef>{l.weight, l.var_num * 2 + (l.sense ? 1 : 0)});
    }
    std::sort(start, start + clause_lit_count[c],
              [](const ranked_lit<Coef> &x, const ranked_lit<Coef> &y) {
                return x.weight > y.weight || (x.weight == y.weight && x.code < y.code);
              });
    a.ranked_pool.push_back(ranked_lit<Coef>{0, 0});
  }
}

template <class Coef>
void Tarnwick::build_truth_orders_in() {
  // Long constraints get a split: one by truth when their coefficients
  // are equal, one per group of equal coefficients when they have few
  // distinct ones. Entries are placed here in occurrence order within
  // their group, and init arranges them by truth.
  coefficient_arrays<Coef> &a = arrays<Coef>();
  std::vector<truth_entry>().swap(truth_order_pool);
  std::vector<int>().swap(occurrence_slot);
  std::vector<truth_group<Coef>>().swap(a.group_pool);
  // Entries and slots are 32-bit, like the literals' codes.
  bool fits = (long long)a.var_lit_pool.size() < INT_MAX && num_vars <= INT_MAX / 2 - 1;
  // Until the splits are placed, clause_true_count[c] of every constraint
  // long enough for one holds its distinct coefficients when it gets a
  // split, else 0 (the short ones' entries stay untouched, as their pages).
  std::vector<Coef> weights;
  long long entries = 0, groups = 0;
  for (int c = 0; c < num_clauses && fits; ++c) {
    int n = clause_lit_count[c];
    if (n < truth_order_min_length) continue;
    weights.clear();
    for (int j = 0; j < n; ++j) weights.push_back(a.clause_lit[c][j].weight);
    std::sort(weights.begin(), weights.end());
    int d = (int)(std::unique(weights.begin(), weights.end()) - weights.begin());
    if (d > 1 && (n < group_min_length || (long long)d * group_min_size > n)) d = 0;
    clause_true_count[c] = d;
    if (d == 0) continue;
    entries += n;
    if (d > 1) groups += d + 1;
  }
  if (entries > 0) {
    truth_order_pool.resize(entries);
    occurrence_slot.resize(a.var_lit_pool.size());
    a.group_pool.reserve(groups);
  }
  long long offset = 0;
  for (int c = 0; c < num_clauses; ++c) {
    truth_entry *start = nullptr;
    truth_group<Coef> *first_group = nullptr;
    int d = entries > 0 && clause_lit_count[c] >= truth_order_min_length ? clause_true_count[c] : 0;
    if (d > 0) {
      start = truth_order_pool.data() + offset;
      offset += clause_lit_count[c];
      clause_true_count[c] = 0;  // a split's fill count below until init
    }
    if (d > 1) {
      // Groups by decreasing coefficient, each begin its size for now;
      // true_end counts its entries as they are placed.
      first_group = a.group_pool.data() + a.group_pool.size();
      weights.clear();
      for (int j = 0; j < clause_lit_count[c]; ++j) weights.push_back(a.clause_lit[c][j].weight);
      std::sort(weights.begin(), weights.end(), std::greater<Coef>());
      for (int j = 0; j < (int)weights.size(); ++j)
        if (j == 0 || weights[j] != weights[j - 1])
          a.group_pool.push_back(truth_group<Coef>{weights[j], j, j});
      clause_true_count[c] = d;
      a.group_pool.push_back(truth_group<Coef>{0, clause_lit_count[c], clause_lit_count[c]});
    }
    if (clause_truth_order[c] != start) clause_truth_order[c] = start;
    if (a.clause_groups[c] != first_group) a.clause_groups[c] = first_group;
  }
  if (truth_order_pool.empty()) return;
  for (int v = 1; v <= num_vars; ++v) {
    for (int i = 0; i < var_lit_count[v]; ++i) {
      const basic_lit<Coef> &l = a.var_lit[v][i];
      truth_entry *order = clause_truth_order[l.clause_num];
      if (order == nullptr) continue;
      int occurrence = (int)(&l - a.var_lit_pool.data());
      truth_group<Coef> *g = a.clause_groups[l.clause_num];
      int &fill = g != nullptr ? group_of(g, clause_true_count[l.clause_num], l.weight)->true_end
                               : clause_true_count[l.clause_num];
      order[fill++] = truth_entry{v * 2 + (l.sense ? 1 : 0), occurrence};
    }
  }
}

template <class Coef>
void Tarnwick::build_neighbor_relation_in() {
  // The layout's lists, under the names the body uses.
  const auto &var_lit = arrays<Coef>().var_lit;
  const auto &clause_lit = arrays<Coef>().clause_lit;
  for (int v = 0; v <= num_vars; ++v) neighbor_flag[v] = 0;
  neighbor_stamp = 0;
  std::vector<int>().swap(neighbor_pool);
  std::vector<int>().swap(clause_var_pool);
  std::vector<unsigned>().swap(clause_var);

  // A variable cannot have more neighbours than the other literals of its
  // constraints, nor more than the other variables.
  long long literals = 0, bound = 0;
  for (int c = 0; c < num_clauses; ++c) literals += clause_lit_count[c];
  for (int v = 1; v <= num_vars; ++v) {
    long long met = 0;
    for (int i = 0; i < var_lit_count[v]; ++i)
      met += clause_lit_count[var_lit[v][i].clause_num] - 1;
    bound += std::min(met, (long long)num_vars - 1);
  }
  long long budget = neighbor_list_budget >= 0 ? neighbor_list_budget : 2 * literals + (1 << 25);
  neighbor_lists_stored = bound <= budget;
  offstack_good_limit = neighbor_lists_stored ? 64 : offstack_good_capacity;
  // Fetching constraints ahead pays only when their data (both lists of
  // literals and the arrays per constraint) outgrow the processor's cache.
  fetch_ahead =
      literals * (long long)(2 * sizeof(basic_lit<Coef>) + 8) + num_clauses * 96LL > (1LL << 20);
  if (!neighbor_lists_stored) {
    for (int v = 0; v <= num_vars; ++v) {
      // The array starts zeroed: writing only what changes leaves its
      // pages untouched.
      if (var_neighbor[v] != nullptr) var_neighbor[v] = nullptr;
      var_neighbor_count[v] = -1;
    }
    // A constraint of one literal meets no other variable: it shares the
    // empty list at the front of the pool.
    long long units = 0;
    for (int c = 0; c < num_clauses; ++c) units += clause_lit_count[c] == 1;
    clause_var_pool.reserve(literals - units + num_clauses - units + 1);
    clause_var_pool.push_back(0);
    clause_var.resize(num_clauses);
    for (int c = 0; c < num_clauses; ++c) {
      if (clause_lit_count[c] == 1) {
        clause_var[c] = 0;
        continue;
      }
      // Below 2^32: finish_instance refuses more literals than that.
      clause_var[c] = (unsigned)clause_var_pool.size();
      for (int j = 0; j < clause_lit_count[c]; ++j)
        clause_var_pool.push_back(clause_lit[c][j].var_num);
      clause_var_pool.push_back(0);
    }
    return;
  }

  // Reserved at the bound, so the pool never moves while it grows.
  neighbor_pool.reserve(bound);
  std::vector<long long> offsets(num_vars + 1, 0);
  for (int v = 1; v <= num_vars; ++v) {
    neighbor_flag[v] = 1;
    int temp_neighbor_count = 0;
    for (int i = 0; i < var_lit_count[v]; ++i) {
      int c = var_lit[v][i].clause_num;
      for (int j = 0; j < clause_lit_count[c]; ++j) {
        int n = clause_lit[c][j].var_num;
        if (neighbor_flag[n] != 1) {
          neighbor_flag[n] = 1;
          temp_neighbor[temp_neighbor_count++] = n;
        }
      }
    }
    neighbor_flag[v] = 0;
    offsets[v] = (long long)neighbor_pool.size();
    var_neighbor_count[v] = temp_neighbor_count;
    for (int k = 0; k < temp_neighbor_count; ++k) {
      neighbor_pool.push_back(temp_neighbor[k]);
      neighbor_flag[temp_neighbor[k]] = 0;
    }
  }
  for (int v = 1; v <= num_vars; ++v) var_neighbor[v] = neighbor_pool.data() + offsets[v];
}
