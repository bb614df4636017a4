// tarnwick-bench INSTANCE... [--flips N] [--seed S] [--mem-limit MB] [--wide] [--arrays]
//
// Fixed-work measurements: for every instance, in a fresh child process (so
// that the peak resident memory is that instance's own), it loads the file,
// then runs the solver's own search for exactly N flips from seed S and
// prints one row. Because the work is a number of flips and not a time, two
// builds that print the same checksum have made the same flips, and their
// times can be compared directly. --wide reads every instance into the
// wide (64-bit) layout, which makes the same flips, so that the price of
// that layout is measured on the same work; the last column names the
// layout used. The same flips are then made a second time with the count
// of useful visits on (the visits whose contribution to a score changed),
// which the timed run does without. --arrays adds, after each row, the
// resident bytes per literal of every array of the solver once the search
// has run, largest first.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "basis_pms.h"
#include "formats.h"

namespace {

struct options {
  std::vector<const char *> instances;
  unsigned long long flips = 1000000;
  unsigned int seed = 1;
  long long mem_limit_mb = 8192;
  bool wide = false;    // force the wide layout
  bool arrays = false;  // print the resident memory of every array
};

void usage() {
  std::fprintf(
      stderr,
      "usage: tarnwick-bench INSTANCE... [--flips N] [--seed S] [--mem-limit MB] [--wide]\n"
      "                      [--arrays]\n"
      "  for each instance prints file size, load time and rate, peak memory,\n"
      "  and the speed of exactly N flips from seed S (default 1000000 flips,\n"
      "  seed 1; each instance runs in its own process, limited to MB of\n"
      "  address space, default 8192); --wide reads every instance into the\n"
      "  64-bit layout; --arrays prints the resident bytes per literal of every\n"
      "  array after the row\n");
}

bool parse_number(const char *text, unsigned long long &out) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char *end = nullptr;
  errno = 0;
  out = std::strtoull(text, &end, 10);
  return errno == 0 && *end == '\0';
}

bool parse_options(int argc, char **argv, options &o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    unsigned long long value = 0;
    if (a == "--wide") {
      o.wide = true;
    } else if (a == "--arrays") {
      o.arrays = true;
    } else if (a == "--flips" || a == "--seed" || a == "--mem-limit") {
      if (i + 1 >= argc || !parse_number(argv[i + 1], value)) {
        std::fprintf(stderr, "tarnwick-bench: %s needs a non-negative integer\n", a.c_str());
        return false;
      }
      ++i;
      if (a == "--flips") {
        if (value == 0 || value == ~0ULL) {
          std::fprintf(stderr, "tarnwick-bench: --flips must be positive\n");
          return false;
        }
        o.flips = value;
      } else if (a == "--seed") {
        if (value > UINT_MAX) {
          std::fprintf(stderr, "tarnwick-bench: --seed must fit 32 bits\n");
          return false;
        }
        o.seed = (unsigned int)value;
      } else {
        o.mem_limit_mb = (long long)value;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "tarnwick-bench: unknown option %s\n", a.c_str());
      return false;
    } else {
      o.instances.push_back(argv[i]);
    }
  }
  return !o.instances.empty();
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const char *base_name(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

void print_header() {
  std::printf(
      "%-28s %8s %10s %8s %8s %8s %8s %7s %10s %10s %8s %9s %9s %9s %9s %8s %7s %9s %16s %s %s\n",
      "instance", "MB", "literals", "parse_s", "MB/s", "build_s", "rss_MB", "B/lit", "flips",
      "flips/s", "ns/flip", "lits/flip", "useful", "wlits", "wuseful", "ns/visit", "esc%",
      "good_avg", "checksum", "best", "layout");
  std::fflush(stdout);
}

// The arrays by name exist only in cores that announce their layout; the
// same tool measures older ones (bench/run.sh --baseline), which --arrays
// then leaves out.
#ifdef TARNWICK_ARRAY_LAYOUT
// Bytes of [p, p + bytes) in pages of this process's own in memory (whole
// pages: an array that shares a page with another counts it for both), from
// /proc/self/pagemap: present and mapped by this process alone, which
// leaves out the zero page that calloc'ed memory read but never written
// shows, as the resident size does.
long long resident_bytes(const void *p, size_t bytes) {
  if (p == nullptr || bytes == 0) return 0;
  static FILE *pagemap = std::fopen("/proc/self/pagemap", "rb");
  if (pagemap == nullptr) return -1;
  const long page = sysconf(_SC_PAGESIZE);
  uintptr_t first = (uintptr_t)p / page, end = ((uintptr_t)p + bytes + page - 1) / page;
  std::vector<uint64_t> entries(end - first);
  if (std::fseek(pagemap, (long)(first * sizeof(uint64_t)), SEEK_SET) != 0 ||
      std::fread(entries.data(), sizeof(uint64_t), entries.size(), pagemap) != entries.size())
    return -1;
  const uint64_t present = 1ULL << 63, exclusive = 1ULL << 56;
  long long pages = 0;
  for (uint64_t e : entries) pages += (e & present) && (e & exclusive);
  return pages * page;
}

struct array_size {
  std::string name;
  long long bytes;
};

template <class T>
void add_array(std::vector<array_size> &out, const char *name, const T *p, long long n) {
  out.push_back({name, resident_bytes(p, (size_t)n * sizeof(T))});
}
template <class T>
void add_array(std::vector<array_size> &out, const char *name, const std::vector<T> &v) {
  out.push_back({name, resident_bytes(v.data(), v.capacity() * sizeof(T))});
}

// Every array the solver holds, with its resident bytes.
template <class Coef>
std::vector<array_size> solver_arrays(const Tarnwick &t, const coefficient_arrays<Coef> &a) {
  std::vector<array_size> out;
  const long long nv = (long long)t.num_vars + 10, nc = (long long)t.num_clauses + 10;
  add_array(out, "clause_lit_pool", a.clause_lit_pool);
  add_array(out, "var_lit_pool", a.var_lit_pool);
  add_array(out, "ranked_pool", a.ranked_pool);
  add_array(out, "group_pool", a.group_pool);
  add_array(out, "var_lit", a.var_lit.offsets, nv);
  add_array(out, "clause_lit", a.clause_lit.offsets, nc);
  add_array(out, "clause_true_lit_thres", a.clause_true_lit_thres, nc);
  add_array(out, "clause_max_weight", a.clause_max_weight, nc);
  add_array(out, "unit_clause", a.unit_clause, nc);
  add_array(out, "sat_count", a.sat_count, nc);
  add_array(out, "clause_weight", a.clause_weight, nc);
  add_array(out, "clause_lit_ranked", a.clause_lit_ranked.offsets, nc);
  add_array(out, "clause_groups", a.clause_groups, nc);
  add_array(out, "truth_order_pool", t.truth_order_pool);
  add_array(out, "occurrence_slot", t.occurrence_slot);
  add_array(out, "clause_var_pool", t.clause_var_pool);
  add_array(out, "clause_var", t.clause_var);
  add_array(out, "neighbor_pool", t.neighbor_pool);
  add_array(out, "clause_source_line", t.clause_source_line);
  add_array(out, "repeated_in_clause", t.repeated_in_clause);
  add_array(out, "var_in_short", t.var_in_short);
  add_array(out, "soft_runs", t.soft_runs);
  add_array(out, "soft_raise_entries", t.soft_raise_entries);
  add_array(out, "clause_truth_order", t.clause_truth_order, nc);
  add_array(out, "clause_true_count", t.clause_true_count, nc);
  add_array(out, "clause_kind", t.clause_kind, nc);
  add_array(out, "clause_lit_count", t.clause_lit_count, nc);
  add_array(out, "org_clause_weight", t.org_clause_weight, nc);
  add_array(out, "unit_weight", t.unit_weight, nc);
  add_array(out, "org_unit_weight", t.org_unit_weight, nc);
  add_array(out, "hardunsat_stack", t.hardunsat_stack, nc);
  add_array(out, "index_in_hardunsat_stack", t.index_in_hardunsat_stack, nc);
  add_array(out, "softunsat_stack", t.softunsat_stack, nc);
  if (t.index_in_softunsat_stack != t.index_in_hardunsat_stack)
    add_array(out, "index_in_softunsat_stack", t.index_in_softunsat_stack, nc);
  add_array(out, "var_lit_count", t.var_lit_count, nv);
  add_array(out, "var_neighbor", t.var_neighbor, nv);
  add_array(out, "var_neighbor_count", t.var_neighbor_count, nv);
  add_array(out, "neighbor_flag", t.neighbor_flag, nv);
  add_array(out, "temp_neighbor", t.temp_neighbor, nv);
  add_array(out, "score", t.score, nv);
  add_array(out, "sscore", t.sscore, nv);
  add_array(out, "time_stamp", t.time_stamp, nv);
  add_array(out, "goodvar_stack", t.goodvar_stack, nv);
  add_array(out, "already_in_goodvar_stack", t.already_in_goodvar_stack, nv);
  add_array(out, "temp_goodvar", t.temp_goodvar, nv);
  add_array(out, "touched", t.touched, nv);
  add_array(out, "var_mark", t.var_mark, nv);
  add_array(out, "push_key", t.push_key, nv);
  add_array(out, "cur_soln", t.cur_soln, nv);
  add_array(out, "best_soln", t.best_soln, nv);
  add_array(out, "flipped_since_record", t.flipped_since_record, nv);
  add_array(out, "temp_lit", t.temp_lit, nv);
  return out;
}

// Resident memory of the process now, from /proc/self/statm.
long long resident_now() {
  long long size = 0, resident = 0;
  FILE *f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  if (std::fscanf(f, "%lld %lld", &size, &resident) != 2) resident = 0;
  std::fclose(f);
  return resident * sysconf(_SC_PAGESIZE);
}

void print_arrays(const Tarnwick &t, long long literals, double peak_bytes) {
  std::vector<array_size> arrays = t.with_arrays([&](auto &a) { return solver_arrays(t, a); });
  std::sort(arrays.begin(), arrays.end(),
            [](const array_size &x, const array_size &y) { return x.bytes > y.bytes; });
  double n = literals > 0 ? (double)literals : 1.0;
  long long sum = 0;
  for (const array_size &a : arrays) {
    sum += a.bytes;
    if (a.bytes > 0) std::printf("  %-26s %8.2f B/lit\n", a.name.c_str(), (double)a.bytes / n);
  }
  long long now = resident_now();
  std::printf("  %-26s %8.2f B/lit\n", "arrays", (double)sum / n);
  std::printf("  %-26s %8.2f B/lit\n", "rest of the process now", (double)(now - sum) / n);
  std::printf("  %-26s %8.2f B/lit\n", "resident now", (double)now / n);
  std::printf("  %-26s %8.2f B/lit\n", "peak (the row's B/lit)", peak_bytes / n);
  std::fflush(stdout);
}
#else
void print_arrays(const Tarnwick &, long long, double) {
  std::printf("  (--arrays: this core does not list its arrays)\n");
}
#endif

// Runs the search from the start for the flip budget, from the state the
// load left (the record as finish_instance sets it), and returns its
// seconds without the state's rebuild at the start of the try.
double run_search(Tarnwick &solver, const options &o, double init_seconds) {
  std::vector<int> init_solution;
  solver.rng.seed(o.seed);
  solver.flips_made = 0;
  solver.flip_checksum = 14695981039346656037ULL;
  solver.lits_visited = solver.walk_visits = solver.escape_steps = solver.good_stack_sum = 0;
  solver.useful_visits = solver.weighting_visits = solver.useful_walk_visits = 0;
  solver.cutoff_time = INT_MAX;
  solver.flip_budget = o.flips;
  double t = now();
  solver.local_search_with_decimation(init_solution);
  double seconds = now() - t - init_seconds;
  return seconds > 0 ? seconds : 1e-9;
}

// Everything measured for one instance; runs in the child process.
int measure(const char *path, const options &o) {
  if (o.mem_limit_mb > 0) {
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = (rlim_t)o.mem_limit_mb << 20;
    setrlimit(RLIMIT_AS, &limit);
  }
  struct stat st;
  double megabytes = stat(path, &st) == 0 ? (double)st.st_size / 1e6 : 0;

  Tarnwick solver;
  solver.rng.seed(o.seed);
  solver.start_timing();
  solver.force_wide_layout = o.wide;
  instance_info info;
  std::string error;
  double t0 = now();
  load_status status = load_file(solver, path, input_format::automatic, info, error);
  double read_seconds = now() - t0;
  if (status != load_status::ok) {
    std::fprintf(stderr, "tarnwick-bench: %s\n", error.c_str());
    return 1;
  }
  long long literals = 0;
  for (int c = 0; c < solver.num_clauses; ++c) literals += solver.clause_lit_count[c];
  // The load is the read and parse of the text, then the building of the
  // occurrence and neighbour lists; the building is timed again on its own
  // (it starts from the constraint lists alone and builds the same lists).
  double t_build = now();
  if (solver.finish_instance(error) != load_status::ok) {
    std::fprintf(stderr, "tarnwick-bench: %s\n", error.c_str());
    return 1;
  }
  double build_seconds = now() - t_build;
  double parse_seconds = read_seconds > build_seconds ? read_seconds - build_seconds : 1e-9;

  // The search rebuilds its state at the start of the try; that is timed
  // on its own (the second of two runs, as warm as the search's own) so
  // the rate is that of the steps. init draws nothing from the generator
  // for an empty initial vector, so the search is unchanged.
  std::vector<int> init_solution;
  solver.settings();
  solver.init(init_solution);
  double t1 = now();
  solver.init(init_solution);
  double init_seconds = now() - t1;

  double search_seconds = run_search(solver, o, init_seconds);

  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  double rss_bytes = (double)usage.ru_maxrss * 1024.0;

  unsigned long long flips = solver.flips_made;
  double steps = (double)(flips > 0 ? flips : 1);
  std::string best = solver.best_soln_feasible ? std::to_string(solver.opt_unsat_weight) : "-";
  unsigned long long checksum = solver.flip_checksum, lits = solver.lits_visited;
  unsigned long long walks = solver.walk_visits, escapes = solver.escape_steps;
  unsigned long long good_sum = solver.good_stack_sum;
  double visits = (double)(lits + walks > 0 ? lits + walks : 1);

  // The counted run makes the same flips (same checksum) and gives the
  // share of the visits that changed a score. A core that does not count
  // them leaves useful_visits at 0: "-".
  if (solver.finish_instance(error) != load_status::ok) {
    std::fprintf(stderr, "tarnwick-bench: %s\n", error.c_str());
    return 1;
  }
  solver.count_useful_visits = true;
  run_search(solver, o, init_seconds);
  if (solver.flip_checksum != checksum) {
    std::fprintf(stderr, "tarnwick-bench: %s: the counted run made other flips\n", path);
    return 1;
  }
  char useful[32] = "-", weighting[32] = "-", weighting_useful[32] = "-";
  if (solver.useful_visits > 0 || lits == 0) {
    std::snprintf(useful, sizeof useful, "%.1f", (double)solver.useful_visits / steps);
    std::snprintf(weighting, sizeof weighting, "%.1f", (double)solver.weighting_visits / steps);
    std::snprintf(weighting_useful, sizeof weighting_useful, "%.1f",
                  (double)solver.useful_walk_visits / steps);
  }
  std::printf(
      "%-28s %8.2f %10lld %8.3f %8.1f %8.3f %8.1f %7.1f %10llu %10.0f %8.1f %9.1f %9s %9s %9s "
      "%8.2f %7.2f %9.1f %016llx %s %s\n",
      base_name(path), megabytes, literals, parse_seconds, megabytes / parse_seconds, build_seconds,
      rss_bytes / 1e6, literals > 0 ? rss_bytes / (double)literals : 0.0, flips,
      (double)flips / search_seconds, search_seconds * 1e9 / steps, (double)lits / steps, useful,
      weighting, weighting_useful, search_seconds * 1e9 / visits, 100.0 * (double)escapes / steps,
      (double)good_sum / steps, checksum, best.c_str(), solver.wide_layout ? "wide" : "narrow");
  std::fflush(stdout);
  if (o.arrays) print_arrays(solver, literals, rss_bytes);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  options o;
  if (!parse_options(argc, argv, o)) {
    usage();
    return 2;
  }
  print_header();
  int failures = 0;
  for (const char *path : o.instances) {
    std::fflush(stdout);
    pid_t child = fork();
    if (child < 0) {
      std::perror("tarnwick-bench: fork");
      return 1;
    }
    if (child == 0) {
      int rc = measure(path, o);
      std::fflush(stdout);
      _exit(rc);
    }
    int status = 0;
    if (waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::printf("%-28s failed (%s)\n", base_name(path),
                  WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "see the message above");
      std::fflush(stdout);
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
