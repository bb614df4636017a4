// The portfolio's exchange of improvements.
#include "exchange.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>

#include "checked_result.h"
#include "solve_run.h"
#include "solve_trace.h"

// Carries search records from many jobs to one collector as byte messages. On the search side,
// job_reporter copies each new record into a buffer, sends it at a later clock check, and closes
// with a final report. On the collecting side, take_stream cuts the bytes into messages and take
// checks an improvement on the verifier model before it can become the run's best. Claims of proof
// are held against that best, so a job's improvements have to arrive before its final report. At
// the end finish loads the chosen record back into the verifier, whose record each check
// overwrites.
double rate(long long flips, double seconds) { return seconds > 0 ? (double)flips / seconds : -1; }

// With start 100, 60 processor seconds and 8 searches on 4 processors, each search gets half a
// processor: the share is 2 and the deadline 100 + 60 * 2 * 1.1 + 1 = 233. With fewer searches
// than processors the share stays 1, and a negative budget counts as 0.
double report_deadline(double start, double cpu_seconds, int searches, int processors) {
  double share = std::max(1.0, (double)searches / std::max(1, processors));
  return start + std::max(0.0, cpu_seconds) * share * 1.1 + 1.0;
}

// The unsigned seed wraps by itself: first 4294967295 with 4 searches gives 4294967295, 0, 2, 3.
// The loop counts the seeds taken, not those tried, so a skipped one is made up for at the end.
std::vector<std::uint32_t> portfolio_seeds(std::uint32_t first, int searches) {
  std::vector<std::uint32_t> seeds;
  bool stream_of_one_taken = false;  // seed 0 or seed 1
  for (std::uint32_t seed = first; (int)seeds.size() < searches; ++seed) {
    bool same_as_one = seed == 0 || seed == 1;
    if (same_as_one && stream_of_one_taken) continue;
    stream_of_one_taken = stream_of_one_taken || same_as_one;
    seeds.push_back(seed);
  }
  return seeds;
}

// The fields not set here (rate, engine, proof) stay zero from the initializer; callers fill in
// those their kind of message needs.
job_message describe(const Tarnwick &solver, int kind) {
  job_message m = {};
  m.kind = kind;
  m.tries = solver.tries;
  m.step = solver.step;
  m.hard_unsat = solver.hard_unsat_nb;
  m.feasible = solver.best_soln_feasible;
  m.penalty = solver.opt_unsat_weight;
  m.flips = flips_made(solver);
  m.checksum = solver.flip_checksum;
  m.cpu = solver.get_runtime();
  m.opt_time = solver.opt_time;
  return m;
}

// ---- Search side ------------------------------------------------------------

job_reporter::job_reporter(const Tarnwick &solver, message_sink sink, void *context, bool progress,
                           double interval)
    : sink_(sink), context_(context), progress_(progress), interval_(interval) {
  last_cpu_ = solver.get_runtime();
}

void job_reporter::improved(const Tarnwick &solver) {
  job_message m = describe(solver, improvement);
  m.engine = source_;
  // The source holds for one improvement only and falls back to the search, even when the record
  // is dropped below.
  source_ = search_engine;
  // The search records again what an engine of the job found: the one
  // pending names who found it.
  if (pending_) {
    job_message was;
    std::memcpy(&was, buffer_.data(), sizeof was);
    // If an engine's record of penalty 40 is pending, the search recording 40 again is dropped and
    // the engine keeps the credit; a 39 replaces it.
    if (m.penalty >= was.penalty && was.engine != search_engine) return;
  }
  buffer_.assign(reinterpret_cast<const char *>(&m), sizeof m);
  for (int v = 1; v <= solver.num_vars; ++v) buffer_ += (char)solver.best_soln[v];
  pending_ = true;
}

void job_reporter::send_pending() {
  if (!pending_) return;
  pending_ = false;
  sink_(buffer_, context_);
}

void job_reporter::clock_check(const Tarnwick &solver) {
  // The wall clock is read only when something is pending or progress is wanted; otherwise the 0
  // is never compared, as both tests below fail first.
  double now = pending_ || progress_ ? wall_seconds() : 0;
  if (pending_ && now >= next_send_) {
    send_pending();
    next_send_ = now + interval_;
  }
  if (!progress_ || now < next_status_) return;
  next_status_ = now + 1.0;
  job_message m = describe(solver, status);
  // Measured since the previous status, not since the start; if the processor clock has not moved
  // the rate is -1, which the collector leaves out of its sum.
  m.rate = rate(m.flips - last_flips_, m.cpu - last_cpu_);
  last_flips_ = m.flips;
  last_cpu_ = m.cpu;
  std::string bytes(reinterpret_cast<const char *>(&m), sizeof m);
  sink_(bytes, context_);
}

void job_reporter::finish(const Tarnwick &solver, double search_start, proof_claim proof) {
  // The pending record goes first, whatever the interval says: the collector compares a claim of
  // optimality with the best it has by then, and would refuse the proof of a record it had not yet
  // seen.
  send_pending();
  job_message m = describe(solver, final_report);
  m.rate = rate(m.flips, m.cpu - search_start);
  m.proof = proof;
  std::string bytes(reinterpret_cast<const char *>(&m), sizeof m);
  sink_(bytes, context_);
}

std::string best_message(long long penalty, const std::vector<char> &values) {
  std::string bytes(reinterpret_cast<const char *>(&penalty), sizeof penalty);
  bytes.append(values.begin(), values.end());
  return bytes;
}

bool take_best_messages(std::string &bytes, int num_vars, shared_best &best) {
  // With 5 variables a message is 13 bytes, so 30 bytes hold two messages and the last 4 stay in
  // `bytes` until the rest arrives.
  size_t size = sizeof(long long) + (size_t)num_vars, at = 0;
  bool changed = false;
  for (; bytes.size() - at >= size; at += size) {
    long long penalty = 0;
    std::memcpy(&penalty, bytes.data() + at, sizeof penalty);
    if (best.found && penalty >= best.penalty) continue;
    best.found = true;
    best.penalty = penalty;
    // A filler at index 0 makes values[v] the value of variable v; in the message itself the
    // values start with variable 1.
    best.values.assign(1, 0);
    for (size_t i = at + sizeof penalty; i < at + size; ++i) best.values.push_back(bytes[i]);
    changed = true;
  }
  bytes.erase(0, at);
  return changed;
}

// ---- Collecting side --------------------------------------------------------

improvement_collector::improvement_collector(Tarnwick &verifier, const instance_info &info,
                                             bool competition, bool verbose,
                                             const std::vector<std::uint32_t> &seeds)
    : verifier_(verifier),
      info_(info),
      competition_(competition),
      verbose_(verbose),
      jobs_(seeds.size()) {
  for (size_t j = 0; j < seeds.size(); ++j) jobs_[j].seed = seeds[j];
  // The verification reads the per-unit penalties, which init sets up; an
  // empty start vector draws no random numbers.
  std::vector<int> zero_start;
  verifier_.settings();
  verifier_.init(zero_start);
}

// Overwrites the verifier's record even when the check fails, so that record is not necessarily
// the run's best afterwards.
bool improvement_collector::verifies(const job_message &m, const char *values) {
  for (int v = 1; v <= verifier_.num_vars; ++v) verifier_.best_soln[v] = values[v - 1];
  verifier_.best_soln_feasible = 1;
  verifier_.opt_unsat_weight = m.penalty;
  return check_best(verifier_, info_).verified;
}

void improvement_collector::keep(candidate &c, int j, const job_message &m, const char *values) {
  c.found = true;
  c.job = j;
  c.penalty = m.penalty;
  c.opt_time = m.opt_time;
  c.engine = m.engine;
  c.values.assign(values, values + verifier_.num_vars);
}

bool improvement_collector::take(int j, const job_message &m, const char *values) {
  job_view &view = jobs_[j];
  if (m.kind != improvement) {
    view.last = m;
    view.reported = true;
    fresh_status_ = true;
    if (m.kind == final_report) {
      // Only the final report's claim is looked at; a status carries none.
      take_claim(j, m);
      view.finished = true;
      view.tries = m.tries;
      view.step = m.step;
      view.checksum = m.checksum;
    }
    return false;
  }
  // The job's own counters are noted before any refusal below, since finish falls back on them for
  // a job that ends without its final report.
  view.feasible = true;
  view.opt_time = m.opt_time;
  view.tries = m.tries;
  view.step = m.step;
  view.checksum = m.checksum;
  // After finish() the report stands: a later best would be an "o" line
  // below the reported "v" line.
  if (finished_) return false;
  // Only an assignment that could become the run's best is checked; the
  // first to arrive at a penalty keeps it.
  if (verified_.found && m.penalty >= verified_.penalty) return false;
  if (!verifies(m, values)) {
    std::cerr << "c job " << j << " (seed " << view.seed
              << ") reported an assignment that does not verify" << std::endl;
    // The cheapest failed assignment is kept apart from the verified ones and is used only when
    // nothing verifies.
    if (!rejected_.found || m.penalty < rejected_.penalty) keep(rejected_, j, m, values);
    return false;
  }
  keep(verified_, j, m, values);
  // The face's hook sees each new best of the run in the verifier's record.
  if (hooks_ != nullptr && hooks_->improved) {
    // The check set the assignment and the penalty but not the time, which the hook may read from
    // the same record.
    verifier_.opt_time = m.opt_time;
    hooks_->improved(verifier_, file_cost(info_, m.penalty), turn_engine_name(m.engine));
  }
  if (competition_) print_improvement(file_cost(info_, m.penalty));
  if (trace_ != nullptr)
    trace_->improved(m.opt_time, file_cost(info_, m.penalty), turn_engine_name(m.engine));
  if (verbose_) {
    std::ostringstream text;
    text << "job " << j;
    if (m.engine == search_engine)
      text << " try " << m.tries << " step " << m.step;
    else
      text << " (" << turn_engine_name(m.engine) << ")";
    text << ": cost " << file_cost(info_, m.penalty) << " at " << m.opt_time << " s";
    print_event(text.str());
  }
  return true;
}

void improvement_collector::take_claim(int j, const job_message &m) {
  if (m.proof == proved_optimal && m.feasible == 1) {
    // Of several claims the lowest penalty is kept.
    if (!optimal_claim_ || m.penalty < optimal_penalty_) optimal_penalty_ = m.penalty;
    optimal_claim_ = true;
  } else if (m.proof == proved_nothing_admissible) {
    infeasible_claim_ = true;
  } else {
    // No claim was made, so there is nothing to warn about.
    return;
  }
  if (!proved())
    std::cerr << "c job " << j << " (seed " << jobs_[j].seed << ") claims a proof that the run's "
              << (m.proof == proved_optimal ? "best" : "assignments") << " contradict"
              << (m.proof == proved_optimal ? "s" : "") << "; it is not taken" << std::endl;
}

// Judged against the current best at each call: a claim for 12 holds while the verified best is
// 12, and not while it is 15 or missing.
bool improvement_collector::proved() const {
  if (optimal_claim_ && verified_.found && optimal_penalty_ == verified_.penalty) return true;
  return proved_infeasible();
}

void improvement_collector::take_stream(int j, std::string &bytes, bool &new_best) {
  size_t at = 0;
  while (bytes.size() - at >= sizeof(job_message)) {
    job_message m;
    std::memcpy(&m, bytes.data() + at, sizeof m);
    // Only an improvement has values behind its header, so the header must be read before the
    // message's length is known.
    size_t need = sizeof m + (m.kind == improvement ? (size_t)verifier_.num_vars : 0);
    // The header is here but not all of its values: nothing is consumed, and the next call reads
    // the header again.
    if (bytes.size() - at < need) break;
    if (take(j, m, bytes.data() + at + sizeof m)) new_best = true;
    at += need;
  }
  bytes.erase(0, at);
}

bool improvement_collector::all_finished() const {
  for (const job_view &j : jobs_)
    if (!j.finished) return false;
  return true;
}

void improvement_collector::print_progress_if_fresh() {
  if (!fresh_status_) return;
  fresh_status_ = false;
  double cpu = 0, total_rate = 0;
  int tries = 0, hard_unsat = -1, reporting = 0;
  for (const job_view &j : jobs_) {
    if (!j.reported) continue;
    ++reporting;
    // The jobs run side by side, so their times are not added but their rates are: 30 s and 31 s
    // at 2 and 3 million flips per second show as 31 s and 5 million.
    cpu = std::max(cpu, j.last.cpu);
    if (j.last.rate > 0) total_rate += j.last.rate;
    tries = std::max(tries, j.last.tries);
    // -1 stands for no job seen yet; after that the smallest count of any job is shown.
    hard_unsat = hard_unsat < 0 ? j.last.hard_unsat : std::min(hard_unsat, j.last.hard_unsat);
  }
  if (reporting == 0) return;
  progress_figures f;
  f.seconds = cpu;
  f.feasible = verified_.found;
  f.best_cost = file_cost(info_, verified_.penalty);
  f.best_engine = turn_engine_name(verified_.engine);
  f.flips_per_second = total_rate;
  f.tries = tries;
  f.hard_unsat = hard_unsat;
  f.jobs = (int)jobs_.size();
  print_progress(f);
}

void improvement_collector::load_into_verifier(const candidate &c) {
  for (int v = 1; v <= verifier_.num_vars; ++v) verifier_.best_soln[v] = c.values[v - 1];
  verifier_.best_soln_feasible = 1;
  verifier_.opt_unsat_weight = c.penalty;
  verifier_.opt_time = c.opt_time;
}

void improvement_collector::finish(search_summary &summary) {
  finished_ = true;
  summary.searched = true;
  summary.jobs = (int)jobs_.size();
  summary.flips = 0;
  summary.flips_per_second = -1;
  for (const job_view &j : jobs_) {
    if (!j.reported) continue;
    summary.flips += j.last.flips;
    // Only final reports count, as their rate covers the whole search. The -1 for no rate known
    // must not enter the sum: rates of 500 and 300 give 500, then 800.
    if (j.finished && j.last.rate >= 0)
      summary.flips_per_second = std::max(0.0, summary.flips_per_second) + j.last.rate;
  }
  // Without any record the counters shown are those of the first job that
  // reported.
  size_t chosen = 0;
  for (size_t i = 0; i < jobs_.size(); ++i)
    if (jobs_[i].reported) {
      chosen = i;
      break;
    }
  // Clears what the last check left behind, which may be a rejected assignment; without a
  // candidate the verifier then shows no record.
  verifier_.best_soln_feasible = 0;
  const candidate &c = verified_.found ? verified_ : rejected_;
  if (c.found) {
    load_into_verifier(c);
    chosen = (size_t)c.job;
  }
  // The counters of the chosen job at its end; a job that ended without its
  // report leaves those of its last message.
  const job_view &j = jobs_[chosen];
  // A job that found something but sent no final report uses the counters of its last improvement,
  // even if a later status came in.
  bool from_status = j.finished || (!j.feasible && j.reported);
  verifier_.tries = from_status ? j.last.tries : j.tries;
  verifier_.step = from_status ? j.last.step : j.step;
  summary.flip_checksum = from_status ? j.last.checksum : j.checksum;
  summary.seed_of_best = j.seed;
  summary.proved_by_engine = proved();
  summary.engine_proved_infeasible = proved_infeasible();
}
