// Warm start through z3: hard constraints as native pseudo-Boolean
// constraints, each soft one as weighted soft constraints whose violated
// weights add up to its penalty; solved in an engine child (engine_child.h).
#include "warm_start.h"

#include <z3++.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

// A soft constraint of degree d costs (d - lhs) units when lhs < d. Up to
// this many degrees, one soft constraint "lhs >= j" per j = 1..d expresses
// that exactly; beyond, the levels are spread evenly over the degree and
// each carries its share of the penalty, which is close enough to steer a
// starting point (the search itself counts the exact penalty).
const int exact_levels = 16;

// z3 answers an interrupt after a short delay; stopping it this much before
// the deadline keeps the whole warm start within its budget.
const double stop_margin = 0.05;

// A verdict that z3 gives after its interrupt, or this close to its
// timeout, may be that of a search cut short, and is not taken as a proof.
const double near_limit_share = 0.9;

double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Interrupts z3 once the process has used its processor-time deadline.
// z3's own timeout counts wall time, which is never less than the processor
// time of a single thread, so it mostly fires first; the watchdog covers
// processor time spent in z3's own threads.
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

  // Whether it has interrupted z3.
  bool fired() {
    std::lock_guard<std::mutex> lock(mutex_);
    return fired_;
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_) {
      if (process_seconds() >= deadline_) {
        ctx_.interrupt();
        fired_ = true;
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
  bool done_ = false, fired_ = false;
  std::thread thread_;
};

// The literals, coefficients and degree of constraint k in z3's terms.
struct z3_constraint {
  z3::expr_vector lits;
  std::vector<long long> coefs;
  explicit z3_constraint(z3::context &ctx) : lits(ctx) {}
};

void build_constraint(const Tarnwick &t, int k, const std::vector<z3::expr> &var,
                      z3_constraint &out) {
  t.with_arrays([&](const auto &a) {
    for (int i = 0; i < t.clause_lit_count[k]; ++i) {
      const auto &l = a.clause_lit[k][i];
      out.lits.push_back(l.sense ? var[l.var_num] : !var[l.var_num]);
      out.coefs.push_back(l.weight);
    }
  });
}

// "The coefficients of c's true literals reach `bound`": z3's
// pseudo-Boolean form where the values fit its int arguments, an integer
// sum where they do not (instances of the wide layout).
z3::expr at_least(z3::context &ctx, const z3_constraint &c, long long bound) {
  if (c.coefs.empty()) return ctx.bool_val(false);
  bool fits = bound >= INT_MIN && bound <= INT_MAX;
  for (long long w : c.coefs) fits = fits && w >= INT_MIN && w <= INT_MAX;
  if (fits) {
    std::vector<int> coefs(c.coefs.begin(), c.coefs.end());
    return z3::pbge(c.lits, coefs.data(), (int)bound);
  }
  z3::expr sum = ctx.int_val(0);
  for (unsigned i = 0; i < c.lits.size(); ++i)
    sum = sum + z3::ite(c.lits[i], ctx.int_val((int64_t)c.coefs[i]), ctx.int_val(0));
  return sum >= ctx.int_val((int64_t)bound);
}

// The solver run itself, in the process that calls it; `report` is called
// with every better assignment as soon as it is known.
void solve_here(const Tarnwick &t, double budget, engine_result &result,
                const engine_report &report) {
  double start = process_seconds();
  double deadline = start + budget;
  try {
    z3::context ctx;
    z3::solver feasibility(ctx);
    z3::optimize opt(ctx);
    bool approximate = false;  // some penalty is only approximated
    std::vector<z3::expr> var;
    var.reserve(t.num_vars + 1);
    var.push_back(ctx.bool_val(false));
    for (int v = 1; v <= t.num_vars; ++v)
      var.push_back(ctx.bool_const(("x" + std::to_string(v)).c_str()));

    for (int k = 0; k < t.num_clauses; ++k) {
      if (process_seconds() >= deadline) {
        result.status = "budget spent building the model";
        return;
      }
      long long d = t.degree(k);
      if (d <= 0) continue;  // holds under every assignment
      z3_constraint c(ctx);
      build_constraint(t, k, var, c);
      if (t.org_clause_weight[k] == t.top_clause_weight) {
        z3::expr holds = at_least(ctx, c, d);
        feasibility.add(holds);
        opt.add(holds);
        continue;
      }
      long long unit = t.soft_unit_weight(k);
      if (unit <= 0) continue;
      int levels = (int)std::min<long long>(d, exact_levels);
      if (levels < d) approximate = true;
      for (int j = 1; j <= levels; ++j) {
        // Level j stands for the units of deficit between the previous
        // level's bound and its own.
        long long lo = (long long)((__int128)d * (j - 1) / levels);
        long long hi = (long long)((__int128)d * j / levels);
        z3::expr holds = at_least(ctx, c, hi);
        opt.add_soft(holds, std::to_string((hi - lo) * unit).c_str());
      }
    }

    // Two phases: a feasible assignment first, from the hard constraints
    // alone (the optimisation engine reaches one far later on tight
    // models), then the optimisation engine for the rest of the budget.
    auto take = [&](const z3::model &m) {
      std::vector<int> a(t.num_vars + 1, 0);
      for (int v = 1; v <= t.num_vars; ++v) a[v] = m.eval(var[v], true).is_true() ? 1 : 0;
      offer_assignment(t, a, result, report);
    };
    bool cut = false;  // the last run was interrupted or ended near its timeout
    auto run = [&](auto &engine) {
      double left = deadline - process_seconds() - stop_margin;
      if (left <= 0) return z3::unknown;
      z3::params p(ctx);
      // In milliseconds, as z3's 32-bit parameter holds them.
      p.set("timeout", (unsigned)std::min(std::max(1.0, left * 1000.0), (double)UINT_MAX));
      engine.set(p);
      double began = wall_seconds();
      watchdog dog(ctx, deadline - stop_margin);
      z3::check_result r = engine.check();
      cut = dog.fired() || wall_seconds() - began >= near_limit_share * left;
      return r;
    };
    z3::check_result r = run(feasibility);
    if (r == z3::unsat && cut) {
      result.status = "stopped near its limit";
    } else if (r == z3::unsat) {
      result.proved_infeasible = true;
      result.status = "unsatisfiable";
    } else if (r == z3::unknown) {
      result.status = "stopped before a feasible assignment";
    } else {
      take(feasibility.get_model());
      r = run(opt);
      result.optimal = r == z3::sat && !approximate && !cut;
      result.status = r != z3::sat  ? "stopped"
                      : cut         ? "stopped near its limit"
                      : approximate ? "solved, with penalties of high degrees approximated"
                                    : "optimum";
      // After a stop the engine still holds the best model it found, if any.
      if (r != z3::unsat) {
        z3::model m = opt.get_model();
        if (m.size() > 0 || t.num_vars == 0) take(m);
      }
      // An exact optimum at or above the top leaves nothing admissible.
      if (result.optimal && result.assignment.empty()) {
        result.optimal = false;
        result.proved_infeasible = true;
        result.status = "unsatisfiable (the least penalty reaches the top)";
      }
    }
  } catch (const z3::exception &e) {
    result.status = std::string("z3: ") + e.msg();
  } catch (const std::bad_alloc &) {
    result.status = "out of memory";
  } catch (const std::exception &e) {
    // A thread z3 or the watchdog could not start, say.
    result.status = std::string("the solver failed: ") + e.what();
  }
}

}  // namespace

bool warm_start(const Tarnwick &t, double budget, warm_start_result &result,
                long long memory_bytes) {
  return run_engine_in_child(t, budget, solve_here, result, memory_bytes);
}
