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
    build_ranked_lists_in<long long>();
    build_truth_orders_in<long long>();
    build_neighbor_relation_in<long long>();
  } else {
    build_ranked_lists_in<int>();
    build_truth_orders_in<int>();
    build_neighbor_relation_in<int>();
  }
}

template <class Coef>
void Tarnwick::build_ranked_lists_in() {
  // Only constraints with unequal coefficients get a list: in the others a
  // pass changes every literal of the sense it updates, or none.
  coefficient_arrays<Coef> &a = arrays<Coef>();
  auto uniform = [&](int c) {
    for (int j = 1; j < clause_lit_count[c]; ++j)
      if (a.clause_lit[c][j].weight != a.clause_lit[c][0].weight) return false;
    return true;
  };
  std::vector<ranked_lit<Coef>>().swap(a.ranked_pool);
  // Without a list the passes walk every literal, which gives the same
  // scores; a code must hold twice the largest variable.
  if (num_vars > INT_MAX / 2 - 1) {
    for (int c = 0; c < num_clauses; ++c)
      if (a.clause_lit_ranked[c] != nullptr) a.clause_lit_ranked[c] = nullptr;
    return;
  }
  long long entries = 0;
  for (int c = 0; c < num_clauses; ++c)
    if (!uniform(c)) entries += clause_lit_count[c] + 1;
  a.ranked_pool.reserve(entries);
  for (int c = 0; c < num_clauses; ++c) {
    if (uniform(c)) {
      // The array starts zeroed; writing only what changes keeps the pages
      // of instances without such constraints untouched.
      if (a.clause_lit_ranked[c] != nullptr) a.clause_lit_ranked[c] = nullptr;
      continue;
    }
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
    a.clause_lit_ranked[c] = start;
  }
}

template <class Coef>
void Tarnwick::build_truth_orders_in() {
  // Long constraints without a ranked list (equal coefficients) get a
  // split; its entries are placed here in occurrence order, and init
  // arranges them by truth.
  const coefficient_arrays<Coef> &a = arrays<Coef>();
  auto split = [&](int c) {
    return clause_lit_count[c] >= truth_order_min_length && a.clause_lit_ranked[c] == nullptr;
  };
  std::vector<truth_entry>().swap(truth_order_pool);
  std::vector<int>().swap(occurrence_slot);
  long long entries = 0;
  for (int c = 0; c < num_clauses; ++c)
    if (split(c)) entries += clause_lit_count[c];
  // Entries and slots are 32-bit, like the literals' codes.
  if ((long long)a.var_lit_pool.size() >= INT_MAX || num_vars > INT_MAX / 2 - 1) entries = 0;
  if (entries > 0) {
    truth_order_pool.resize(entries);
    occurrence_slot.resize(a.var_lit_pool.size());
  }
  long long offset = 0;
  for (int c = 0; c < num_clauses; ++c) {
    truth_entry *start = nullptr;
    if (entries > 0 && split(c)) {
      start = truth_order_pool.data() + offset;
      offset += clause_lit_count[c];
      clause_true_count[c] = 0;  // the fill count below until init
    }
    if (clause_truth_order[c] != start) clause_truth_order[c] = start;
  }
  if (truth_order_pool.empty()) return;
  for (int v = 1; v <= num_vars; ++v) {
    for (int i = 0; i < var_lit_count[v]; ++i) {
      const basic_lit<Coef> &l = a.var_lit[v][i];
      truth_entry *order = clause_truth_order[l.clause_num];
      if (order == nullptr) continue;
      int occurrence = (int)(&l - a.var_lit_pool.data());
      int &fill = clause_true_count[l.clause_num];
      order[fill++] = truth_entry{v * 2 + (l.sense ? 1 : 0), occurrence};
    }
  }
}

template <class Coef>
void Tarnwick::build_neighbor_relation_in() {
  // The layout's lists, under the names the body uses.
  const basic_lit<Coef> *const *var_lit = arrays<Coef>().var_lit;
  const basic_lit<Coef> *const *clause_lit = arrays<Coef>().clause_lit;
  for (int v = 0; v <= num_vars; ++v) neighbor_flag[v] = 0;
  neighbor_stamp = 0;
  std::vector<int>().swap(neighbor_pool);
  std::vector<int>().swap(clause_var_pool);
  std::vector<int *>().swap(clause_var);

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
      var_neighbor[v] = nullptr;
      var_neighbor_count[v] = -1;
    }
    clause_var_pool.reserve(literals + num_clauses);
    clause_var.resize(num_clauses);
    for (int c = 0; c < num_clauses; ++c) {
      clause_var[c] = clause_var_pool.data() + clause_var_pool.size();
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
