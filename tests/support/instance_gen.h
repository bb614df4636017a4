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

#endif
