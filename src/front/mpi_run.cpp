// tarnwick-mpi: one search per rank, rank r with the seed of job r of a
// portfolio (N0 + r, leaving out 1 after 0), over the exchange of
// improvements that the portfolio of tarnwick-solve uses.
//
// Every rank reads the instance itself (a file system shared by the nodes
// is what a cluster has; a broadcast would make rank 0 read alone and then
// send as much as it read). Each search sends its improvements to rank 0,
// which verifies each better one on a copy of the model that does not
// search, prints its "o" line and, with cooperation, relays the cost and
// assignment of the run's new best to every other rank; a rank that has
// gone long without a gain restarts from it. Every message is sent without
// blocking and looked at at the search's clock checks and every few
// milliseconds of an engine's turn. The run itself is one_run's, as for
// tarnwick-solve; only the transport is this file's.
#include "mpi_run.h"

#include <mpi.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "basis_pms.h"
#include "exchange.h"
#include "formats.h"
#include "one_run.h"
#include "solve_options.h"
#include "solve_output.h"
#include "solve_run.h"
#include "solve_signals.h"

namespace {

// job: a search's message to rank 0; best: the run's best, from rank 0
// (penalty, then num_vars bytes); done: rank 0 ends the run.
enum tag : int { tag_job = 1, tag_best = 2, tag_done = 3 };

// A peer stopped the search: rank 0 saw a zero penalty or ended the run.
constexpr int stop_by_peer = 3;

void pause_briefly() {
  struct timespec pause = {0, 1000000};
  nanosleep(&pause, nullptr);
}

// Sends in flight, each buffer kept until its send has completed.
class outbox {
 public:
  void send(const std::string &bytes, int to, int tag) {
    sends_.emplace_back();
    in_flight &s = sends_.back();
    s.bytes = bytes;
    MPI_Isend(s.bytes.data(), (int)s.bytes.size(), MPI_BYTE, to, tag, MPI_COMM_WORLD, &s.request);
  }
  void test() {
    for (auto it = sends_.begin(); it != sends_.end();) {
      int done = 0;
      MPI_Test(&it->request, &done, MPI_STATUS_IGNORE);
      it = done ? sends_.erase(it) : std::next(it);
    }
  }
  bool empty() const { return sends_.empty(); }

 private:
  struct in_flight {
    std::string bytes;
    MPI_Request request;
  };
  std::list<in_flight> sends_;
};

// A rank's process id and host name, as rank 0 learns them at the start.
struct rank_process {
  int pid = 0;
  char host[256] = {};
};

rank_process this_process() {
  rank_process p;
  p.pid = (int)getpid();
  if (gethostname(p.host, sizeof p.host - 1) != 0) p.host[0] = '\0';
  return p;
}

// Collective: every rank's process, on rank 0 (empty elsewhere).
std::vector<rank_process> gather_processes(int rank, int size) {
  rank_process mine = this_process();
  std::vector<rank_process> all(rank == 0 ? size : 0);
  MPI_Gather(&mine, (int)sizeof mine, MPI_BYTE, all.data(), (int)sizeof mine, MPI_BYTE, 0,
             MPI_COMM_WORLD);
  return all;
}

struct rank_state {
  int rank = 0;
  int size = 1;
  const solve_options *options = nullptr;
  Tarnwick *solver = nullptr;
  job_reporter *reporter = nullptr;
  improvement_collector *collector = nullptr;  // rank 0 only
  outbox out;
  shared_best shared;  // the run's best as this rank knows it
  std::string received;
  bool done = false;  // rank 0 has ended the run
  // Rank 0: a new best waits to be relayed, at most once an interval.
  bool relay_pending = false;
  double next_relay = 0;
  bool stop_sent = false;
  double next_progress = 0;
  // Rank 0: the solution file follows the run's best at most once a
  // second, so that a job killed or ended by a dead rank leaves it behind.
  Tarnwick *verifier = nullptr;
  bool file_pending = false;
  double next_file = 0;
  bool wall_reached = false;  // --wall-time ended this rank's search
  // Rank 0: when it stops waiting for the others' final reports, whatever
  // their processor time says (report_deadline).
  double report_deadline = 0;
  // Rank 0: each rank's process and host (gather_processes).
  std::vector<rank_process> processes;
};

// Seconds between two writes of the solution file during the run.
constexpr double kFileInterval = 1.0;

void save_best(rank_state &r) {
  if (!r.file_pending || !r.options->write_solution || r.options->solution == "-") return;
  double now = wall_seconds();
  if (now < r.next_file) return;
  r.file_pending = false;
  r.next_file = now + kFileInterval;
  const std::vector<char> &values = r.collector->best_values();
  for (int v = 1; v <= r.verifier->num_vars; ++v) r.verifier->best_soln[v] = values[v - 1];
  r.verifier->write_solution_file(r.options->solution);
}

// Rank 0: every rank stops at its next clock check.
void end_run(rank_state &r) {
  if (r.stop_sent) return;
  r.stop_sent = true;
  for (int to = 1; to < r.size; ++to) r.out.send(std::string(), to, tag_done);
}

void note_new_best(rank_state &r) {
  const improvement_collector &c = *r.collector;
  r.shared.found = true;
  r.shared.penalty = c.best_penalty();
  r.shared.values.assign(1, 0);
  r.shared.values.insert(r.shared.values.end(), c.best_values().begin(), c.best_values().end());
  // Nothing beats a penalty of 0.
  if (c.best_penalty() == 0) end_run(r);
  if (r.options->cooperate) r.relay_pending = true;
  r.file_pending = true;
}

void relay_best(rank_state &r) {
  if (!r.relay_pending || r.stop_sent) return;
  double now = wall_seconds();
  if (now < r.next_relay) return;
  r.relay_pending = false;
  r.next_relay = now + kMessageInterval;
  const improvement_collector &c = *r.collector;
  std::string bytes = best_message(c.best_penalty(), c.best_values());
  for (int to = 1; to < r.size; ++to) r.out.send(bytes, to, tag_best);
}

// Rank 0's own messages go straight to the collector.
void to_collector(const std::string &bytes, void *context) {
  rank_state &r = *static_cast<rank_state *>(context);
  std::string copy = bytes;
  bool new_best = false;
  r.collector->take_stream(0, copy, new_best);
  if (new_best) note_new_best(r);
}

void to_rank_zero(const std::string &bytes, void *context) {
  static_cast<rank_state *>(context)->out.send(bytes, 0, tag_job);
}

// Takes one message that MPI_Iprobe has shown; MPI_Recv then returns at once.
std::string receive(const MPI_Status &probed) {
  int count = 0;
  MPI_Get_count(&probed, MPI_BYTE, &count);
  std::string bytes((size_t)count, '\0');
  MPI_Recv(&bytes[0], count, MPI_BYTE, probed.MPI_SOURCE, probed.MPI_TAG, MPI_COMM_WORLD,
           MPI_STATUS_IGNORE);
  return bytes;
}

// Everything that has arrived, without waiting for more.
void exchange(rank_state &r) {
  r.out.test();
  for (;;) {
    int arrived = 0;
    MPI_Status status;
    MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &arrived, &status);
    if (!arrived) break;
    std::string bytes = receive(status);
    if (status.MPI_TAG == tag_job && r.collector != nullptr) {
      r.received = bytes;
      bool new_best = false;
      r.collector->take_stream(status.MPI_SOURCE, r.received, new_best);
      if (new_best) note_new_best(r);
      // A rank's engines proved the run settled.
      if (r.collector->proved()) end_run(r);
    } else if (status.MPI_TAG == tag_best) {
      take_best_messages(bytes, r.solver->num_vars, r.shared);
    } else if (status.MPI_TAG == tag_done) {
      r.done = true;
    }
  }
  if (r.collector == nullptr) return;
  relay_best(r);
  save_best(r);
  if (r.options->progress && wall_seconds() >= r.next_progress) {
    r.collector->print_progress_if_fresh();
    r.next_progress = wall_seconds() + 1.0;
  }
}

// A stop signal, rather than rank 0.
bool stopped_from_outside(const rank_state &r) {
  return r.solver->stop_requested != 0 && r.solver->stop_requested != stop_by_peer;
}

// The rank's transport, at every clock check of its search and every few
// milliseconds of an engine's turn, so that a proof from any rank ends an
// engine's turn here as soon as rank 0 relays the end.
void rank_check(rank_state &r, Tarnwick &solver) {
  double deadline = r.options->wall_deadline;
  if (deadline > 0 && wall_seconds() >= deadline) r.wall_reached = true;
  exchange(r);
  // Rank 0 has ended the run (a zero penalty, a proof): its own search
  // ends too.
  if ((r.done || r.stop_sent) && solver.stop_requested == 0) solver.stop_requested = stop_by_peer;
  // A stop of rank 0 (a signal, the wall time) is the whole run's.
  if (r.collector != nullptr && (stopped_from_outside(r) || r.wall_reached)) end_run(r);
}

// Rank 0, after its own search: the others' last messages, then the end.
// A stop signal ends the waiting at once: under mpirun the ranks are killed
// two seconds after the signal, and the report must be out by then.
void collect_the_rest(rank_state &r) {
  double give_up = -1;
  while (!r.collector->all_finished() && !stopped_from_outside(r)) {
    exchange(r);
    double now = wall_seconds();
    double deadline = r.options->wall_deadline;
    if (deadline > 0 && now >= deadline) r.wall_reached = true;
    if (r.wall_reached || now >= r.report_deadline) end_run(r);
    if (r.stop_sent && give_up < 0) give_up = now + kFinalGrace;
    if (give_up >= 0 && now >= give_up) break;
    pause_briefly();
  }
  r.relay_pending = false;
  end_run(r);
}

// Rank 0, after its report: the final reports still under way, and its own
// sends, for at most the grace. False when a rank stayed silent or a send
// to one never completed: MPI_Finalize would then wait for it forever.
bool close_rank_zero(rank_state &r) {
  double give_up = wall_seconds() + kFinalGrace;
  while (wall_seconds() < give_up) {
    bool reports_due = !r.collector->all_finished();
    // Without a stop signal collect_the_rest has waited for them already.
    if (reports_due && !stopped_from_outside(r)) break;
    if (!reports_due && r.out.empty()) break;
    exchange(r);
    pause_briefly();
  }
  bool silent = false;
  rank_process here = this_process();
  for (int k = 1; k < r.size; ++k)
    if (!r.collector->finished(k)) {
      silent = true;
      std::cerr << "c rank " << k << " sent no final report; the job is ended without it"
                << std::endl;
      // A stopped rank does not end on the signal with which MPI_Abort
      // begins, and mpirun could wait for it: one on this node is
      // continued here, so that the abort ends it.
      if (k < (int)r.processes.size() && r.processes[k].pid > 0 &&
          std::strcmp(r.processes[k].host, here.host) == 0)
        kill((pid_t)r.processes[k].pid, SIGCONT);
    }
  return !silent && r.out.empty();
}

// A rank other than 0, after its search: it keeps taking what rank 0 sends
// until rank 0 ends the run, so that every send on both sides completes.
void close_other_rank(rank_state &r) {
  while (!r.done) {
    exchange(r);
    pause_briefly();
  }
  while (!r.out.empty()) {
    r.out.test();
    pause_briefly();
  }
}

// One search per rank, the messages around it, and rank 0's report of the
// run's chosen record (left in `verifier`); returns the exit status.
int run_ranks(rank_state &r, Tarnwick &solver, Tarnwick *verifier, instance_info &info,
              search_summary &summary) {
  const solve_options &options = *r.options;
  std::vector<std::uint32_t> seeds = portfolio_seeds(options.seed, r.size);
  std::unique_ptr<improvement_collector> collector;
  if (r.rank == 0)
    collector.reset(new improvement_collector(
        *verifier, info, options.output == output_mode::competition, options.verbose, seeds));
  r.collector = collector.get();
  r.verifier = verifier;
  job_reporter reporter(solver, r.rank == 0 ? to_collector : to_rank_zero, &r, options.progress,
                        kMessageInterval);
  r.reporter = &reporter;

  run_place place;
  place.job = r.rank;
  place.reporter = &reporter;
  place.shared = options.cooperate ? &r.shared : nullptr;
  // Every rank runs the same warm start, but how far the complete solver
  // gets in its time can differ between ranks: rank 0's outcome decides.
  place.agree = [](bool settled) {
    int verdict = settled ? 1 : 0;
    MPI_Bcast(&verdict, 1, MPI_INT, 0, MPI_COMM_WORLD);
    return verdict != 0;
  };
  run_hooks hooks;
  hooks.check = [&r](Tarnwick &s) { rank_check(r, s); };
  std::string error;
  one_run(solver, info, options, hooks, summary, error, &place);
  if (summary.settled_early) return r.rank == 0 ? print_report(solver, info, options, summary) : 0;

  if (r.rank != 0) {
    close_other_rank(r);
    return 0;
  }
  collect_the_rest(r);
  collector->finish(summary);
  note_engine_proof(info, summary);
  summary.stopped_by_signal = stopped_from_outside(r);
  summary.wall_time_reached = r.wall_reached;
  // mpirun holds the ranks' output while it ends a job by signal and
  // kills them a second later: the file goes first, so that at least it is
  // whole.
  summary.solution_written_first = true;
  int status = print_report(*verifier, info, options, summary);
  std::cout << std::flush;
  // A silent rank would hold up MPI_Finalize, and with it the job, forever.
  if (!close_rank_zero(r)) MPI_Abort(MPI_COMM_WORLD, status);
  return status;
}

// The ranks on this rank's node (collective: every rank calls it). They
// share the node's processors; mpirun may bind each rank to one of them,
// so the node's count is the one to compare with, not this rank's.
int ranks_on_this_node() {
  MPI_Comm node;
  MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node);
  int ranks = 1;
  MPI_Comm_size(node, &ranks);
  MPI_Comm_free(&node);
  return ranks;
}

// Only rank 0 speaks; the others' standard output and error are muted
// around what they share with it (the option parser, the reader's errors).
struct muted {
  std::ostringstream sink;
  std::streambuf *out, *err;
  explicit muted(bool on) : out(nullptr), err(nullptr) {
    if (!on) return;
    out = std::cout.rdbuf(sink.rdbuf());
    err = std::cerr.rdbuf(sink.rdbuf());
  }
  ~muted() {
    if (out == nullptr) return;
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
  }
};

int run_rank(int rank, int size, int argc, char **argv) {
  double wall_start = wall_seconds();
  muted quiet(rank != 0);
  solve_options options;
  int status = parse_solve_options(argc, argv, options, "tarnwick-mpi");
  if (status >= 0) return status;
  options.jobs = size;
  // One rank is tarnwick-solve's single job, engines in turns included.
  options.in_turns = size == 1;
  if (options.wall_time > 0) options.wall_deadline = wall_start + options.wall_time;

  Tarnwick solver;
  // A stop signal of the start (tarnwick_mpi_main) stops this solver at once.
  redirect_stop_flag(&solver.stop_requested);
  if (rank == 0) print_opening(options);
  instance_info info;
  std::string error;
  // Rank 0 checks every better assignment on a model that does not search,
  // read before its clock starts so that its search has the time of the
  // others.
  Tarnwick verifier;
  instance_info verifier_info;
  bool loaded = rank != 0 || size == 1 ||
                load_file(verifier, options.instance.c_str(), options.format, verifier_info,
                          error) == load_status::ok;
  solver.rng.seed(portfolio_seeds(options.seed, size)[rank]);
  solver.start_timing();
  double search_wall_start = wall_seconds();
  solver.cutoff_time = options.time_limit;
  solver.solution_path = options.solution;
  loaded = loaded && load_file(solver, options.instance.c_str(), options.format, info, error) ==
                         load_status::ok;
  // No rank searches unless every rank has the instance.
  int all_loaded = loaded ? 1 : 0;
  MPI_Allreduce(MPI_IN_PLACE, &all_loaded, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
  if (!all_loaded) {
    if (!loaded) std::cerr << "tarnwick-mpi: " << error << std::endl;
    return 1;
  }
  if (rank == 0) print_instance(options, solver, info);

  search_summary summary;
  if (size == 1) {
    // One rank is tarnwick-solve's single search, flip for flip.
    one_run(solver, info, options, run_hooks(), summary, error);
    return print_report(solver, info, options, summary);
  }
  rank_state r;
  r.rank = rank;
  r.size = size;
  r.processes = gather_processes(rank, size);
  r.options = &options;
  r.solver = &solver;
  r.report_deadline = report_deadline(search_wall_start, options.time_limit, ranks_on_this_node(),
                                      (int)std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
  return run_ranks(r, solver, &verifier, info, summary);
}

}  // namespace

// Set by a stop signal that comes before the rank has its solver.
volatile int stop_before_the_solver = 0;

int tarnwick_mpi_main(int argc, char **argv) {
  // The handlers come first: a stop signal during MPI_Init or the reading
  // (mpirun passes one on to every rank, Slurm sends one to every process
  // of the job) is then a stop like any other, after which rank 0 reports
  // and the others end with status 0, so that mpirun's status is the
  // report's, never a rank's death by the signal.
  install_stop_handlers(&stop_before_the_solver);
  MPI_Init(&argc, &argv);
  // In case MPI_Init put handlers of its own in their place.
  interrupt_blocking_calls(false);
  int rank = 0, size = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  int status = run_rank(rank, size, argc, argv);
  std::cout << std::flush;
  MPI_Finalize();
  return status;
}
