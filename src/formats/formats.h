// Instance formats beyond the native one (OPB, WBO, WCNF), read into the
// same model, and the independent check of an assignment's cost in the
// file's own terms.
#ifndef TARNWICK_FORMATS_H
#define TARNWICK_FORMATS_H

#include <cstdint>
#include <string>
#include <vector>

#include "basis_pms.h"

enum class input_format { automatic, native, opb, wbo, wcnf };

// "native", "opb", "wbo", "wcnf" ("auto" for automatic).
const char *format_name(input_format format);
// Parses a format name as format_name writes it; false when unknown.
bool parse_format_name(const std::string &name, input_format &format);

// Consecutive elements of one of instance_info's arrays.
template <class T>
struct array_range {
  const T *first = nullptr;
  const T *last = nullptr;
  const T *begin() const { return first; }
  const T *end() const { return last; }
  size_t size() const { return (size_t)(last - first); }
  bool empty() const { return first == last; }
  const T &operator[](size_t i) const { return first[i]; }
};

template <class T>
array_range<T> range_of(const std::vector<T> &v) {
  return array_range<T>{v.data(), v.data() + v.size()};
}

// What a user needs, beside the model, to read a result in the file's terms.
struct instance_info {
  input_format format = input_format::native;  // the format actually read
  int original_vars = 0;       // the file's variables are model variables 1..original_vars
  long long offset = 0;        // file cost = model penalty + offset
  bool unsatisfiable = false;  // the reader proved that no assignment holds
  // The file's own constraints, kept for the independent cost check.
  struct term {
    long long coefficient;
    int var;     // 1..original_vars
    bool sense;  // true: plain literal
  };
  // The terms of all constraints in one array, eight bytes a term (the
  // literal as variable x 2 + sense, and the coefficient) while every
  // coefficient fits 32 bits; from the first that does not on, the
  // coefficients are kept in 64 bits beside them. A large file's terms are
  // the largest part of what the check keeps.
  class term_store {
   public:
    size_t size() const { return packed_.size(); }
    size_t capacity() const { return packed_.capacity(); }
    void reserve(size_t n) { packed_.reserve(n); }
    term operator[](size_t i) const {
      const packed &p = packed_[i];
      return term{wide_ ? wide_coefficients_[i] : p.coefficient, (int)(p.code >> 1),
                  (p.code & 1) != 0};
    }
    void push_back(const term &t) {
      if (!wide_ && (t.coefficient < INT32_MIN || t.coefficient > INT32_MAX)) widen();
      packed_.emplace_back();
      packed &p = packed_.back();
      p.coefficient = (int32_t)t.coefficient;
      p.code = (uint32_t)t.var << 1 | (t.sense ? 1u : 0u);
      if (wide_) wide_coefficients_.push_back(t.coefficient);
    }

   private:
    struct packed {
      int32_t coefficient;  // the coefficient while it fits
      uint32_t code;
    };
    void widen() {
      wide_ = true;
      wide_coefficients_.reserve(packed_.capacity());
      for (const packed &p : packed_) wide_coefficients_.push_back(p.coefficient);
    }
    std::vector<packed> packed_;
    std::vector<long long> wide_coefficients_;
    bool wide_ = false;
  };
  // Consecutive terms of the store, or of a plain array of terms.
  class term_range {
   public:
    term_range(const term_store *store, size_t first, size_t last)
        : store_(store), first_(first), last_(last) {}
    term_range(array_range<term> plain) : plain_(plain.first), first_(0), last_(plain.size()) {}
    size_t size() const { return last_ - first_; }
    bool empty() const { return last_ == first_; }
    term operator[](size_t i) const {
      return plain_ != nullptr ? plain_[first_ + i] : (*store_)[first_ + i];
    }
    struct iterator {
      const term_range *range;
      size_t i;
      term operator*() const { return (*range)[i]; }
      iterator &operator++() {
        ++i;
        return *this;
      }
      bool operator!=(const iterator &other) const { return i != other.i; }
    };
    iterator begin() const { return iterator{this, 0}; }
    iterator end() const { return iterator{this, size()}; }

   private:
    const term_store *store_ = nullptr;
    const term *plain_ = nullptr;
    size_t first_, last_;
  };
  // (Members in the order that packs them into 48 bytes: a large file
  // has millions.)
  struct constraint {
    size_t first_term;  // in constraint_terms
    size_t first_size;  // in constraint_product_sizes
    long long degree;
    long long weight;  // 0: hard
    int term_count;
    int size_count;  // 0 for a linear constraint (products are not linearised here)
    int relation;    // 0: >=, 1: =, 2: <=
    int line;
  };
  std::vector<constraint> constraints;
  term_store constraint_terms;
  std::vector<int> constraint_product_sizes;
  term_range terms_of(const constraint &c) const {
    return term_range(&constraint_terms, c.first_term, c.first_term + c.term_count);
  }
  array_range<int> product_sizes_of(const constraint &c) const {
    const int *first = constraint_product_sizes.data() + c.first_size;
    return array_range<int>{first, first + c.size_count};
  }
  // Appends a constraint whose terms and product sizes are already at the
  // ends of the shared arrays, from `first_term` and `first_size` on.
  void close_constraint(size_t first_term, size_t first_size, long long degree, int relation,
                        long long weight, int line) {
    constraint c;
    c.first_term = first_term;
    c.first_size = first_size;
    c.degree = degree;
    c.weight = weight;
    c.term_count = (int)(constraint_terms.size() - first_term);
    c.size_count = (int)(constraint_product_sizes.size() - first_size);
    c.relation = relation;
    c.line = line;
    constraints.push_back(c);
  }
  std::vector<term> objective;               // OPB/WBO min: terms
  long long objective_constant = 0;          // OPB/WBO min: its terms without a literal, summed
  long long top = 0;                         // WBO/WCNF top (0: none)
  std::vector<int> objective_product_sizes;  // as product sizes, for the objective
  int objective_line = 0;                    // line of "min:" (0: no objective)
  // The file maximises ("max:"): `objective` holds the negated terms, and
  // every cost is that of the minimisation, the negated maximum.
  bool maximised = false;
  int unsatisfiable_line = 0;     // first hard constraint that no assignment satisfies
  std::string unsatisfiable_why;  // why no assignment holds, for messages
  int products = 0;               // auxiliary variables of products, after the file's
  int relaxations = 0;            // relaxation variables, after the products
};

// Reads `path` in `format` (automatic: by content, then by extension) into
// the solver. Compressed files are read by content.
load_status load_file(Tarnwick &solver, const char *path, input_format format, instance_info &info,
                      std::string &error);

// The same for text already in memory (decompressed); `name` is used in
// messages.
load_status load_buffer(Tarnwick &solver, const std::string &data, const char *name,
                        input_format format, instance_info &info, std::string &error);

// True when a line begins with "p", the native reader's header test.
bool has_header_line(const std::string &data);
// True when the first such line is a classic WCNF header "p wcnf ...".
bool has_wcnf_header(const std::string &data);
// The format that the text reads as: a "p" line makes it native (or WCNF
// for "p wcnf"); otherwise the first statement tells OPB, WBO and WCNF
// apart, and the extension of `path` (compression suffix removed) decides
// when the text does not.
input_format detect_format(const std::string &data, const char *path);
// The format that a file name's extension names (.opb, .wbo, .wcnf, .pb for
// native, before any .gz, .xz or .bz2, which set *compressed), automatic
// for any other.
input_format format_of_extension(std::string path, bool *compressed = nullptr);

// Writes the solver's model as a native instance file, with comment lines
// before the header naming the source and the offset. Written through a
// temporary file and a rename; false with the reason in `error`.
bool write_native(const Tarnwick &solver, const instance_info &info, const char *source,
                  const std::string &path, std::string &error);
// The largest penalty an assignment can have under the solver's model:
// every soft constraint at its largest shortfall (negative unit weights,
// which only lower it, left out). When `alone_line` is given it receives
// the source line of the first soft constraint that reaches the top by
// itself, or 0.
__int128 largest_penalty(const Tarnwick &solver, int *alone_line = nullptr);

// Writes a native model as OPB: hard constraints as they are, soft ones
// through the objective (a soft unit directly, any other with binary slack
// variables that count its shortfall), so that the objective value of the
// best completion is the model's penalty. False when a soft weight is
// negative, or on a write failure.
bool write_opb(const Tarnwick &solver, const std::string &path, std::string &error);
// Writes the constraints and objective kept in `info` (as a reader or a
// program stated them, before normalisation) as OPB (no soft constraints),
// WBO, or WCNF (clauses only, objective coefficients not negative).
// Through a temporary file and a rename; false with the reason in `error`.
bool write_original(const instance_info &info, input_format format, const std::string &path,
                    std::string &error);

// Recomputes from the file's own constraints: true when every hard one
// holds under `assignment` (indexed by the file's variables, 0/1), with the
// cost in the file's terms in `cost`; false with the reason in `why`.
bool original_cost(const instance_info &info, const int *assignment, long long &cost,
                   std::string &why);

// One part of an assignment's cost: a soft constraint it violates, or a
// term of the objective it pays.
struct cost_item {
  int line = 0;               // the file's line of the constraint, or of the objective
  bool objective = false;     // an objective term rather than a soft constraint
  long long weight = 0;       // the constraint's weight, or the term's coefficient
  long long shortfall = 0;    // how far the left side is from the degree (constraints only)
  long long cost = 0;         // what it adds to the cost in the file's terms
  std::vector<int> literals;  // the term's literals, v or -v (objective terms only)
};

// What `assignment` pays for, from the file's own constraints, in file
// order, the objective's terms last: for an assignment that original_cost
// accepts, the costs add up to its cost. Not for native files (see
// checked_result.h).
std::vector<cost_item> original_cost_items(const instance_info &info, const int *assignment);

#endif
