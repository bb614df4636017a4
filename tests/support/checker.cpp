/*
 * Parses the instance text, reads the values from the solution text, and then evaluates each
 * constraint against them. The header comes first because its variable count sizes the value table
 * and its top weight marks the hard constraints. A shape error returns early with feasible still
 * false and penalty 0, so the error text must be looked at before the other two fields.
 */
#include "checker.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

struct term {
  long long coefficient;
  long long literal;
};

struct constraint {
  long long weight, degree;
  std::vector<term> terms;
};

// A token that starts with a number: its value. Anything else ends a list.
bool number(const std::string &token, long long &value) {
  char *end = nullptr;
  value = std::strtoll(token.c_str(), &end, 10);
  return end != token.c_str();
}

}  // namespace

checked_solution check_solution(const std::string &instance, const std::string &solution) {
  checked_solution result;
  std::istringstream file(instance);
  std::string line;
  long long vars = -1, count = -1, top = 0;
  while (std::getline(file, line)) {
    if (!line.empty() && line[0] == 'p') {
      std::istringstream header(line);
      std::string format, kind;
      header >> format >> kind >> vars >> count >> top;
      break;
    }
  }
  if (vars < 0 || count < 0) {
    result.error = "instance: no usable header";
    return result;
  }
  std::vector<constraint> constraints;
  while (std::getline(file, line)) {
    if (!line.empty() && line[0] == 'c') continue;
    std::istringstream in(line);
    constraint k;
    if (!(in >> k.weight >> k.degree)) continue;  // a blank line
    std::string token;
    long long a, l;
    while (in >> token && number(token, a) && a != 0 && in >> l) k.terms.push_back({a, l});
    constraints.push_back(k);
  }
  if ((long long)constraints.size() != count) {
    result.error = "instance: " + std::to_string(constraints.size()) +
                   " constraints, header says " + std::to_string(count);
    return result;
  }

  std::istringstream in(solution);
  long long n = -1;
  in >> n;
  if (n != vars) {
    result.error =
        "solution: variable count " + std::to_string(n) + ", instance has " + std::to_string(vars);
    return result;
  }
  std::vector<int> value(vars + 1, 0);
  // The text is rebuilt from the parsed numbers and compared whole, which catches extra spaces,
  // leading zeros and trailing text. A missing value stays 0 and passes the range check, but the
  // comparison then fails.
  std::string expected = std::to_string(n) + " ";
  for (long long v = 1; v <= vars; ++v) {
    in >> value[v];
    expected += std::to_string(value[v]) + " ";
    if (value[v] != 0 && value[v] != 1) {
      result.error = "solution: variable " + std::to_string(v) + " is not 0 or 1";
      return result;
    }
  }
  expected += "\n";
  if (solution != expected) {
    result.error = "solution: not in the form \"N v1 ... vN \\n\"";
    return result;
  }

  result.feasible = true;
  for (const constraint &k : constraints) {
    long long sum = 0;
    for (const term &t : k.terms) {
      int wanted = t.literal > 0 ? 1 : 0;
      if (value[std::llabs(t.literal)] == wanted) sum += t.coefficient;
    }
    // Without terms the sum is 0, so such a constraint holds exactly when its degree is 0 or less.
    if (sum >= k.degree) continue;
    if (k.weight == top) {
      result.feasible = false;
    } else {
      // Penalty per unit of shortfall: the weight shared over the degree,
      // rounded up; the whole weight when the degree gives no share.
      long long unit = k.weight;
      if (k.degree > 0) {
        // Weight 7 over degree 3 gives 2, and as 2 x 3 is below 7 the unit becomes 3; a sum of 1
        // then costs (3 - 1) x 3 = 6.
        unit = k.weight / k.degree;
        if (unit * k.degree < k.weight) ++unit;
      }
      result.penalty += (k.degree - sum) * unit;
    }
  }
  return result;
}
