// Format dispatch: recognising a file's format, loading it, and the
// independent check of an assignment's cost in the file's own terms.
#include "formats.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <new>

#include "format_readers.h"
#include "input_file.h"

// Text from a path or from memory is matched to a format, passed to that format's reader, and the
// constraints the reader kept can later be used to recompute what an assignment costs. load_file
// and load_buffer both go through parse_buffer and parse_by_format, and call the solver's
// finish_instance only once parsing returned ok. What passes from loading to checking is the
// instance_info: original_cost and original_cost_items use it and a 0/1 assignment, without
// consulting the solver. Those two share terms_value and shortfall_of, so they judge violated
// constraints and paid terms by the same arithmetic.
const char *format_name(input_format format) {
  switch (format) {
    case input_format::automatic:
      return "auto";
    case input_format::native:
      return "native";
    case input_format::opb:
      return "opb";
    case input_format::wbo:
      return "wbo";
    case input_format::wcnf:
      return "wcnf";
  }
  return "?";
}

bool parse_format_name(const std::string &name, input_format &format) {
  // Matching against format_name's own strings keeps parsing and printing in step; a new format
  // has to join this list as well as the switch. `format` keeps its old value when nothing
  // matches.
  for (input_format f : {input_format::automatic, input_format::native, input_format::opb,
                         input_format::wbo, input_format::wcnf}) {
    if (name == format_name(f)) {
      format = f;
      return true;
    }
  }
  return false;
}

namespace {

bool ends_with(const std::string &s, const char *suffix) {
  size_t n = std::strlen(suffix);
  // The size test must come first: for a string shorter than the suffix, s.size() - n would wrap
  // around.
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Works on the range [p, q), which has no terminating zero at q, so the length is compared before
// memcmp touches the bytes.
bool starts(const char *p, const char *q, const char *text) {
  size_t n = std::strlen(text);
  return (size_t)(q - p) >= n && std::memcmp(p, text, n) == 0;
}

bool blank(const std::string &data) {
  for (char ch : data)
    if (!is_text_space(ch)) return false;
  return true;
}

}  // namespace

input_format format_of_extension(std::string path, bool *compressed) {
  if (compressed != nullptr) *compressed = false;
  for (const char *z : {".gz", ".xz", ".bz2"}) {
    // Each suffix is tried on the path as shortened so far: "a.opb.gz" becomes "a.opb" and then
    // yields opb. `path` is a copy, so the caller's name stays whole.
    if (!ends_with(path, z)) continue;
    path.resize(path.size() - std::strlen(z));
    if (compressed != nullptr) *compressed = true;
  }
  if (ends_with(path, ".opb")) return input_format::opb;
  if (ends_with(path, ".wbo")) return input_format::wbo;
  if (ends_with(path, ".wcnf")) return input_format::wcnf;
  if (ends_with(path, ".pb")) return input_format::native;
  return input_format::automatic;
}

bool has_header_line(const std::string &data) {
  size_t first = byte_order_mark_length(data.data(), data.size());
  // A 'p' that opens the text has no newline before it and needs its own test; the search covers
  // later lines. The 'p' must be the line's first character, so an indented one does not count.
  return (first < data.size() && data[first] == 'p') || data.find("\np") != std::string::npos;
}

bool has_wcnf_header(const std::string &data) {
  size_t first = byte_order_mark_length(data.data(), data.size());
  size_t at = first < data.size() && data[first] == 'p' ? first : data.find("\np");
  if (at == std::string::npos) return false;
  // The search result points at the newline before the 'p'; the other case already points at the
  // 'p' itself.
  if (data[at] == '\n') ++at;
  size_t e = data.find('\n', at);
  std::string line = data.substr(at, e == std::string::npos ? std::string::npos : e - at);
  // White space as the readers have it, vertical tab and form feed included.
  size_t w = 1;
  while (w < line.size() && is_text_space(line[w])) ++w;
  // At least one white space character must follow the 'p', and "wcnf" must end the line or be
  // followed by white space, so "pwcnf" and "p wcnfx" are both refused.
  return w > 1 && line.compare(w, 4, "wcnf") == 0 &&
         (w + 4 == line.size() || is_text_space(line[w + 4]));
}

input_format detect_format(const std::string &data, const char *path) {
  if (has_header_line(data))
    return has_wcnf_header(data) ? input_format::wcnf : input_format::native;
  bool star = false, soft_header = false;
  const size_t first = byte_order_mark_length(data.data(), data.size());
  const char *p = data.data() + first;
  const char *end = data.data() + data.size();
  while (p < end) {
    const char *q = static_cast<const char *>(std::memchr(p, '\n', end - p));
    if (q == nullptr) q = end;
    const char *s = p;
    // p moves to the next line before this one is examined, so each `continue` below goes on to
    // fresh text and the loop ends.
    p = q < end ? q + 1 : end;
    while (s < q && is_text_space(*s)) ++s;
    if (s == q) continue;
    if (*s == '*') {
      star = true;
      std::string comment(s, q);
      if (comment.find("#soft=") != std::string::npos) soft_header = true;
      continue;
    }
    // Once a '*' line was seen, a line starting with 'c' is no comment but a statement, and the
    // `star` test below then settles the format.
    if (*s == 'c' && !star) continue;  // a WCNF comment
    // The first statement decides.
    if (starts(s, q, "soft:") || *s == '[') return input_format::wbo;
    bool has_x = std::memchr(s, 'x', q - s) != nullptr;
    // "+1 x1 >= 1" is taken as OPB because of its x, while "1 -2 0" has none and falls through to
    // the clause test. This order matters, since both kinds of line can start with a sign or a
    // digit.
    if (star || starts(s, q, "min:") || starts(s, q, "max:") || has_x)
      return soft_header ? input_format::wbo : input_format::opb;
    // The 'h' has to stand alone; a word that merely begins with it does not mark a hard clause.
    bool hard_mark = *s == 'h' && (s + 1 == q || is_text_space(s[1]));
    if (hard_mark || *s == '-' || *s == '+' || std::isdigit((unsigned char)*s))
      return input_format::wcnf;
    break;
  }
  // A statement after a '*' line has already returned above, so here the text held nothing but
  // comments and blank lines.
  if (star) return soft_header ? input_format::wbo : input_format::opb;
  // A .pb name says nothing here: the native reader comes last anyway.
  input_format guess = format_of_extension(path);
  if (guess != input_format::automatic && guess != input_format::native) return guess;
  // Only WCNF comments, or nothing recognisable: the native reader says why.
  size_t text = data.find_first_not_of(" \t\n\v\f\r", first);
  return p == end && text != std::string::npos && data[text] == 'c' ? input_format::wcnf
                                                                    : input_format::native;
}

namespace {

// Reads the text up to the model's complete constraint lists; the
// occurrence and neighbour lists are left to finish_instance, so that a
// caller that owns the text can release it first.
load_status parse_by_format(Tarnwick &solver, const std::string &data, const char *name,
                            input_format format, instance_info &info, std::string &error) {
  // Files are read without a byte-order mark already; text handed over in
  // memory may still hold one.
  if (size_t mark = byte_order_mark_length(data.data(), data.size()))
    return parse_by_format(solver, data.substr(mark), name, format, info, error);
  if (blank(data)) {
    error = std::string(name) + ":1: empty file";
    return load_status::bad_input;
  }
  // Remembered before `format` is overwritten, because the message at the end depends on whether
  // the caller had named the format.
  const bool guessed = format == input_format::automatic;
  if (guessed) format = detect_format(data, name);
  if (format != input_format::native) {
    if (lines_end_in_cr_alone(data.data(), data.size())) {
      error = cr_line_ends_message(name);
      return load_status::bad_input;
    }
    // OPB and WBO share one reader, told apart by the flag; WCNF has its own.
    load_status status =
        format == input_format::wcnf
            ? load_wcnf(solver, data, name, info, error)
            : load_opb(solver, data, name, format == input_format::wbo, info, error);
    if (status != load_status::ok) name_nul_byte(data.data(), data.size(), name, error);
    return status;
  }
  // parse_native is not given `info`, so its fields are filled here; the file's variables are the
  // model's own, hence num_vars.
  info.format = input_format::native;
  load_status status = solver.parse_native(data.data(), data.size(), name, error);
  info.original_vars = solver.num_vars;
  // Detected as native only because nothing else fitted: the native
  // reader's "no header line" alone would suggest that it is the only
  // format there is.
  if (status != load_status::ok && guessed &&
      error.rfind(std::string(name) + ": no header line", 0) == 0)
    error = std::string(name) +
            ": no format read here fits the file: native needs a \"p\" header line, OPB and "
            "WBO statements with x literals (or a first line \"*\", \"min:\", \"max:\", "
            "\"soft:\" or \"[\"), WCNF clauses of numbers ended by 0 (or \"p wcnf\")";
  return status;
}

load_status parse_buffer(Tarnwick &solver, const std::string &data, const char *name,
                         input_format format, instance_info &info, std::string &error) {
  // Starts from an empty record, so nothing from an earlier read into the same `info` mixes with
  // this one.
  info = instance_info();
  try {
    return parse_by_format(solver, data, name, format, info, error);
  } catch (const std::bad_alloc &) {
    // Memory running out during parsing becomes an ordinary failed status. finish_instance is
    // called outside this guard.
    error = std::string(name) + ": out of memory while reading";
    return load_status::bad_input;
  }
}

}  // namespace

load_status load_buffer(Tarnwick &solver, const std::string &data, const char *name,
                        input_format format, instance_info &info, std::string &error) {
  load_status status = parse_buffer(solver, data, name, format, info, error);
  // The lists are built only on a complete parse; any other status is passed on with the reader's
  // message.
  return status == load_status::ok ? solver.finish_instance(error) : status;
}

load_status load_file(Tarnwick &solver, const char *path, input_format format, instance_info &info,
                      std::string &error) {
  std::string data;
  input_status read = read_input(path, data, error);
  const char *name = input_name(path);
  if (read == input_status::cannot_open) {
    // `error` already holds the reason from read_input and is kept behind the name.
    error = std::string(name) + ": cannot be read: " + error;
    return load_status::cannot_open;
  }
  if (read == input_status::bad_data) {
    error = std::string(name) + ": " + error;
    return load_status::bad_input;
  }
  // parse_buffer rather than load_buffer, which would build the lists while `data` is still held.
  load_status status = parse_buffer(solver, data, name, format, info, error);
  if (status != load_status::ok) return status;
  // The text is not needed any more: released before the occurrence and
  // neighbour lists are built, so the two never take memory at once.
  std::string().swap(data);
  return solver.finish_instance(error);
}

namespace {

// Value under `assignment` of a sum of terms (products as `sizes` groups
// them); `paid`, when given, is called with each term that counts (its
// first literal's index and its size).
template <class Paid>
__int128 terms_value(const int *assignment, instance_info::term_range terms, array_range<int> sizes,
                     Paid &&paid) {
  // Summed in 128 bits, so 64-bit coefficients can add up beyond long long without wrapping.
  __int128 sum = 0;
  size_t i = 0, group = 0;
  while (i < terms.size()) {
    // Without sizes each term is a product of one literal. Otherwise there is one size per
    // product: 3 x1 x2 + 5 x3 is stored with coefficients 3, 3, 5 and sizes 2, 1, so i goes 0, 2,
    // 3.
    size_t n = sizes.empty() ? 1 : (size_t)sizes[group++];
    bool all = true;
    for (size_t k = i; k < i + n; ++k)
      all = all && (assignment[terms[k].var] != 0) == terms[k].sense;
    if (all) {
      // A product's coefficient is repeated on each of its literals, so only the first one is
      // added. In the example, x1 = 1, x2 = 0, x3 = 1 gives 5.
      sum += terms[i].coefficient;
      paid(i, n);
    }
    i += n;
  }
  return sum;
}

__int128 terms_value(const int *assignment, instance_info::term_range terms,
                     array_range<int> sizes) {
  return terms_value(assignment, terms, sizes, [](size_t, size_t) {});
}

// How far `lhs` is from meeting the constraint; 0 when it holds.
__int128 shortfall_of(const instance_info::constraint &c, __int128 lhs) {
  // With degree 5, a left side of 3 falls short by 2 under >= and by 0 under <=; a left side of 8
  // is off by 0 and 3. Equality, the last case, takes the distance either way.
  if (c.relation == 0) return lhs >= c.degree ? 0 : c.degree - lhs;
  if (c.relation == 2) return lhs <= c.degree ? 0 : lhs - c.degree;
  return lhs >= c.degree ? lhs - c.degree : c.degree - lhs;
}

// Saturates at the ends of the 64-bit range, where a plain cast would lose the value's size and
// sign.
long long clamped(__int128 value) {
  return value > LLONG_MAX ? LLONG_MAX : value < LLONG_MIN ? LLONG_MIN : (long long)value;
}

}  // namespace

bool original_cost(const instance_info &info, const int *assignment, long long &cost,
                   std::string &why) {
  cost = 0;
  if (info.format == input_format::native) {
    why = "no original constraints kept for this format";
    return false;
  }
  __int128 total = 0;
  for (const instance_info::constraint &c : info.constraints) {
    __int128 lhs = terms_value(assignment, info.terms_of(c), info.product_sizes_of(c));
    if (shortfall_of(c, lhs) == 0) continue;
    // The first violated hard constraint ends the check, with `cost` still 0.
    if (c.weight == 0) {
      why = "the hard constraint of line " + std::to_string(c.line) + " does not hold";
      return false;
    }
    // A soft constraint costs its whole weight however far it is missed: weight 4 missed by 3 adds
    // 4, not 12.
    total += c.weight;
  }
  total += terms_value(assignment, range_of(info.objective),
                       range_of(info.objective_product_sizes)) +
           info.objective_constant;
  // Tested on the 128-bit total, before it is narrowed. Negative objective coefficients can take
  // it below the range as well as above.
  if (total > LLONG_MAX || total < LLONG_MIN) {
    why = "the cost is beyond the 64-bit range";
    return false;
  }
  cost = (long long)total;
  // The top itself is already too much: with top 10 a cost of 9 passes and 10 does not. Only WBO
  // is held to it here. `cost` is set by now, so the caller gets the value even with false.
  if (info.format == input_format::wbo && info.top > 0 && total >= info.top) {
    why = "the cost " + std::to_string(cost) + " reaches the top cost " + std::to_string(info.top);
    return false;
  }
  return true;
}

std::vector<cost_item> original_cost_items(const instance_info &info, const int *assignment) {
  std::vector<cost_item> items;
  for (const instance_info::constraint &c : info.constraints) {
    // Hard constraints are passed over, even violated ones, so the items say nothing about whether
    // the assignment is admissible.
    if (c.weight == 0) continue;
    __int128 lhs = terms_value(assignment, info.terms_of(c), info.product_sizes_of(c));
    __int128 shortfall = shortfall_of(c, lhs);
    if (shortfall == 0) continue;
    cost_item item;
    item.line = c.line;
    item.weight = c.weight;
    // Clamping affects only the reported distance; the cost comes from the weight.
    item.shortfall = clamped(shortfall);
    item.cost = c.weight;
    items.push_back(std::move(item));
  }
  instance_info::term_range objective = range_of(info.objective);
  // Called for its callback alone; the sum it returns is not used.
  terms_value(
      assignment, objective, range_of(info.objective_product_sizes),
      [&](size_t first, size_t size) {
        // A zero coefficient adds nothing to the cost, so it gets no item.
        if (objective[first].coefficient == 0) return;
        cost_item item;
        item.line = info.objective_line;
        item.objective = true;
        item.weight = objective[first].coefficient;
        item.cost = item.weight;
        // All literals of the product are listed with the file's signs: ~x3 becomes -3.
        for (size_t k = first; k < first + size; ++k)
          item.literals.push_back(objective[k].sense ? objective[k].var : -objective[k].var);
        items.push_back(std::move(item));
      });
  // The objective's constant, which every assignment pays.
  if (info.objective_constant != 0) {
    // Has the same shape as a term's item, but its empty `literals` shows that no variable is
    // behind it.
    cost_item item;
    item.line = info.objective_line;
    item.objective = true;
    item.weight = info.objective_constant;
    item.cost = item.weight;
    items.push_back(std::move(item));
  }
  return items;
}
