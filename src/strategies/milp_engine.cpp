// MILP engine through cbc's library, run in an engine child.
#include "milp_engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <CbcEventHandler.hpp>
#include <CbcModel.hpp>
#include <CbcSolver.hpp>
#include <ClpSolve.hpp>
#include <CoinPackedMatrix.hpp>
#include <OsiClpSolverInterface.hpp>
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace {

// cbc's own limit is set this far before the budget, so that it ends, and
// hands back its best after postprocessing, before the parent's kill.
const double own_limit_share = 0.85;

struct binary_program {
  std::vector<double> col_lower, col_upper, objective, row_lower, row_upper;
  CoinPackedMatrix rows{false, 0, 0};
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
  p.rows.appendRow((int)index.size(), index.data(), value.data());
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
  // Rows name their columns as they come; variables in no row still count.
  if (p.rows.getNumCols() < (int)p.col_lower.size())
    p.rows.setDimensions(p.rows.getNumRows(), (int)p.col_lower.size());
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
    apply_cutoff();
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
};

void set_start(CbcModel &model, const std::vector<int> &start, int num_vars) {
  std::vector<std::pair<std::string, double>> values;
  for (int v = 1; v <= num_vars; ++v) values.emplace_back("x" + std::to_string(v), start[v]);
  model.setMIPStart(values);
}

void solve_with_cbc(const Tarnwick &t, double budget, const std::vector<int> &start,
                    engine_result &result, const engine_report &report,
                    const incoming_best *incoming = nullptr) {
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
  incumbent_events events(&sink);
  model.passInEventHandler(&events);
  bool started = (int)start.size() == t.num_vars + 1;
  if (started) set_start(model, start, t.num_vars);
  // Nothing at or above the top is admissible.
  model.setCutoff((double)t.top_clause_weight - 0.5);

  double left = budget * own_limit_share - (process_seconds() - began);
  if (left <= 0) {
    result.status = "budget spent building the model";
    return;
  }
  std::string seconds = std::to_string(left);
  const char *argv[] = {"tarnwick", "-log", "0", "-sec", seconds.c_str(), "-solve", "-quit"};
  CbcSolverUsefulData data;
  CbcMain0(model, data);
  model.setLogLevel(0);
  CbcMain1((int)(sizeof argv / sizeof argv[0]), argv, model, [](CbcModel *, int) { return 0; },
           data);

  std::vector<int> a;
  if (model.bestSolution() != nullptr &&
      variables_of(model.bestSolution(), model.getNumCols(), nullptr, t.num_vars, a))
    sink.offer(a);
  bool finished = model.status() == 0 && !model.isSecondsLimitReached();
  if (finished && model.isProvenOptimal() && !result.assignment.empty()) {
    result.optimal = true;
    result.status = "optimum";
  } else if (finished && model.isProvenInfeasible() && result.assignment.empty()) {
    result.proved_infeasible = true;
    result.status = "no assignment below the top";
  } else {
    result.status = finished ? "finished without a proof" : "stopped at its own limit";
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
          solve_with_cbc(solver, budget, start, r, report, &incoming);
        } catch (const CoinError &e) {
          report_cbc_error(e, r);
        }
      });
}

bool milp_engine(const Tarnwick &t, double budget, const std::vector<int> &start,
                 engine_result &result) {
  return run_engine_in_child(
      t, budget,
      [&start](const Tarnwick &solver, double b, engine_result &r, const engine_report &report) {
        try {
          solve_with_cbc(solver, b, start, r, report);
        } catch (const CoinError &e) {
          report_cbc_error(e, r);
        }
      },
      result);
}
