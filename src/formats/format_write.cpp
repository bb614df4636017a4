// Writers of the converter: the model as a native file, a native model as
// OPB.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "formats.h"
#include "output_file.h"

namespace {

std::string to_string(__int128 x) {
  if (x == 0) return "0";
  bool negative = x < 0;
  std::string s;
  while (x != 0) {
    int digit = (int)(x % 10);
    s.push_back((char)('0' + (digit < 0 ? -digit : digit)));
    x /= 10;
  }
  if (negative) s.push_back('-');
  return std::string(s.rbegin(), s.rend());
}

}  // namespace

bool write_native(const Tarnwick &solver, const instance_info &info, const char *source,
                  const std::string &path, std::string &error) {
  std::ostringstream out;
  out << "c converted from " << source << " (" << format_name(info.format) << ")\n";
  out << "c variables 1.." << info.original_vars << " are the file's";
  if (solver.num_vars > info.original_vars)
    out << ", " << info.original_vars + 1 << ".." << solver.num_vars << " auxiliary";
  out << "\n";
  out << "c file cost = penalty + " << info.offset << "\n";
  if (info.unsatisfiable)
    out << "c the instance has no solution: " << info.unsatisfiable_why << "\n";
  out << "p pb " << solver.num_vars << " " << solver.num_clauses << " " << solver.top_clause_weight
      << "\n";
  for (int c = 0; c < solver.num_clauses; ++c) {
    out << solver.org_clause_weight[c] << " " << solver.clause_true_lit_thres[c];
    for (int i = 0; i < solver.clause_lit_count[c]; ++i) {
      const lit &l = solver.clause_lit[c][i];
      out << " " << l.weight << " " << (l.sense ? l.var_num : -l.var_num);
    }
    out << " 0\n";
  }
  return replace_file(path, out.str(), error);
}

bool write_opb(const Tarnwick &solver, const std::string &path, std::string &error) {
  std::ostringstream body, objective, statement;
  int extra = 0, statements = 0;
  auto term = [](std::ostringstream &o, __int128 coefficient, bool sense, int var) {
    o << (coefficient < 0 ? " -" : " +") << to_string(coefficient < 0 ? -coefficient : coefficient)
      << (sense ? " x" : " ~x") << var;
  };
  // Ends the statement being written: its terms without their leading
  // blank, then the relation.
  auto finish = [&](long long degree) {
    std::string terms = statement.str();
    body << (terms.empty() ? terms : terms.substr(1)) << " >= " << degree << " ;\n";
    statement.str("");
    ++statements;
  };
  for (int c = 0; c < solver.num_clauses; ++c) {
    bool hard = solver.org_clause_weight[c] == solver.top_clause_weight;
    long long d = solver.clause_true_lit_thres[c];
    if (hard) {
      for (int i = 0; i < solver.clause_lit_count[c]; ++i) {
        const lit &l = solver.clause_lit[c][i];
        term(statement, l.weight, l.sense, l.var_num);
      }
      finish(d);
      continue;
    }
    __int128 unit = solver.soft_unit_weight(c);
    if (unit < 0) {
      error = solver.source_name + ": constraint " + std::to_string(c) +
              " has a negative soft weight, which OPB cannot express";
      return false;
    }
    if (unit == 0) continue;
    // The largest shortfall the constraint can have.
    __int128 most = d;
    for (int i = 0; i < solver.clause_lit_count[c]; ++i)
      if (solver.clause_lit[c][i].weight < 0) most -= solver.clause_lit[c][i].weight;
    if (most <= 0) continue;
    if (solver.clause_lit_count[c] == 1 && d >= 1 && solver.clause_lit[c][0].weight >= d) {
      // Short by d exactly when its literal is false.
      const lit &l = solver.clause_lit[c][0];
      term(objective, unit * d, !l.sense, l.var_num);
      continue;
    }
    // Slack bits b_j of value 2^j make up the shortfall; the cheapest
    // completion sets them to its binary digits.
    for (int i = 0; i < solver.clause_lit_count[c]; ++i) {
      const lit &l = solver.clause_lit[c][i];
      term(statement, l.weight, l.sense, l.var_num);
    }
    for (__int128 bit = 1; bit <= most; bit *= 2) {
      int b = solver.num_vars + ++extra;
      term(statement, bit, true, b);
      if (unit * bit > LLONG_MAX) {
        error = solver.source_name + ": constraint " + std::to_string(c) +
                " costs beyond the 64-bit range per unit of shortfall";
        return false;
      }
      term(objective, unit * bit, true, b);
    }
    finish(d);
  }
  std::ostringstream out;
  out << "* #variable= " << solver.num_vars + extra << " #constraint= " << statements << "\n";
  out << "* converted from " << solver.source_name << "; variables beyond x" << solver.num_vars
      << " count soft shortfalls\n";
  if (!objective.str().empty()) out << "min:" << objective.str() << " ;\n";
  out << body.str();
  return replace_file(path, out.str(), error);
}
