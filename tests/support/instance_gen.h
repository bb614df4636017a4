// Small random instances in the native format, for property tests. Each is
// fixed by its seed, which a failing test prints.
#ifndef TARNWICK_TESTS_INSTANCE_GEN_H
#define TARNWICK_TESTS_INSTANCE_GEN_H

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// What a generated instance may hold besides plain literals.
struct instance_shape {
  int num_vars = 12;
  int num_clauses = 20;
  // A variable occurring twice in one constraint.
  bool repeats = true;
};

// Mixes hard and soft constraints of lengths 0 to 5 with coefficients that
// are mostly 1 (cardinality constraints) and sometimes larger; degrees up to
// one above what the coefficients can reach, a few 0 or negative.
// The last two variables (of more than three) occur nowhere.
inline std::string random_instance(unsigned seed, const instance_shape &shape = {}) {
  std::mt19937 gen(seed);
  auto pick = [&gen](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  const long long top = 1000;
  const int used_vars = shape.num_vars > 3 ? shape.num_vars - 2 : shape.num_vars;
  std::ostringstream out;
  out << "p pb " << shape.num_vars << " " << shape.num_clauses << " " << top << "\n";
  for (int c = 0; c < shape.num_clauses; ++c) {
    bool hard = pick(0, 2) == 0;
    int length = pick(0, 9) == 0 ? 0 : pick(1, std::min(5, used_vars));
    bool cardinality = pick(0, 1) == 0;
    std::ostringstream pairs;
    std::vector<int> vars;
    int sum = 0;
    for (int i = 0; i < length; ++i) {
      int coefficient = cardinality ? 1 : pick(1, 4);
      sum += coefficient;
      int v;
      do v = pick(1, used_vars);
      while (!shape.repeats && std::find(vars.begin(), vars.end(), v) != vars.end());
      vars.push_back(v);
      pairs << coefficient << " " << (pick(0, 1) ? v : -v) << " ";
    }
    int degree = pick(0, 6) == 0 ? pick(-1, 0) : pick(1, sum + 1);
    out << (hard ? top : pick(1, 20)) << " " << degree << " " << pairs.str() << "0\n";
  }
  return out.str();
}

// Pigeons into fewer holes, at most one per hole as pairwise clauses: no
// assignment holds, and proving it takes a clause-based solver far longer
// than a short budget.
inline std::string pigeonhole(int pigeons) {
  int holes = pigeons - 1;
  auto var = [&](int p, int h) { return p * holes + h + 1; };
  std::ostringstream body;
  int clauses = 0;
  for (int p = 0; p < pigeons; ++p, ++clauses) {
    body << "100 1";
    for (int h = 0; h < holes; ++h) body << " 1 " << var(p, h);
    body << " 0\n";
  }
  for (int h = 0; h < holes; ++h)
    for (int a = 0; a < pigeons; ++a)
      for (int b = a + 1; b < pigeons; ++b, ++clauses)
        body << "100 1 1 -" << var(a, h) << " 1 -" << var(b, h) << " 0\n";
  return "p pb " + std::to_string(pigeons * holes) + " " + std::to_string(clauses) + " 100\n" +
         body.str();
}

// Coefficients and weights of about `magnitude` (up to 10^18) on few
// variables, for the engines that compute in floating point: each value is
// a small multiple of the magnitude plus a little noise, and degrees sit
// on activities that some assignment reaches exactly (or a unit off), so
// feasibility and the order of costs turn on differences of a few units
// that a double, or a tolerance relative to the magnitude, does not see.
// Hard rows of two to four distinct variables, a soft unit cost on each
// variable's literal, and one soft row of large degree that costs its
// shortfall (in every other instance, as its degree is beyond what an
// engine that approximates large degrees claims anything for). A row is left out when it would take
// the reader's bounds (scores, penalty, sums) past 2^62, so every instance reads. Fixed by the
// seed; brute force over its few variables gives its optimum.
inline std::string big_coefficient_instance(unsigned seed, long long magnitude, int num_vars = 8) {
  std::mt19937_64 gen(seed);
  auto pick = [&gen](long long lo, long long hi) {
    return std::uniform_int_distribution<long long>(lo, hi)(gen);
  };
  const __int128 room = (__int128)1 << 62;
  struct row {
    long long weight = 0, degree = 0;  // weight 0: hard
    std::vector<std::pair<long long, int>> terms;
  };
  // A multiple of the magnitude of which `count` still fit the room.
  auto multiple = [&](int count) {
    long long most = (long long)std::max<__int128>(
        1, std::min<__int128>(3, room / 4 / ((__int128)magnitude * count)));
    return magnitude * pick(1, most) + pick(0, 64);
  };
  std::vector<int> sample(num_vars + 1);
  // A row over `length` distinct variables whose degree is what a random
  // assignment reaches, or a unit either side of it.
  auto make_row = [&](int length) {
    row r;
    std::vector<int> vars;
    while ((int)vars.size() < length) {
      int v = (int)pick(1, num_vars);
      if (std::find(vars.begin(), vars.end(), v) == vars.end()) vars.push_back(v);
    }
    for (int v = 1; v <= num_vars; ++v) sample[v] = (int)pick(0, 1);
    for (int v : vars) {
      long long a = multiple(length);
      int lit = pick(0, 1) ? v : -v;
      r.terms.emplace_back(a, lit);
      if ((lit > 0) == (sample[v] == 1)) r.degree += a;
    }
    r.degree += pick(-1, 1);
    return r;
  };
  // The reader bounds each row by its unit weight x (|degree| + its
  // coefficients), summed per variable and over the soft rows.
  std::vector<__int128> score(num_vars + 1, 0);
  __int128 soft_bound = 0;
  long long cost = 0;  // the largest penalty
  std::vector<row> rows;
  auto keep = [&](const row &r) {
    __int128 unit = r.weight == 0 ? 1 : (r.weight + r.degree - 1) / r.degree;
    __int128 span = r.degree < 0 ? -(__int128)r.degree : r.degree;
    for (const auto &term : r.terms) span += term.first;
    __int128 bound = unit * span;
    if (r.weight != 0 && soft_bound + bound > room) return;
    for (const auto &term : r.terms)
      if (score[std::abs(term.second)] + bound > room) return;
    for (const auto &term : r.terms) score[std::abs(term.second)] += bound;
    if (r.weight != 0) {
      soft_bound += bound;
      cost += (long long)(unit * r.degree);
    }
    rows.push_back(r);
  };
  int hard_rows = (int)pick(2, 4);
  for (int c = 0; c < hard_rows; ++c) keep(make_row((int)pick(2, std::min(4, num_vars))));
  for (int v = 1; v <= num_vars; ++v) {
    row r;
    r.weight = multiple(num_vars);
    r.degree = 1;
    r.terms.emplace_back(1, pick(0, 1) ? v : -v);
    keep(r);
  }
  // Weight equal to the degree: one unit of cost per unit of shortfall.
  row wide = make_row(std::min(3, num_vars));
  wide.weight = wide.degree;
  if (wide.degree > 0 && pick(0, 1) == 1) keep(wide);
  const long long top = cost + 1;
  std::ostringstream out;
  out << "p pb " << num_vars << " " << rows.size() << " " << top << "\n";
  for (const row &r : rows) {
    out << (r.weight == 0 ? top : r.weight) << " " << r.degree;
    for (const auto &term : r.terms) out << " " << term.first << " " << term.second;
    out << " 0\n";
  }
  return out.str();
}

// A feasible instance of some size, for runs that must end at a short
// budget rather than by themselves: hard rows of ten literals with
// coefficients 1..20 that a planted assignment satisfies (their degrees a
// little below its activity), and a soft unit cost on every variable, most
// of them against the planted value.
inline std::string planted_instance(unsigned seed, int num_vars, int num_rows) {
  std::mt19937 gen(seed);
  auto pick = [&gen](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  std::vector<int> planted(num_vars + 1);
  for (int v = 1; v <= num_vars; ++v) planted[v] = pick(0, 1);
  const long long top = 100LL * num_vars + 1;
  std::ostringstream out;
  out << "p pb " << num_vars << " " << num_rows + num_vars << " " << top << "\n";
  for (int c = 0; c < num_rows; ++c) {
    std::ostringstream pairs;
    long long activity = 0;
    for (int i = 0; i < 10; ++i) {
      int v = pick(1, num_vars), a = pick(1, 20);
      // The first literal holds under the planted assignment.
      bool positive = i == 0 ? planted[v] == 1 : pick(0, 1) == 1;
      if (positive == (planted[v] == 1)) activity += a;
      pairs << " " << a << " " << (positive ? v : -v);
    }
    out << top << " " << std::max(1LL, activity - pick(0, 2)) << pairs.str() << " 0\n";
  }
  for (int v = 1; v <= num_vars; ++v) {
    bool against = pick(0, 3) != 0;
    bool positive = against ? planted[v] == 1 : planted[v] == 0;
    out << pick(1, 100) << " 1 1 " << (positive ? v : -v) << " 0\n";
  }
  return out.str();
}

#endif
