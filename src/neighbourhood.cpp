// Neighbour lists: for every variable, the other variables that share a
// constraint with it, each once, in the order in which a walk over its
// occurrences (constraint order, then line order) first meets them. The
// flip walks these lists to find variables that may have become good, so
// the order is part of the search's behaviour.
#include "basis_pms.h"

void Tarnwick::build_neighbor_relation() {
  for (int v = 0; v <= num_vars; ++v) neighbor_flag[v] = 0;
  neighbor_pool.clear();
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
  // The pool has stopped growing: hand out the lists.
  for (int v = 1; v <= num_vars; ++v) var_neighbor[v] = neighbor_pool.data() + offsets[v];
}
