// MILP engine through cbc's library, run in an engine child.
#include "milp_engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <CbcEventHandler.hpp>
#include <CbcModel.hpp>
#include <CbcSolver.hpp>
#include <ClpSolve.hpp>
#include <CoinPackedMatrix.hpp>
#include <CoinTime.hpp>
#include <OsiClpSolverInterface.hpp>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "exact_claims.h"

namespace {

// cbc's own limit is set this far before the budget, so that it ends, and
// hands back its best after postprocessing, before the parent's kill.
const double own_limit_share = 0.85;

// cbc's own limit also cuts its preprocessing short, and a pass cut short
// reads as "the cut generators found the model infeasible": cbc then ends
// as if it had proved that, with no limit reported. So a run whose
// processor time came this close to cbc's own limit proves nothing.
const double near_limit_share = 0.9;

// cbc's tolerances on integrality and on primal and dual feasibility as it
// ships them. Finer ones were tried where a model needs them for its
// claims to hold, and were not enough: at 10^-9 the feasibility pump
// rounded to an assignment below the optimum, cbc moved its cutoff there
// before it discarded the assignment "on closer inspection", and then
// claimed a worse one optimal. So cbc's claims are taken only at the
// tolerances it is built and tried with.
const double default_tolerance = 1e-7;

// The tolerance cbc runs with on a model, and whether its claims hold then.
struct cbc_tolerance {
  double value;
  bool exact;
};

cbc_tolerance tolerance_for(const Tarnwick &t) {
  return {default_tolerance, exact_claims_tolerance(t) >= default_tolerance};
}

struct binary_program {
  std::vector<double> col_lower, col_upper, objective, row_lower, row_upper;
  // The rows as they come, made into one matrix at the end: a packed
  // matrix grown a row at a time copies itself at every row.
  std::vector<CoinBigIndex> row_start{0};
  std::vector<int> row_index;
  std::vector<double> row_value;
  CoinPackedMatrix rows;
  int num_vars = 0;  // columns 0 .. num_vars - 1 are the variables 1 .. num_vars
};

// One constraint as a row: literals become coefficients on their variable
// (a negated literal w * (1 - x) moves w to the right-hand side); repeated
// variables are merged. Soft constraints get a slack column in [0, degree]
// whose objective coefficient is the penalty per unit.
void add_constraint(const Tarnwick &t, int k, binary_program &p) {
  std::vector<std::pair<int, double>> terms;
  double rhs = (double)t.degree(k);
  t.with_arrays([&](const auto &a) {
    for (int i = 0; i < t.clause_lit_count[k]; ++i) {
      const auto &l = a.clause_lit[k][i];
      double w = (double)l.weight;
      terms.emplace_back(l.var_num - 1, l.sense ? w : -w);
      if (!l.sense) rhs -= w;
    }
  });
  std::sort(terms.begin(), terms.end());
  std::vector<int> index;
  std::vector<double> value;
  for (const auto &term : terms) {
    if (!index.empty() && index.back() == term.first)
      value.back() += term.second;
    else {
      index.push_back(term.first);
      value.push_back(term.second);
    }
  }
  if (t.org_clause_weight[k] != t.top_clause_weight) {
    index.push_back((int)p.col_lower.size());
    value.push_back(1.0);
    p.col_lower.push_back(0);
    p.col_upper.push_back((double)t.degree(k));
    p.objective.push_back((double)t.soft_unit_weight(k));
  }
  p.row_index.insert(p.row_index.end(), index.begin(), index.end());
  p.row_value.insert(p.row_value.end(), value.begin(), value.end());
  p.row_start.push_back((CoinBigIndex)p.row_index.size());
  p.row_lower.push_back(rhs);
  p.row_upper.push_back(COIN_DBL_MAX);
}

void build_program(const Tarnwick &t, binary_program &p) {
  p.num_vars = t.num_vars;
  p.col_lower.assign(t.num_vars, 0);
  p.col_upper.assign(t.num_vars, 1);
  p.objective.assign(t.num_vars, 0);
  for (int k = 0; k < t.num_clauses; ++k) {
    if (t.degree(k) <= 0) continue;  // holds under every assignment
    if (t.org_clause_weight[k] != t.top_clause_weight && t.soft_unit_weight(k) <= 0) continue;
    add_constraint(t, k, p);
  }
  // Every column counts, those of variables in no row among them.
  int rows = (int)p.row_start.size() - 1;
  std::vector<int> lengths(rows);
  for (int r = 0; r < rows; ++r) lengths[r] = (int)(p.row_start[r + 1] - p.row_start[r]);
  p.rows =
      CoinPackedMatrix(false, (int)p.col_lower.size(), rows, p.row_start.back(), p.row_value.data(),
                       p.row_index.data(), p.row_start.data(), lengths.data());
}

// The variables' values in `solution` (columns of the model cbc solved,
// which its preprocessing may have reduced): false when some variable is
// not among them.
bool variables_of(const double *solution, int columns, const int *original, int num_vars,
                  std::vector<int> &a) {
  a.assign(num_vars + 1, -1);
  for (int i = 0; i < columns; ++i) {
    int j = original != nullptr ? original[i] : i;
    if (j >= 0 && j < num_vars) a[j + 1] = solution[i] > 0.5 ? 1 : 0;
  }
  for (int v = 1; v <= num_vars; ++v)
    if (a[v] < 0) return false;
  return true;
}

// Hands every assignment that the model confirms, and that is better than
// the last, to the report.
struct incumbent_sink {
  const Tarnwick &t;
  engine_result &result;
  const engine_report &report;
  const incoming_best *incoming = nullptr;  // what the other engines find, in turns
  // cbc's objective of an incumbent less its penalty: at least the constant
  // its preprocessing may have moved out of the objective (a slack above
  // its least value only adds), so a cutoff from the least one seen never
  // cuts off an assignment below a penalty handed in.
  bool offset_known = false;
  double offset = 0;
  // Whether cbc's bounds may be taken (the floating-point rule holds), the
  // step of every cost, cbc's tolerance and the magnitude it applies to
  // (see bound_error).
  bool bounds_hold = false;
  long long step = 1;
  double tolerance = 0, magnitude = 0;

  void offer(const std::vector<int> &a) { offer_assignment(t, a, result, report); }
};

// Passes cbc's incumbents on while it runs, so that a kill at the budget
// loses none of them, and lowers its cutoff below the better assignments
// the other engines hand in.
class incumbent_events : public CbcEventHandler {
 public:
  explicit incumbent_events(incumbent_sink *sink) : sink_(sink) {}
  CbcAction event(CbcEvent which) override {
    if (model_ == nullptr) return noAction;
    if ((which == solution || which == heuristicSolution) && model_->bestSolution() != nullptr) {
      if (variables_of(model_->bestSolution(), model_->getNumCols(), model_->originalColumns(),
                       sink_->t.num_vars, values_)) {
        sink_->offer(values_);
        observe_offset();
      }
    }
    take_incoming();
    if (which == node || which == treeStatus || which == endSearch) observe_bound();
    return noAction;
  }
  CbcEventHandler *clone() const override { return new incumbent_events(*this); }

 private:
  void observe_offset() {
    long long penalty;
    if (!model_penalty(sink_->t, values_, penalty)) return;
    double offset = model_->getMinimizationObjValue() - (double)penalty;
    if (!sink_->offset_known || offset < sink_->offset) sink_->offset = offset;
    sink_->offset_known = true;
    if (model_->parentModel() == nullptr) {
      if (bound_model_ != model_) bound_offset_known_ = false;
      bound_model_ = model_;
      if (!bound_offset_known_ || offset < bound_offset_) bound_offset_ = offset;
      bound_offset_known_ = true;
    }
    apply_cutoff();
  }

  // cbc's best possible objective as a lower bound of the penalty. Taken
  // only from the search itself (a heuristic's sub-model bounds a part of
  // the model only), in the terms of that model: its offset from a full
  // incumbent of its own, which is at least the true one (see
  // incumbent_sink), so the penalty bound errs low. A best possible at or
  // above the cutoff says nothing is left below it, a claim of a finished
  // search that read_end weighs; here only what lies below is taken.
  void observe_bound() {
    if (!sink_->bounds_hold || model_->parentModel() != nullptr) return;
    if (bound_model_ != model_ || !bound_offset_known_) return;
    double b = model_->getBestPossibleObjValue();
    if (!std::isfinite(b) || std::fabs(b) >= 1e40 || b >= model_->getCutoff()) return;
    long long bound;
    if (!safe_penalty_bound(b - bound_offset_, bound_error(b), sink_->step, bound)) return;
    engine_result &r = sink_->result;
    if (!r.assignment.empty()) bound = std::min(bound, r.penalty);
    bound = std::min(bound, sink_->t.top_clause_weight - 1);
    if (bound <= r.lower_bound) return;
    r.lower_bound = bound;
    sink_->report(r);
  }

  // How far cbc's best possible objective b may lie above the truth: half
  // a step, and four times its tolerance on every magnitude it meets.
  double bound_error(double b) const {
    return (double)sink_->step / 2 +
           4 * sink_->tolerance * (sink_->magnitude + std::fabs(b) + std::fabs(bound_offset_));
  }

  void take_incoming() {
    if (sink_->incoming == nullptr || !*sink_->incoming) return;
    long long penalty;
    if ((*sink_->incoming)(penalty, handed_)) {
      if (!has_handed_ || penalty < handed_penalty_) handed_penalty_ = penalty;
      has_handed_ = true;
      apply_cutoff();
    }
  }

  // Only what is strictly below the best handed in is worth finding.
  void apply_cutoff() {
    if (!has_handed_ || !sink_->offset_known) return;
    double cutoff = (double)handed_penalty_ + sink_->offset - 0.5;
    if (cutoff < model_->getCutoff()) model_->setCutoff(cutoff);
  }

  incumbent_sink *sink_;
  std::vector<int> values_;
  std::vector<int> handed_;
  bool has_handed_ = false;
  long long handed_penalty_ = 0;
  // The model whose bounds are read and its own offset.
  const CbcModel *bound_model_ = nullptr;
  bool bound_offset_known_ = false;
  double bound_offset_ = 0;
};

void set_start(CbcModel &model, const std::vector<int> &start, int num_vars) {
  std::vector<std::pair<std::string, double>> values;
  for (int v = 1; v <= num_vars; ++v) values.emplace_back("x" + std::to_string(v), start[v]);
  model.setMIPStart(values);
}

// Why cbc's run does not count as finished by itself, "" when it does: a
// limit it reports (time, nodes, solutions, gap, an event), a difficulty,
// a linear relaxation left unsolved, or `used` processor seconds so close
// to its own `limit` that the limit may have cut a step short unreported.
std::string stop_reason(const CbcModel &m, double used, double limit) {
  if (m.isSecondsLimitReached()) return "stopped at its own limit";
  if (m.isNodeLimitReached() || m.isSolutionLimitReached()) return "stopped at a limit of its own";
  if (m.isAbandoned()) return "abandoned on numerical difficulties";
  if (m.status() != 0 || (m.secondaryStatus() != 0 && m.secondaryStatus() != 1))
    return "stopped (status " + std::to_string(m.status()) + ", " +
           std::to_string(m.secondaryStatus()) + ")";
  const OsiSolverInterface *lp = m.solver();
  if (m.isInitialSolveAbandoned() ||
      (lp != nullptr && (lp->isAbandoned() || lp->isIterationLimitReached())))
    return "its linear relaxation was left unsolved";
  if (used >= near_limit_share * limit) return "stopped near its own limit";
  return "";
}

// Sets result's proof and status from cbc's end. `best` is cbc's best
// objective value: an optimum is claimed only for an assignment as good.
void read_end(const CbcModel &model, const std::string &stop, const cbc_tolerance &tolerance,
              double best, engine_result &result) {
  bool believed = stop.empty() && tolerance.exact;
  bool claims = model.isProvenOptimal() || model.isProvenInfeasible();
  if (believed && model.isProvenOptimal() && !result.assignment.empty() &&
      (double)result.penalty <= best + 0.5) {
    result.optimal = true;
    result.status = "optimum";
  } else if (believed && model.isProvenInfeasible() && result.assignment.empty()) {
    result.proved_infeasible = true;
    result.status = "no assignment below the top";
  } else if (!stop.empty()) {
    result.status = stop;
  } else if (claims && !tolerance.exact) {
    result.status =
        "finished without a proof: its floating point is not exact at this model's magnitudes";
  } else {
    result.status = "finished without a proof";
  }
}

void solve_with_cbc(const Tarnwick &t, double budget, double own_limit,
                    const std::vector<int> &start, engine_result &result,
                    const engine_report &report, const incoming_best *incoming = nullptr) {
  double began = process_seconds();
  // cbc writes to standard output at times whatever its log level; the
  // parent's output is not the child's to write.
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  binary_program p;
  build_program(t, p);
  OsiClpSolverInterface lp;
  lp.loadProblem(p.rows, p.col_lower.data(), p.col_upper.data(), p.objective.data(),
                 p.row_lower.data(), p.row_upper.data());
  for (int c = 0; c < (int)p.col_lower.size(); ++c) {
    lp.setInteger(c);
    if (c < t.num_vars) lp.setColName(c, "x" + std::to_string(c + 1));
  }
  lp.messageHandler()->setLogLevel(0);
  // The first LP by the dual simplex: the automatic choice may take the
  // primal with Clp's "idiot" crash, which crashed (SIGSEGV) on models of
  // many soft clauses.
  ClpSolve first_lp;
  first_lp.setSolveType(ClpSolve::useDual);
  lp.setSolveOptions(first_lp);
  CbcModel model(lp);
  model.setLogLevel(0);
  incumbent_sink sink{t, result, report, incoming};
  cbc_tolerance tolerance = tolerance_for(t);
  sink.bounds_hold = tolerance.exact;
  sink.step = cost_step(t);
  sink.tolerance = tolerance.value;
  // A dual infeasibility within the tolerance on any column moves the
  // bound by at most the tolerance times the column's range, a cost's
  // error by the tolerance times the cost: both are summed.
  for (size_t c = 0; c < p.objective.size(); ++c)
    sink.magnitude += (p.objective[c] + 1) * p.col_upper[c];
  incumbent_events events(&sink);
  model.passInEventHandler(&events);
  bool started = (int)start.size() == t.num_vars + 1;
  if (started) set_start(model, start, t.num_vars);
  // Nothing at or above the top is admissible; costs are multiples of
  // their step, so the cutoff lies half a step above the largest below the
  // top, as far from every cost as it can be.
  long long step = cost_step(t), below = t.top_clause_weight - 1;
  long long last = below >= 0 ? below / step * step : -step;
  model.setCutoff((double)last + (double)step / 2);

  double left = own_limit > 0 ? own_limit : budget * own_limit_share - (process_seconds() - began);
  if (left <= 0) {
    result.status = "budget spent building the model";
    return;
  }
  char tol[32];
  std::snprintf(tol, sizeof tol, "%.17g", tolerance.value);
  std::string seconds = std::to_string(left);
  // On processor time, the clock its limit is compared with below.
  const char *argv[] = {
      "tarnwick", "-log",   "0", "-timeMode", "cpu",           "-integerT", tol,    "-primalT",
      tol,        "-dualT", tol, "-sec",      seconds.c_str(), "-solve",    "-quit"};
  double process_began = process_seconds(), cpu_began = CoinCpuTime();
  CbcSolverUsefulData data;
  CbcMain0(model, data);
  model.setLogLevel(0);
  CbcMain1((int)(sizeof argv / sizeof argv[0]), argv, model, [](CbcModel *, int) { return 0; },
           data);
  double used = std::max(process_seconds() - process_began, CoinCpuTime() - cpu_began);

  std::vector<int> a;
  if (model.bestSolution() != nullptr &&
      variables_of(model.bestSolution(), model.getNumCols(), nullptr, t.num_vars, a))
    sink.offer(a);
  read_end(model, stop_reason(model, used, left), tolerance, model.getObjValue(), result);
  if (result.optimal && result.penalty > result.lower_bound) {
    result.lower_bound = result.penalty;  // the proof is the best bound
    report(result);
  }
}

// What cbc found before an error is kept; what it said ends up in the
// status, and no proof is claimed.
void report_cbc_error(const CoinError &e, engine_result &r) {
  r.optimal = r.proved_infeasible = false;
  r.status = "cbc: " + e.className() + "::" + e.methodName() + ": " + e.message();
}

}  // namespace

bool start_milp_engine(const Tarnwick &t, double budget, const std::vector<int> &start,
                       engine_process &process) {
  return process.start(
      t, [&start, budget](const Tarnwick &solver, engine_result &r, const engine_report &report,
                          const incoming_best &incoming) {
        try {
          solve_with_cbc(solver, budget, 0, start, r, report, &incoming);
        } catch (const CoinError &e) {
          report_cbc_error(e, r);
        }
      });
}

bool milp_engine(const Tarnwick &t, double budget, const std::vector<int> &start,
                 engine_result &result, double own_limit, long long memory_bytes) {
  return run_engine_in_child(
      t, budget,
      [&start, own_limit](const Tarnwick &solver, double b, engine_result &r,
                          const engine_report &report) {
        try {
          solve_with_cbc(solver, b, own_limit, start, r, report);
        } catch (const CoinError &e) {
          report_cbc_error(e, r);
        }
      },
      result, memory_bytes);
}
