// Search driver: settings, tries and steps, the record of the best
// feasible assignment, and the time limit.
#include <iostream>

#include "basis_pms.h"

void Tarnwick::settings() {
  max_tries = 100000000;
  max_flips = 200000000;
  rdprob = 0.01f;
  rwprob = 0.1f;
  hd_count_threshold = 15;
  h_inc = 1;
}

void Tarnwick::read_clock_by_work(unsigned long long literal_visits) {
  clock_visit_interval = literal_visits;
  next_clock_visit = literal_visits == 0 ? ~0ULL : lits_visited + walk_visits + literal_visits;
}

void Tarnwick::local_search_with_decimation(std::vector<int> &init_solution) {
  settings();
  for (tries = 1; tries < max_tries; ++tries) {
    init(init_solution);
    flipped_since_record_count = -1;
    for (step = 1; step < max_flips; ++step) {
      if (hard_unsat_nb == 0 && soft_unsat_weight < top_clause_weight) {
        if (soft_unsat_weight < opt_unsat_weight || best_soln_feasible == 0) {
          best_soln_feasible = 1;
          opt_unsat_weight = soft_unsat_weight;
          opt_time = get_runtime();
          // Since the last record only the flipped variables have changed.
          if (flipped_since_record_count < 0) {
            for (int v = 1; v <= num_vars; ++v) best_soln[v] = cur_soln[v];
          } else {
            for (int i = 0; i < flipped_since_record_count; ++i) {
              int v = flipped_since_record[i];
              best_soln[v] = cur_soln[v];
            }
          }
          flipped_since_record_count = 0;
          if (on_improvement != nullptr) on_improvement(*this, on_improvement_context);
          if (opt_unsat_weight == 0) return;
        } else if (soft_unsat_weight == opt_unsat_weight && on_tie != nullptr) {
          on_tie(*this, on_tie_context);
        }
      }
      if (step % 1000 == 0) {
        double elapse_time = get_runtime();
        if (on_clock_check != nullptr) on_clock_check(*this, on_clock_check_context);
        if (elapse_time >= (double)cutoff_time || stop_requested) return;
        if (end_try != nullptr && end_try(*this, end_try_context)) break;
      }
      // A stop request ends the search at once, and with a clock paced by
      // work done the limit holds however long a step is; neither changes
      // which flips are made before the end.
      if (stop_requested) return;
      if (lits_visited + walk_visits >= next_clock_visit) {
        next_clock_visit = lits_visited + walk_visits + clock_visit_interval;
        double elapse_time = get_runtime();
        if (on_clock_check != nullptr) on_clock_check(*this, on_clock_check_context);
        if (elapse_time >= (double)cutoff_time) return;
      }
      if (check_interval > 0 && step % check_interval == 0) check_new_score();
      if (flips_made == flip_budget) return;
      // A weighting step beyond the limit could take a weight out of range
      // (limits.cpp): the try ends instead, and the clock is read since a
      // try cut this short may never reach a step that reads it.
      if (goodvar_stack_fill_pointer == 0 && weighting_steps >= weighting_step_limit) {
        if (get_runtime() >= (double)cutoff_time || stop_requested) return;
        break;
      }
      good_stack_sum += (unsigned)goodvar_stack_fill_pointer;
      int flipvar = pick_var();
      // Only an instance without variables has nothing to flip.
      if (flipvar == 0) return;
      flip(flipvar);
      time_stamp[flipvar] = step;
      if (flipped_since_record_count >= 0) {
        if (flipped_since_record_count < num_vars)
          flipped_since_record[flipped_since_record_count++] = flipvar;
        else
          flipped_since_record_count = -1;
      }
      ++flips_made;
      flip_checksum = (flip_checksum ^ (unsigned)flipvar) * 1099511628211ULL;
    }
  }
}

void Tarnwick::local_search(std::vector<int> &init_solution) {
  settings();
  init(init_solution);
  std::cout << "time is " << get_runtime() << std::endl;
  std::cout << "hard unsat nb is " << hard_unsat_nb << std::endl;
  std::cout << "soft unsat nb is " << soft_unsat_weight << std::endl;
  std::cout << "goodvar nb is " << goodvar_stack_fill_pointer << std::endl;
}
