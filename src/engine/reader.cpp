// Reader of the native instance format.
//
// A preamble (skipped), a header line "p pb num_vars num_clauses top" (the
// first word need only begin with "p"), then one constraint per line:
// weight, degree, pairs of coefficient and literal, and a final
// coefficient 0. Lines beginning with "c" are comments.
// Numbers follow the rules of a formatted stream read: white space skipped,
// optional sign, decimal digits, reading stops at the first other character.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>
#include <type_traits>

#include "basis_pms.h"
#include "input_file.h"

namespace {

// Outcome of one number read from a line.
enum class num_read {
  ok,
  end,         // nothing left on the line: the target is left unchanged
  not_number,  // no number at this place: the target is 0
  too_large,   // digits beyond the range of the target
};

bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f'; }

// A cursor over one line (without its newline).
struct line_cursor {
  const char *p;
  const char *end;

  void skip_blanks() {
    while (p < end && is_blank(*p)) ++p;
  }
  bool at_end() {
    skip_blanks();
    return p == end;
  }
  num_read read(long long lo, long long hi, long long &out) {
    skip_blanks();
    if (p == end) return num_read::end;
    const char *q = p;
    bool negative = false;
    if (*q == '+' || *q == '-') {
      negative = *q == '-';
      ++q;
    }
    if (q == end || *q < '0' || *q > '9') {
      out = 0;
      return num_read::not_number;
    }
    // Accumulate as a negative value so that the most negative number of
    // the range is representable.
    // value * 10 - digit stays in range unless value is below LLONG_MIN / 10,
    // or equal to it with a digit above LLONG_MIN's last (8): the same test
    // as value < (LLONG_MIN + digit) / 10, without a division per digit.
    const long long limit = LLONG_MIN / 10;
    long long value = 0;
    bool overflow = false;
    for (; q < end && *q >= '0' && *q <= '9'; ++q) {
      int digit = *q - '0';
      if (value < limit || (value == limit && digit > 8)) overflow = true;
      if (!overflow) value = value * 10 - digit;
    }
    p = q;
    if (!negative) {
      if (overflow || value == LLONG_MIN) return num_read::too_large;
      value = -value;
    }
    if (overflow || value < lo || value > hi) return num_read::too_large;
    out = value;
    return num_read::ok;
  }
  // A white-space delimited word, for the header.
  bool word(std::string &out) {
    skip_blanks();
    const char *q = p;
    while (q < end && !is_blank(*q)) ++q;
    out.assign(p, q);
    p = q;
    return !out.empty();
  }
};

// Splits the text into lines; the last line counts whether or not a newline
// ends it.
struct line_source {
  const char *p;
  const char *end;
  int number = 0;  // 1-based number of the line last returned

  bool next(line_cursor &line) {
    if (p >= end) return false;
    const char *q = static_cast<const char *>(memchr(p, '\n', end - p));
    if (q == nullptr) q = end;
    line.p = p;
    line.end = q;
    p = q < end ? q + 1 : end;
    ++number;
    return true;
  }
};

std::string at(const char *name, int line) {
  return std::string(name) + ":" + std::to_string(line) + ": ";
}

// The format that a native header's second word names when it is one of
// clauses, or null.
const char *header_of_clause_format(const std::string &word) {
  if (word == "cnf") return "DIMACS CNF";
  if (word == "wcnf") return "WCNF";
  return nullptr;
}

__int128 magnitude(long long x) { return x < 0 ? -(__int128)x : (__int128)x; }

const char *field_problem(num_read r) {
  switch (r) {
    case num_read::end:
      return "is missing";
    case num_read::not_number:
      return "is not a number";
    default:
      return "is out of range";
  }
}

}  // namespace

void Tarnwick::build_instance(char *filename) {
  std::string error;
  load_status status = load_instance(filename, error);
  if (status == load_status::cannot_open) {
    std::cout << "c the input filename " << filename
              << " is invalid, please input the correct filename." << std::endl;
    std::cout << "c " << error << std::endl;  // FILE: cannot be read: the system's reason
    std::exit(-1);
  }
  if (status != load_status::ok) {
    std::cout << "c " << error << std::endl;
    std::exit(1);
  }
}

load_status Tarnwick::load_instance(const char *filename, std::string &error) {
  std::string data;
  if (!read_input_file(filename, data, error)) {
    error = std::string(filename) + ": cannot be read: " + error;
    return load_status::cannot_open;
  }
  load_status status = parse_native(data.data(), data.size(), filename, error);
  if (status != load_status::ok) return status;
  // The text is not needed any more: release it before the occurrence and
  // neighbour lists are built, so the two never take memory at once.
  std::string().swap(data);
  return finish_instance(error);
}

load_status Tarnwick::load_native(const char *data, size_t size, const char *name,
                                  std::string &error) {
  load_status status = parse_native(data, size, name, error);
  if (status != load_status::ok) return status;
  return finish_instance(error);
}

load_status Tarnwick::parse_native(const char *data, size_t size, const char *name,
                                   std::string &error) {
  size_t mark = byte_order_mark_length(data, size);
  data += mark;
  size -= mark;
  if (lines_end_in_cr_alone(data, size)) {
    error = cr_line_ends_message(name);
    return load_status::bad_input;
  }
  wide_layout = force_wide_layout;
  load_status status = load_status::ok;
  bool too_wide = false;
  if (!wide_layout) {
    status = parse_native_in<int>(data, size, name, error, too_wide);
    if (too_wide) {
      // A value beyond 32 bits: the whole text is read again into the wide
      // layout, so an instance that fits keeps the narrow one unchanged.
      free_memory();
      wide_layout = true;
    }
  }
  bool unused = false;
  if (wide_layout) status = parse_native_in<long long>(data, size, name, error, unused);
  if (status != load_status::ok) name_nul_byte(data, size, name, error);
  return status;
}

template <class Coef>
load_status Tarnwick::parse_native_in(const char *data, size_t size, const char *name,
                                      std::string &error, bool &too_wide) {
  const bool narrow = std::is_same<Coef, int>::value;
  const long long coef_min = std::numeric_limits<Coef>::min();
  const long long coef_max = std::numeric_limits<Coef>::max();
  using lit = basic_lit<Coef>;
  std::vector<lit> &clause_lit_pool = arrays<Coef>().clause_lit_pool;
  source_name = name;
  line_source lines{data, data + size};
  line_cursor line{nullptr, nullptr};

  // Preamble: everything before the first line that begins with "p".
  bool have_header = false;
  while (lines.next(line)) {
    if (line.p < line.end && *line.p == 'p') {
      have_header = true;
      break;
    }
  }
  if (!have_header) {
    error = std::string(name) + ": no header line (a line beginning with \"p\")";
    return load_status::bad_input;
  }

  // Header: only its first 1023 characters are looked at.
  int header_line = lines.number;
  if (line.end - line.p > 1023) line.end = line.p + 1023;
  std::string tempstr1, tempstr2;
  if (!line.word(tempstr1) || !line.word(tempstr2)) {
    error =
        at(name, header_line) + "the header needs five fields: p FORMAT VARIABLES CONSTRAINTS TOP";
    return load_status::bad_input;
  }
  if (tempstr1.size() > 9 || tempstr2.size() > 9) {
    error = at(name, header_line) + "a header word is longer than nine characters";
    return load_status::bad_input;
  }
  // The second word is not used, so "p wbo" or "p pbo" headers read as
  // "p pb". Only the headers of DIMACS CNF and WCNF are refused: their
  // lines are clauses, which the native reader would take for constraints
  // of another meaning without a word.
  if (const char *other = header_of_clause_format(tempstr2)) {
    error = at(name, header_line) + "the header's second word is '" + tempstr2 + "': a " + other +
            " header, whose clause lines the native reader would misread (a native header reads "
            "\"p pb VARIABLES CONSTRAINTS TOP\")";
    return load_status::bad_input;
  }
  long long header_vars = 0, header_clauses = 0, top = 0;
  const long long max_count = INT_MAX - 10;
  num_read r;
  if ((r = line.read(LLONG_MIN, LLONG_MAX, header_vars)) != num_read::ok) {
    error = at(name, header_line) + "the header's number of variables " + field_problem(r);
    return load_status::bad_input;
  }
  if ((r = line.read(LLONG_MIN, LLONG_MAX, header_clauses)) != num_read::ok) {
    error = at(name, header_line) + "the header's number of constraints " + field_problem(r);
    return load_status::bad_input;
  }
  if ((r = line.read(LLONG_MIN, LLONG_MAX, top)) != num_read::ok) {
    error = at(name, header_line) + "the header's top weight " + field_problem(r);
    return load_status::bad_input;
  }
  if (header_vars < 0 || header_vars > max_count || header_clauses < 0 ||
      header_clauses > max_count) {
    error =
        at(name, header_line) + "the header's counts must lie in 0.." + std::to_string(max_count);
    return load_status::bad_input;
  }
  // Every constraint line needs at least "w d 0" and a line end, so a count
  // the rest of the file cannot hold is refused before anything is made.
  long long remaining = (long long)(data + size - lines.p);
  if (header_clauses > (remaining + 1) / 6) {
    error = at(name, header_line) + "the header announces " + std::to_string(header_clauses) +
            " constraints, more than the rest of the file can hold";
    return load_status::bad_input;
  }
  num_vars = (int)header_vars;
  num_clauses = (int)header_clauses;
  top_clause_weight = top;
  if (allocate_checked(error) != load_status::ok) return load_status::bad_input;
  // The layout's arrays, made just now, under the names the body uses.
  auto &clause_lit = arrays<Coef>().clause_lit;
  Coef *const clause_true_lit_thres = arrays<Coef>().clause_true_lit_thres;

  std::vector<long long> offsets;
  try {
    offsets.reserve(num_clauses);
    clause_source_line.assign(num_clauses, 0);
    clause_lit_pool.reserve(std::min<long long>(remaining / 4 + 16, 1LL << 26));
  } catch (const std::bad_alloc &) {
    error = std::string(name) + ": out of memory while reading";
    return load_status::bad_input;
  }

  int c = 0;
  try {
    while (lines.next(line)) {
      if (line.p < line.end && *line.p == 'c') continue;
      if (line.at_end()) continue;  // blank lines take no constraint number
      int here = lines.number;
      if (c >= num_clauses) {
        error = at(name, here) + "more constraint lines than the header's " +
                std::to_string(num_clauses);
        return load_status::bad_input;
      }
      long long weight = 0, degree = 0;
      if ((r = line.read(LLONG_MIN, LLONG_MAX, weight)) != num_read::ok) {
        error = at(name, here) + "the constraint's weight " + field_problem(r);
        return load_status::bad_input;
      }
      if ((r = line.read(LLONG_MIN, LLONG_MAX, degree)) == num_read::ok && narrow &&
          (degree < coef_min || degree > coef_max)) {
        too_wide = true;
        return load_status::bad_input;
      }
      if (r != num_read::ok) {
        error = at(name, here) + "the constraint's degree " + field_problem(r);
        return load_status::bad_input;
      }
      org_clause_weight[c] = weight;
      clause_true_lit_thres[c] = (Coef)degree;
      clause_source_line[c] = here;
      offsets.push_back((long long)clause_lit_pool.size());

      __int128 positive_sum = 0;
      int count = 0;
      for (;;) {
        long long cur_weight = 0, cur_lit = 0;
        r = line.read(LLONG_MIN, LLONG_MAX, cur_weight);
        if (r == num_read::ok && narrow && (cur_weight < coef_min || cur_weight > coef_max)) {
          too_wide = true;
          return load_status::bad_input;
        }
        if (r == num_read::end) {
          error = at(name, here) + "the line ends before its final 0";
          return load_status::bad_input;
        }
        if (r == num_read::too_large) {
          error = at(name, here) + "coefficient " + std::to_string(count + 1) +
                  " is out of the 64-bit range";
          return load_status::bad_input;
        }
        // A non-number where a coefficient belongs ends the pairs as the
        // final 0 does; whatever follows is ignored.
        if (cur_weight == 0) break;
        // The incremental scores and penalty are exact only for positive
        // coefficients; a negative one is the positive one on the negated
        // literal with the degree raised by as much.
        if (cur_weight < 0) {
          error = at(name, here) + "coefficient " + std::to_string(cur_weight) +
                  " is negative: write " + std::to_string(-cur_weight) +
                  " on the negated literal and raise the degree by as much";
          return load_status::bad_input;
        }
        r = line.read(INT_MIN, INT_MAX, cur_lit);
        if (r != num_read::ok) {
          error = at(name, here) + "the literal of pair " + std::to_string(count + 1) + " " +
                  field_problem(r);
          return load_status::bad_input;
        }
        if (cur_lit == 0 || std::llabs(cur_lit) > num_vars) {
          error = at(name, here) + "literal " + std::to_string(cur_lit) + " names no variable 1.." +
                  std::to_string(num_vars);
          return load_status::bad_input;
        }
        if (count == num_vars) {
          error = at(name, here) + "more pairs than the header's " + std::to_string(num_vars) +
                  " variables";
          return load_status::bad_input;
        }
        positive_sum += cur_weight;
        if (positive_sum > coef_max) {
          if (narrow) {
            too_wide = true;
            return load_status::bad_input;
          }
          error = at(name, here) + "the coefficients sum beyond the 64-bit range";
          return load_status::bad_input;
        }
        clause_lit_pool.push_back(lit{c, (int)std::llabs(cur_lit), cur_lit > 0, (Coef)cur_weight});
        ++count;
      }
      clause_lit_pool.push_back(lit{-1, 0, false, 0});
      clause_lit_count[c] = count;
      ++c;
    }
  } catch (const std::bad_alloc &) {
    error = std::string(name) + ": out of memory while reading";
    return load_status::bad_input;
  }
  if (c < num_clauses) {
    error = at(name, lines.number) + "the header announces " + std::to_string(num_clauses) +
            " constraints but the file holds " + std::to_string(c);
    return load_status::bad_input;
  }
  for (int k = 0; k < num_clauses; ++k) clause_lit[k] = clause_lit_pool.data() + offsets[k];
  return load_status::ok;
}

load_status Tarnwick::finish_instance(std::string &error) {
  return wide_layout ? finish_instance_in<long long>(error) : finish_instance_in<int>(error);
}

template <class Coef>
load_status Tarnwick::finish_instance_in(std::string &error) {
  // The layout's arrays, under the names the body uses.
  using lit = basic_lit<Coef>;
  coefficient_arrays<Coef> &a = arrays<Coef>();
  auto &var_lit = a.var_lit;
  auto &clause_lit = a.clause_lit;
  lit *const unit_clause = a.unit_clause;
  Coef *const clause_max_weight = a.clause_max_weight;
  std::vector<lit> &var_lit_pool = a.var_lit_pool;
  const char *name = source_name.c_str();
  try {
    // Occurrence lists: counted, then filled in constraint and position
    // order, each ended by a sentinel whose clause_num is -1.
    long long total = 0;
    for (int v = 1; v <= num_vars; ++v) var_lit_count[v] = 0;
    for (int c = 0; c < num_clauses; ++c) {
      for (int i = 0; i < clause_lit_count[c]; ++i) ++var_lit_count[clause_lit[c][i].var_num];
      total += clause_lit_count[c];
    }
    // The search's lists keep 32-bit offsets into pools of one entry per
    // literal and one per constraint.
    if (total + num_clauses >= (long long)UINT_MAX) {
      error = std::string(name) + ": " + std::to_string(total) +
              " literals, more than the 32-bit offsets of the search's lists reach";
      return load_status::bad_input;
    }
    var_lit_pool.assign(total + num_vars, lit{-1, 0, false, 0});
    long long offset = 0;
    for (int v = 1; v <= num_vars; ++v) {
      var_lit[v] = var_lit_pool.data() + offset;
      offset += var_lit_count[v] + 1;
      var_lit_count[v] = 0;
    }
    for (int c = 0; c < num_clauses; ++c) {
      for (int i = 0; i < clause_lit_count[c]; ++i) {
        int v = clause_lit[c][i].var_num;
        var_lit[v][var_lit_count[v]++] = clause_lit[c][i];
      }
    }
    for (int v = 1; v <= num_vars; ++v) var_lit[v][var_lit_count[v]].clause_num = -1;
    // Occurrences are in constraint order, so a repeat is adjacent.
    repeated_in_clause.assign(num_vars + 1, 0);
    for (int v = 1; v <= num_vars; ++v)
      for (int i = 1; i < var_lit_count[v]; ++i)
        if (var_lit[v][i].clause_num == var_lit[v][i - 1].clause_num) repeated_in_clause[v] = 1;

    // Unit list, hard and soft counts and the soft total.
    num_hclauses = num_sclauses = 0;
    unit_clause_count = 0;
    total_soft_weight = 0;
    for (int c = 0; c < num_clauses; ++c) {
      if (clause_lit_count[c] == 1) unit_clause[unit_clause_count++] = clause_lit[c][0];
      Coef max_weight = clause_lit_count[c] > 0 ? std::numeric_limits<Coef>::min() : 0;
      for (int i = 0; i < clause_lit_count[c]; ++i)
        max_weight = std::max(max_weight, clause_lit[c][i].weight);
      clause_max_weight[c] = max_weight;
      if (org_clause_weight[c] == top_clause_weight) {
        ++num_hclauses;
      } else {
        ++num_sclauses;
        if (__builtin_add_overflow(total_soft_weight, org_clause_weight[c], &total_soft_weight) ||
            total_soft_weight == LLONG_MAX) {
          error = (clause_source_line.empty() ? std::string(name) + ": "
                                              : at(name, clause_source_line[c])) +
                  "the soft weights sum beyond the 64-bit range";
          return load_status::bad_input;
        }
      }
    }
    if (!check_value_range_in<Coef>(error)) return load_status::bad_input;
    measure_raise_bounds();

    build_neighbor_relation();
  } catch (const std::bad_alloc &) {
    error = std::string(name) + ": out of memory while building the instance";
    return load_status::bad_input;
  }

  best_soln_feasible = 0;
  opt_unsat_weight = total_soft_weight + 1;
  return load_status::ok;
}

bool Tarnwick::check_value_range(std::string &error) {
  return wide_layout ? check_value_range_in<long long>(error) : check_value_range_in<int>(error);
}

template <class Coef>
bool Tarnwick::check_value_range_in(std::string &error) {
  // The layout's arrays, under the names the body uses.
  const auto &clause_lit = arrays<Coef>().clause_lit;
  const auto &var_lit = arrays<Coef>().var_lit;
  const Coef *clause_true_lit_thres = arrays<Coef>().clause_true_lit_thres;
  // Every penalty and every score at the start of a try is a sum of
  // unit weight x (a deficit or a coefficient); bound each sum with the
  // constraint's total |coefficient| + |degree| so that none can wrap.
  const __int128 limit = LLONG_MAX;
  std::vector<__int128> bound(num_clauses);
  __int128 penalty = 0;
  for (int c = 0; c < num_clauses; ++c) {
    __int128 span = magnitude(clause_true_lit_thres[c]);
    for (int i = 0; i < clause_lit_count[c]; ++i) span += magnitude(clause_lit[c][i].weight);
    // Every difference of sat count, degree and coefficient that the search
    // forms lies within the span; 32-bit values always leave room for it.
    if (span > limit) {
      error = at(source_name.c_str(), clause_source_line.empty() ? 0 : clause_source_line[c]) +
              "the constraint's degree and coefficients together exceed the 64-bit range";
      return false;
    }
    bool hard = org_clause_weight[c] == top_clause_weight;
    __int128 unit = hard ? 1 : magnitude(soft_unit_weight(c));
    bound[c] = unit * span;
    if (!hard) penalty += bound[c];
    if (bound[c] > limit || penalty > limit) {
      error = at(source_name.c_str(), clause_source_line.empty() ? 0 : clause_source_line[c]) +
              "the constraint's weight times its coefficients exceeds the 64-bit range";
      return false;
    }
  }
  for (int v = 1; v <= num_vars; ++v) {
    __int128 sum = 0;
    for (int i = 0; i < var_lit_count[v]; ++i) {
      sum += bound[var_lit[v][i].clause_num];
      if (sum > limit) {
        error = source_name + ": the score of variable " + std::to_string(v) +
                " could exceed the 64-bit range";
        return false;
      }
    }
  }
  return true;
}
