// Warm start through z3's optimisation engine: hard constraints as native
// pseudo-Boolean constraints, each soft one as weighted soft constraints
// whose violated weights add up to its penalty.
#include "warm_start.h"

#include <z3++.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

namespace {

double process_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// A soft constraint of degree d costs (d - lhs) units when lhs < d. Up to
// this many degrees, one soft constraint "lhs >= j" per j = 1..d expresses
// that exactly; beyond, the levels are spread evenly over the degree and
// each carries its share of the penalty, which is close enough to steer a
// starting point (the search itself counts the exact penalty).
const int exact_levels = 16;

// z3 answers an interrupt after a short delay; stopping it this much before
// the deadline keeps the whole warm start within its budget.
const double stop_margin = 0.05;

// Interrupts z3 once the process has used its processor-time deadline. z3's
// own timeout counts wall time, which in this single-threaded process is
// never less than processor time, so it fires first in practice; the
// watchdog covers processor time spent in z3's own threads.
class watchdog {
 public:
  watchdog(z3::context &ctx, double deadline)
      : ctx_(ctx), deadline_(deadline), thread_([this] { run(); }) {}
  ~watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  watchdog(const watchdog &) = delete;
  watchdog &operator=(const watchdog &) = delete;

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_) {
      if (process_seconds() >= deadline_) {
        ctx_.interrupt();
        // Keep interrupting: an interrupt that arrives between two of z3's
        // own checks of its flag could otherwise be lost.
      }
      wake_.wait_for(lock, std::chrono::milliseconds(5));
    }
  }

  z3::context &ctx_;
  double deadline_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

// The literals, coefficients and degree of constraint k in z3's terms.
struct z3_constraint {
  z3::expr_vector lits;
  std::vector<int> coefs;
  explicit z3_constraint(z3::context &ctx) : lits(ctx) {}
};

void build_constraint(const Tarnwick &t, int k, const std::vector<z3::expr> &var,
                      z3_constraint &out) {
  for (int i = 0; i < t.clause_lit_count[k]; ++i) {
    const lit &l = t.clause_lit[k][i];
    out.lits.push_back(l.sense ? var[l.var_num] : !var[l.var_num]);
    out.coefs.push_back(l.weight);
  }
}

}  // namespace

bool model_penalty(const Tarnwick &t, const std::vector<int> &assignment, long long &penalty) {
  penalty = 0;
  if ((int)assignment.size() < t.num_vars + 1) return false;
  bool feasible = true;
  for (int k = 0; k < t.num_clauses; ++k) {
    long long s = 0;
    for (int i = 0; i < t.clause_lit_count[k]; ++i) {
      const lit &l = t.clause_lit[k][i];
      if (assignment[l.var_num] == (int)l.sense) s += l.weight;
    }
    long long d = t.clause_true_lit_thres[k];
    if (s >= d) continue;
    if (t.org_clause_weight[k] == t.top_clause_weight)
      feasible = false;
    else
      penalty += (d - s) * t.soft_unit_weight(k);
  }
  return feasible;
}

bool warm_start(const Tarnwick &t, double budget, warm_start_result &result) {
  result = warm_start_result();
  double start = process_seconds();
  if (budget <= 0) {
    result.status = "no budget";
    return false;
  }
  double deadline = start + budget;
  try {
    z3::context ctx;
    z3::solver feasibility(ctx);
    z3::optimize opt(ctx);
    std::vector<z3::expr> var;
    var.reserve(t.num_vars + 1);
    var.push_back(ctx.bool_val(false));
    for (int v = 1; v <= t.num_vars; ++v)
      var.push_back(ctx.bool_const(("x" + std::to_string(v)).c_str()));

    for (int k = 0; k < t.num_clauses; ++k) {
      if (process_seconds() >= deadline) {
        result.status = "budget spent building the model";
        result.seconds = process_seconds() - start;
        return false;
      }
      int d = t.clause_true_lit_thres[k];
      if (d <= 0) continue;  // holds under every assignment
      z3_constraint c(ctx);
      build_constraint(t, k, var, c);
      if (t.org_clause_weight[k] == t.top_clause_weight) {
        z3::expr holds =
            c.coefs.empty() ? ctx.bool_val(false) : z3::pbge(c.lits, c.coefs.data(), d);
        feasibility.add(holds);
        opt.add(holds);
        continue;
      }
      long long unit = t.soft_unit_weight(k);
      if (unit <= 0) continue;
      int levels = std::min(d, exact_levels);
      for (int j = 1; j <= levels; ++j) {
        // Level j stands for the units of deficit between the previous
        // level's bound and its own.
        long long lo = (long long)d * (j - 1) / levels, hi = (long long)d * j / levels;
        z3::expr holds =
            c.coefs.empty() ? ctx.bool_val(false) : z3::pbge(c.lits, c.coefs.data(), (int)hi);
        opt.add_soft(holds, std::to_string((hi - lo) * unit).c_str());
      }
    }

    // Two phases: a feasible assignment first, from the hard constraints
    // alone (the optimisation engine reaches one far later on tight
    // models), then the optimisation engine for the rest of the budget.
    auto take = [&](const z3::model &m) {
      std::vector<int> a(t.num_vars + 1, 0);
      for (int v = 1; v <= t.num_vars; ++v) a[v] = m.eval(var[v], true).is_true() ? 1 : 0;
      long long penalty;
      if (!model_penalty(t, a, penalty)) return;
      if (!result.assignment.empty() && penalty >= result.penalty) return;
      result.assignment = a;
      result.penalty = penalty;
    };
    auto run = [&](auto &engine) {
      double left = deadline - process_seconds() - stop_margin;
      if (left <= 0) return z3::unknown;
      z3::params p(ctx);
      p.set("timeout", (unsigned)std::max(1.0, left * 1000.0));
      engine.set(p);
      watchdog dog(ctx, deadline - stop_margin);
      return engine.check();
    };
    z3::check_result r = run(feasibility);
    if (r == z3::unsat) {
      result.status = "unsatisfiable";
    } else if (r == z3::unknown) {
      result.status = "stopped before a feasible assignment";
    } else {
      take(feasibility.get_model());
      r = run(opt);
      result.optimal = r == z3::sat;
      result.status = r == z3::sat ? "optimum" : "stopped";
      // After a stop the engine still holds the best model it found, if any.
      if (r != z3::unsat) {
        z3::model m = opt.get_model();
        if (m.size() > 0 || t.num_vars == 0) take(m);
      }
    }
  } catch (const z3::exception &e) {
    result.status = std::string("z3: ") + e.msg();
    result.assignment.clear();
  }
  result.seconds = process_seconds() - start;
  result.found = !result.assignment.empty();
  if (!result.found) result.optimal = false;
  return result.found;
}
