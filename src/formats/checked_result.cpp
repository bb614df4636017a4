// The recorded best assignment checked from scratch, and the result line
// that only a checked record gets.
#include "checked_result.h"

#include <iostream>
#include <sstream>

// Re-checks the solver's recorded best assignment and prints a result only if it passes.
// check_best runs the solver's verification first, then compares the model's penalty plus the
// offset with the cost recomputed from the file's constraints. print_checked_result turns that
// verdict into output, while cost_items separately breaks the cost down by constraint.
long long file_cost(const instance_info &info, long long penalty) { return penalty + info.offset; }

namespace {

std::vector<cost_item> model_cost_items(const Tarnwick &solver) {
  std::vector<cost_item> items;
  solver.with_arrays([&](const auto &a) {
    for (int k = 0; k < solver.num_clauses; ++k) {
      if (solver.org_clause_weight[k] == solver.top_clause_weight) continue;
      long long true_weight = 0;
      for (int i = 0; i < solver.clause_lit_count[k]; ++i) {
        const auto &l = a.clause_lit[k][i];
        if ((int)l.sense == solver.best_soln[l.var_num]) true_weight += l.weight;
      }
      long long degree = a.clause_true_lit_thres[k];
      if (true_weight >= degree) continue;
      cost_item item;
      item.line = solver.clause_source_line.empty() ? 0 : solver.clause_source_line[k];
      item.weight = solver.org_clause_weight[k];
      item.shortfall = degree - true_weight;
      // Each missing unit is charged: degree 5 with true weight 3 at 4 per unit costs 2 x 4 = 8.
      item.cost = item.shortfall * solver.soft_unit_weight(k);
      items.push_back(item);
    }
  });
  return items;
}

}  // namespace

std::vector<cost_item> cost_items(const Tarnwick &solver, const instance_info &info) {
  if (info.format == input_format::native) return model_cost_items(solver);
  return original_cost_items(info, solver.best_soln);
}

checked_best check_best(Tarnwick &solver, const instance_info &info) {
  checked_best r;
  r.feasible = solver.best_soln_feasible == 1;
  if (!r.feasible) return r;
  r.penalty = solver.opt_unsat_weight;
  // The verification explains a failure on standard output; keep its lines
  // so that each mode can put them where they belong.
  std::ostringstream captured;
  std::streambuf *saved = std::cout.rdbuf(captured.rdbuf());
  bool holds = solver.verify_sol();
  // Must come before any return: `captured` dies with this function, and std::cout would keep
  // pointing at its buffer.
  std::cout.rdbuf(saved);
  r.diagnostics = captured.str();
  if (!holds) return r;
  r.cost = file_cost(info, r.penalty);
  if (info.format != input_format::native) {
    long long cost = 0;
    std::string why;
    if (!original_cost(info, solver.best_soln, cost, why)) {
      r.diagnostics += "c Error: the file's own constraints reject the assignment: " + why + "\n";
      return r;
    }
    // Both routes must agree exactly. A mismatch leaves `verified` false although `cost` is
    // already set.
    if (cost != r.cost) {
      r.diagnostics += "c Error: the file's own constraints give cost " + std::to_string(cost) +
                       ", the model's penalty gives " + std::to_string(r.cost) + "\n";
      return r;
    }
  }
  r.verified = true;
  // A penalty of 0 is a lower bound, hence optimal, as long as no soft
  // constraint can pay less than nothing.
  bool bounded = true;
  // One negative unit weight lets a shortfall lower the total below 0, so a penalty of 0 would
  // prove nothing.
  for (int k = 0; k < solver.num_clauses; ++k)
    if (solver.org_clause_weight[k] != solver.top_clause_weight && solver.org_unit_weight[k] < 0)
      bounded = false;
  r.optimum = r.penalty == 0 && bounded;
  return r;
}

const char *maximised_note() {
  return "the objective is maximised: costs are those of minimising its negation";
}

bool print_checked_result(Tarnwick &solver, const instance_info &info) {
  checked_best best = check_best(solver, info);
  if (!best.feasible) {
    std::cout << "no feasible solution" << std::endl;
    // Having no record is not a failed check, so only a rejected record returns false.
    return true;
  }
  // Printed before the verdict, and for a passing record too, since it holds whatever the
  // verification wrote.
  std::cout << best.diagnostics;
  if (!best.verified) {
    std::cout << "verify solion wrong " << std::endl;
    return false;
  }
  if (info.maximised) std::cout << "c " << maximised_note() << std::endl;
  if (info.format != input_format::native) std::cout << "c cost " << best.cost << std::endl;
  solver.print_record_line();
  return true;
}
