// Writers: the model as a native file, a native model as OPB (the
// converter's), and the constraints as a file or a program stated them, as
// OPB, WBO or WCNF.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  // "penalty - 1", not "penalty + -1".
  out << "c file cost = penalty " << (info.offset < 0 ? "- " : "+ ")
      << to_string(info.offset < 0 ? -(__int128)info.offset : (__int128)info.offset) << "\n";
  if (info.unsatisfiable)
    out << "c the instance has no solution: " << info.unsatisfiable_why << "\n";
  out << "p pb " << solver.num_vars << " " << solver.num_clauses << " " << solver.top_clause_weight
      << "\n";
  solver.with_arrays([&](const auto &a) {
    for (int c = 0; c < solver.num_clauses; ++c) {
      out << solver.org_clause_weight[c] << " " << a.clause_true_lit_thres[c];
      for (int i = 0; i < solver.clause_lit_count[c]; ++i) {
        const auto &l = a.clause_lit[c][i];
        out << " " << l.weight << " " << (l.sense ? l.var_num : -l.var_num);
      }
      out << " 0\n";
    }
  });
  return replace_file(path, out.str(), error);
}

namespace {

// The largest shortfall of constraint `c`: its degree, less what negative
// coefficients can take away.
template <class Arrays>
__int128 largest_shortfall(const Tarnwick &solver, const Arrays &a, int c) {
  __int128 most = a.clause_true_lit_thres[c];
  for (int i = 0; i < solver.clause_lit_count[c]; ++i)
    if (a.clause_lit[c][i].weight < 0) most -= a.clause_lit[c][i].weight;
  return most;
}

}  // namespace

__int128 largest_penalty(const Tarnwick &solver, int *alone_line) {
  if (alone_line != nullptr) *alone_line = 0;
  return solver.with_arrays([&](const auto &a) {
    __int128 total = 0;
    for (int c = 0; c < solver.num_clauses; ++c) {
      if (solver.org_clause_weight[c] == solver.top_clause_weight) continue;
      __int128 unit = solver.soft_unit_weight(c), most = largest_shortfall(solver, a, c);
      if (unit <= 0 || most <= 0) continue;
      total += unit * most;
      if (alone_line != nullptr && *alone_line == 0 && unit * most >= solver.top_clause_weight)
        *alone_line = solver.clause_source_line.empty() ? 0 : solver.clause_source_line[c];
    }
    return total;
  });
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
  // Either layout's constraints; false with `error` set when one cannot
  // be written.
  auto write_constraints = [&](const auto &a) {
    for (int c = 0; c < solver.num_clauses; ++c) {
      bool hard = solver.org_clause_weight[c] == solver.top_clause_weight;
      long long d = a.clause_true_lit_thres[c];
      if (hard) {
        for (int i = 0; i < solver.clause_lit_count[c]; ++i) {
          const auto &l = a.clause_lit[c][i];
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
      __int128 most = largest_shortfall(solver, a, c);
      if (most <= 0) continue;
      if (solver.clause_lit_count[c] == 1 && d >= 1 && a.clause_lit[c][0].weight >= d) {
        // Short by d exactly when its literal is false.
        const auto &l = a.clause_lit[c][0];
        term(objective, unit * d, !l.sense, l.var_num);
        continue;
      }
      // Slack bits b_j of value 2^j make up the shortfall; the cheapest
      // completion sets them to its binary digits.
      for (int i = 0; i < solver.clause_lit_count[c]; ++i) {
        const auto &l = a.clause_lit[c][i];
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
    return true;
  };
  if (!solver.with_arrays(write_constraints)) return false;
  // Only penalties below the top are admissible; OPB has no such bound,
  // so a top that some assignment's penalty reaches cannot be written.
  __int128 largest = largest_penalty(solver);
  if (largest >= solver.top_clause_weight) {
    error = solver.source_name + ": the top weight " + std::to_string(solver.top_clause_weight) +
            " bounds the penalty, which the soft constraints can reach (up to " +
            to_string(largest) + "), and OPB has no such bound; nothing written to " + path;
    return false;
  }
  std::ostringstream out;
  out << "* #variable= " << solver.num_vars + extra << " #constraint= " << statements << "\n";
  out << "* converted from " << solver.source_name << "; variables beyond x" << solver.num_vars
      << " count soft shortfalls\n";
  if (!objective.str().empty()) out << "min:" << objective.str() << " ;\n";
  out << body.str();
  return replace_file(path, out.str(), error);
}

namespace {

// The terms of a kept constraint or objective in OPB syntax, each with its
// leading blank.
std::string opb_terms(instance_info::term_range terms, array_range<int> sizes) {
  std::ostringstream out;
  size_t at = 0;
  for (size_t i = 0; at < terms.size(); ++i) {
    size_t size = sizes.empty() ? 1 : (size_t)sizes[i];
    long long c = terms[at].coefficient;
    out << (c < 0 ? " -" : " +") << to_string(c < 0 ? -(__int128)c : (__int128)c);
    for (size_t j = at; j < at + size; ++j) out << (terms[j].sense ? " x" : " ~x") << terms[j].var;
    at += size;
  }
  return out.str();
}

const char *relation_text(int relation) {
  return relation == 0 ? ">=" : relation == 1 ? "=" : "<=";
}

// A WBO top makes every assignment that costs it or more inadmissible; a
// WCNF top only marks the hard clauses.
bool top_bounds_cost(const instance_info &info) {
  return info.format == input_format::wbo && info.top > 0;
}

bool write_pseudo_boolean(const instance_info &info, bool wbo, const std::string &path,
                          std::string &error) {
  if (!wbo && top_bounds_cost(info)) {
    error = path + ": OPB has no bound on the cost (the WBO top); write WBO";
    return false;
  }
  std::ostringstream body;
  int soft = 0;
  for (const instance_info::constraint &c : info.constraints) {
    if (c.weight > 0) {
      if (!wbo) {
        error = path + ": OPB has no soft constraints (constraint " + std::to_string(c.line) +
                " is one); write WBO";
        return false;
      }
      ++soft;
      body << "[" << c.weight << "]";
    }
    std::string terms = opb_terms(info.terms_of(c), info.product_sizes_of(c));
    body << (c.weight > 0    ? terms
             : terms.empty() ? terms
                             : terms.substr(1))
         << " " << relation_text(c.relation) << " " << c.degree << " ;\n";
  }
  std::ostringstream out;
  out << "* #variable= " << info.original_vars << " #constraint= " << info.constraints.size();
  if (wbo) out << " #soft= " << soft;
  out << "\n";
  if (info.objective_line > 0) {
    out << "min:" << opb_terms(range_of(info.objective), range_of(info.objective_product_sizes));
    // The constant as a term without a literal, as the readers take it.
    long long k = info.objective_constant;
    if (k != 0) out << (k < 0 ? " -" : " +") << to_string(k < 0 ? -(__int128)k : (__int128)k);
    out << " ;\n";
  }
  if (wbo) {
    out << "soft:";
    if (top_bounds_cost(info)) out << " " << info.top;
    out << " ;\n";
  }
  out << body.str();
  return replace_file(path, out.str(), error);
}

// A kept constraint that reads as a clause: linear, ">= 1", every
// coefficient 1.
bool is_clause(const instance_info &info, const instance_info::constraint &c) {
  if (c.size_count != 0 || c.relation != 0 || c.degree != 1) return false;
  for (const instance_info::term &t : info.terms_of(c))
    if (t.coefficient != 1) return false;
  return true;
}

bool write_weighted_cnf(const instance_info &info, const std::string &path, std::string &error) {
  if (info.objective_constant != 0) {
    error = path + ": WCNF cannot hold the objective's constant (write OPB or WBO)";
    return false;
  }
  for (const instance_info::constraint &c : info.constraints) {
    if (!is_clause(info, c)) {
      error = path + ": WCNF holds clauses only; constraint " + std::to_string(c.line) +
              " is not one (write OPB or WBO)";
      return false;
    }
  }
  if (!info.objective_product_sizes.empty()) {
    error = path + ": WCNF cannot hold products in the objective (write OPB or WBO)";
    return false;
  }
  // A term c * l of the objective costs c exactly when l is true: a soft
  // clause "not l" of weight c. A negative c would need an offset, which
  // WCNF has no place for.
  __int128 soft_sum = 0;
  size_t clauses = info.constraints.size();
  for (const instance_info::constraint &c : info.constraints) soft_sum += c.weight;
  for (const instance_info::term &t : info.objective) {
    if (t.coefficient < 0) {
      error = path + ": WCNF cannot hold a negative objective coefficient (write OPB or WBO)";
      return false;
    }
    soft_sum += t.coefficient;
    if (t.coefficient > 0) ++clauses;
  }
  // The top marks the hard clauses and must exceed every total of soft
  // weights; a top the model already has is kept when it does. A WBO top
  // that some assignment could reach bounds the cost, which WCNF cannot.
  if (top_bounds_cost(info) && info.top <= soft_sum) {
    error = path + ": WCNF has no bound on the cost (the WBO top); write WBO";
    return false;
  }
  __int128 top = std::max<__int128>(soft_sum + 1, info.top);
  if (top > LLONG_MAX) {
    error = path + ": the soft weights sum beyond the 64-bit range";
    return false;
  }
  std::ostringstream out;
  out << "p wcnf " << info.original_vars << " " << clauses << " " << to_string(top) << "\n";
  for (const instance_info::constraint &c : info.constraints) {
    out << (c.weight > 0 ? to_string(c.weight) : to_string(top));
    for (const instance_info::term &t : info.terms_of(c)) out << " " << (t.sense ? t.var : -t.var);
    out << " 0\n";
  }
  for (const instance_info::term &t : info.objective)
    if (t.coefficient > 0) out << t.coefficient << " " << (t.sense ? -t.var : t.var) << " 0\n";
  return replace_file(path, out.str(), error);
}

}  // namespace

bool write_original(const instance_info &info, input_format format, const std::string &path,
                    std::string &error) {
  switch (format) {
    case input_format::opb:
      return write_pseudo_boolean(info, false, path, error);
    case input_format::wbo:
      return write_pseudo_boolean(info, true, path, error);
    case input_format::wcnf:
      return write_weighted_cnf(info, path, error);
    default:
      error = path + ": the constraints as stated are written as OPB, WBO or WCNF";
      return false;
  }
}
