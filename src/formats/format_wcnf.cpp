// Reader of WCNF files in both forms: the classic one, whose header
// "p wcnf VARIABLES CLAUSES [TOP]" makes a clause hard when its weight is
// at least TOP, and the newer one without a header, where hard clauses
// begin with "h". A clause is its weight and non-zero literals ended by 0
// (it may span lines); lines beginning with "c" are comments.
#include <climits>
#include <cstring>

#include "format_readers.h"
#include "normalise.h"

namespace {

std::string at(const char *name, int line) {
  return std::string(name) + ":" + std::to_string(line) + ": ";
}

// A signed decimal integer filling [p, p + n); false when it is not one or
// its magnitude exceeds `limit` (`too_large` tells which).
bool parse_integer(const char *p, size_t n, long long limit, long long &out, bool &too_large) {
  number_read read = read_decimal(p, n, limit, out);
  too_large = read == number_read::too_large;
  return read == number_read::ok;
}

}  // namespace

load_status load_wcnf(Tarnwick &solver, const std::string &data, const char *name,
                      instance_info &info, std::string &error) {
  info = instance_info();
  info.format = input_format::wcnf;
  model_builder builder(name, info);
  // A clause takes a line or more, and its literals follow blanks: the
  // lines bound the constraints, the spaces estimate the literals.
  builder.reserve(count_byte(data, '\n') + 1, count_byte(data, ' '));
  const char *p = data.data(), *end = data.data() + data.size();
  int line = 0;
  bool header = false, anything = false, in_clause = false, hard = false;
  long long header_vars = -1, header_clauses = 0, top = 0, weight = 0, clauses = 0;
  int max_var = 0;  // the highest variable named, weight-0 clauses included
  int clause_line = 0;
  std::vector<file_term> terms;
  std::vector<file_literal> pool;
  while (p < end) {
    const char *q = static_cast<const char *>(std::memchr(p, '\n', end - p));
    if (q == nullptr) q = end;
    ++line;
    const char *s = p;
    p = q < end ? q + 1 : end;
    // Leading blanks do not hide a comment or the header, as in detection.
    while (s < q && is_text_space(*s)) ++s;
    if (s < q && *s == 'c') {
      anything = true;
      continue;
    }
    if (s < q && *s == 'p') {
      anything = true;
      if (header || clauses > 0 || in_clause) {
        error = at(name, line) + "a header line after the first clause or a second header";
        return load_status::bad_input;
      }
      // p wcnf VARIABLES CLAUSES [TOP]
      std::vector<std::string> words;
      for (const char *w = s; w < q;) {
        while (w < q && is_text_space(*w)) ++w;
        const char *e = w;
        while (e < q && !is_text_space(*e)) ++e;
        if (e > w) words.emplace_back(w, e);
        w = e;
      }
      bool ok = (words.size() == 4 || words.size() == 5) && words[0] == "p" && words[1] == "wcnf";
      bool too_large = false;
      ok = ok &&
           parse_integer(words[2].data(), words[2].size(), INT_MAX - 10, header_vars, too_large) &&
           header_vars >= 0;
      ok = ok &&
           parse_integer(words[3].data(), words[3].size(), INT_MAX - 10, header_clauses,
                         too_large) &&
           header_clauses >= 0;
      if (ok && words.size() == 5)
        ok = parse_integer(words[4].data(), words[4].size(), LLONG_MAX, top, too_large) && top >= 1;
      if (!ok) {
        error = at(name, line) +
                "the header must read \"p wcnf VARIABLES CLAUSES [TOP]\" with counts in range";
        return load_status::bad_input;
      }
      header = true;
      continue;
    }
    // The tokens of a clause line.
    for (const char *w = s; w < q;) {
      while (w < q && is_text_space(*w)) ++w;
      if (w == q) break;
      const char *e = w;
      while (e < q && !is_text_space(*e)) ++e;
      // The token as messages show it.
      auto shown = [w, e]() { return std::string(w, e - w > 40 ? 40 : e - w); };
      anything = true;
      bool too_large = false;
      if (!in_clause) {
        in_clause = true;
        clause_line = line;
        terms.clear();
        pool.clear();
        hard = e - w == 1 && *w == 'h';
        if (!hard) {
          if (!parse_integer(w, e - w, LLONG_MAX, weight, too_large) || weight < 0) {
            error = at(name, line) +
                    (too_large ? "the weight " + shown() + " is out of range"
                               : "unknown token '" + shown() + "' where a weight or h belongs");
            return load_status::bad_input;
          }
          if (header && top > 0 && weight >= top) hard = true;
        }
      } else {
        long long literal = 0;
        if (!parse_integer(w, e - w, INT_MAX - 10, literal, too_large)) {
          error = at(name, line) + (too_large ? "the literal " + shown() + " is out of range"
                                              : "unknown token '" + shown() + "'");
          return load_status::bad_input;
        }
        if (literal == 0) {
          in_clause = false;
          ++clauses;
          if (header && clauses > header_clauses) {
            error =
                at(name, line) + "more clauses than the header's " + std::to_string(header_clauses);
            return load_status::bad_input;
          }
          // A soft clause of weight 0 never costs anything.
          if ((hard || weight > 0) &&
              !builder.add_constraint(terms, pool, 0, 1, hard ? 0 : weight, clause_line, error))
            return load_status::bad_input;
        } else {
          long long var = literal < 0 ? -literal : literal;
          if (header && var > header_vars) {
            error = at(name, line) + "the literal " + shown() + " is beyond the header's " +
                    std::to_string(header_vars) + " variables";
            return load_status::bad_input;
          }
          if (var > max_var) max_var = (int)var;
          terms.push_back(file_term{1, (int)pool.size(), 1});
          pool.push_back(file_literal{(int)var, literal > 0});
        }
      }
      w = e;
    }
  }
  if (!anything) {
    error = at(name, 1) + "empty file";
    return load_status::bad_input;
  }
  if (in_clause) {
    error = at(name, line) + "the file ends before the clause's final 0 (clause of line " +
            std::to_string(clause_line) + ")";
    return load_status::bad_input;
  }
  if (header && clauses < header_clauses) {
    error = at(name, line) + "the header announces " + std::to_string(header_clauses) +
            " clauses but the file holds " + std::to_string(clauses);
    return load_status::bad_input;
  }
  return builder.build(solver, header ? (int)header_vars : max_var, header ? top : 0,
                       model_builder::top_meaning::marks_hard, error);
}
