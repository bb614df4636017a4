// Reader of OPB and WBO files.
//
// Statements end with ";" and may span lines; a line beginning with "*" is
// a comment, and the comment holding "#variable=" gives the variable count
// (and "#constraint=" the constraint count). Terms are a signed integer
// followed by one literal, x<k> or ~x<k>, or by several, a product.
#include <climits>
#include <cstring>

#include "format_readers.h"
#include "normalise.h"

namespace {

// What the lexer asks of a byte, answered by one look-up: the word ends at
// white space and at the bytes of ";", ">=", "<=" and "=".
enum : unsigned char { space_byte = 1, word_end_byte = 2 };
struct byte_classes {
  unsigned char of[256] = {};
  byte_classes() {
    for (int ch = 0; ch < 256; ++ch) {
      if (is_text_space((char)ch)) of[ch] = space_byte | word_end_byte;
      if (ch == ';' || ch == '>' || ch == '<' || ch == '=') of[ch] = word_end_byte;
    }
  }
};
const byte_classes classes;

bool is_space(char ch) { return (classes.of[(unsigned char)ch] & space_byte) != 0; }
bool ends_word(char ch) { return (classes.of[(unsigned char)ch] & word_end_byte) != 0; }
bool is_digit(char ch) { return (unsigned char)(ch - '0') <= 9; }

// What a token is, told once by the lexer so that the reader compares no
// text per term. A number is a signed decimal filling the whole token, a
// literal x<digits> or ~x<digits>; their values are read in the same scan.
enum class token_kind : unsigned char { end_mark, relation, number, literal, other };

struct token {
  const char *p = nullptr;
  size_t size = 0;
  int line = 0;
  token_kind kind = token_kind::other;
  int relation = -1;  // 0: >=, 1: =, 2: <= (kind relation)
  // A number's value, or a literal's variable; `beyond` when its magnitude
  // is past LLONG_MAX (number) or INT_MAX - 10 (literal).
  long long value = 0;
  bool beyond = false;
  bool sense = true;  // a literal's: false for ~x
  bool is(const char *text) const {
    return size == std::strlen(text) && std::memcmp(p, text, size) == 0;
  }
  std::string text() const { return std::string(p, size > 40 ? 40 : size); }
};

// The digits from `p` on, while they last, as a magnitude up to `limit`;
// the first byte after them in `end_digits`. `beyond` when the magnitude
// passes the limit.
inline unsigned long long scan_digits(const char *p, const char *end, unsigned long long limit,
                                      const char *&end_digits, bool &beyond) {
  const char *first = p;
  unsigned long long value = 0;
  for (; p < end && is_digit(*p); ++p) value = value * 10 + (unsigned)(*p - '0');
  end_digits = p;
  // 18 digits or fewer cannot pass 64 bits; longer ones are read again
  // with a test per digit.
  if (p - first > 18) {
    value = 0;
    for (const char *q = first; q < p; ++q) {
      unsigned digit = (unsigned)(*q - '0');
      if (value > (limit - digit) / 10) {
        beyond = true;
        return 0;
      }
      value = value * 10 + digit;
    }
  }
  beyond = value > limit;
  return value;
}

class opb_lexer {
 public:
  opb_lexer(const std::string &data) : p_(data.data()), end_(data.data() + data.size()) {}

  long long header_vars = -1, header_constraints = -1;
  int line = 1;  // line of the character at the cursor

  // The next token, or false at the end of the text.
  bool next(token &t) {
    for (;;) {
      while (p_ < end_ && is_space(*p_)) {
        if (*p_ == '\n') {
          ++line;
          at_line_start_ = true;
        }
        ++p_;
      }
      if (p_ == end_) return false;
      if (*p_ == '*' && at_line_start_) {
        const char *q = static_cast<const char *>(std::memchr(p_, '\n', end_ - p_));
        if (q == nullptr) q = end_;
        read_header(std::string(p_, q));
        p_ = q;
        continue;
      }
      break;
    }
    at_line_start_ = false;
    t.line = line;
    t.p = p_;
    t.kind = token_kind::other;
    if (*p_ == ';') {
      t.size = 1;
      t.kind = token_kind::end_mark;
      ++p_;
      return true;
    }
    if (*p_ == '[') {  // a weight, spaces allowed inside the brackets
      const char *q = p_;
      while (q < end_ && *q != ']' && *q != '\n' && *q != ';') ++q;
      if (q < end_ && *q == ']') ++q;
      t.size = q - p_;
      p_ = q;
      return true;
    }
    // Relations stand alone even when written against their neighbours
    // ("x1>=1").
    if (*p_ == '>' || *p_ == '<' || *p_ == '=') {
      t.size = *p_ != '=' && p_ + 1 < end_ && p_[1] == '=' ? 2 : 1;
      if (t.size == 2 || *p_ == '=') {
        t.kind = token_kind::relation;
        t.relation = *p_ == '>' ? 0 : *p_ == '=' ? 1 : 2;
      }
      p_ += t.size;
      return true;
    }
    word(t);
    return true;
  }

  // A linear term at the cursor, a coefficient and one literal on
  // variables 1..var_limit, read whole without tokens: the rows of a large
  // file are little else. False, with nothing read, for anything else
  // (whatever the tokens then say, messages included, comes from next).
  // `term_line` receives the literal's line.
  bool linear_term(long long var_limit, instance_info::term &term, int &term_line) {
    const char *start = p_;
    int start_line = line;
    bool start_of_line = at_line_start_;
    if (skip_to_word() && read_number(term.coefficient) && skip_to_word() &&
        read_literal(var_limit, term.var, term.sense)) {
      at_line_start_ = false;
      term_line = line;
      return true;
    }
    p_ = start;
    line = start_line;
    at_line_start_ = start_of_line;
    return false;
  }

 private:
  void read_header(const std::string &comment) {
    read_count(comment, "#variable=", header_vars);
    read_count(comment, "#constraint=", header_constraints);
  }
  static void read_count(const std::string &comment, const char *key, long long &out) {
    size_t at = comment.find(key);
    if (at == std::string::npos || out >= 0) return;
    at += std::strlen(key);
    while (at < comment.size() && comment[at] == ' ') ++at;
    long long value = 0;
    size_t start = at;
    while (at < comment.size() && is_digit(comment[at]) && value < INT_MAX)
      value = value * 10 + (comment[at++] - '0');
    if (at > start) out = value;
  }

  // The word at the cursor, a number or a literal when it is one whole.
  void word(token &t) {
    const char *q = p_;
    if (*q == '+' || *q == '-' || is_digit(*q)) {
      bool negative = *q == '-';
      if (!is_digit(*q)) ++q;
      const char *digits = q;
      unsigned long long value = scan_digits(q, end_, LLONG_MAX, q, t.beyond);
      if (q > digits && (q == end_ || ends_word(*q))) {
        t.kind = token_kind::number;
        t.value = negative ? -(long long)value : (long long)value;
      }
    } else if (*q == 'x' || *q == '~') {
      t.sense = *q == 'x';
      if (!t.sense) ++q;
      if (q < end_ && *q == 'x') {
        const char *digits = ++q;
        t.value = (long long)scan_digits(q, end_, INT_MAX - 10, q, t.beyond);
        if (q > digits && (q == end_ || ends_word(*q))) t.kind = token_kind::literal;
      }
    }
    while (q < end_ && !ends_word(*q)) ++q;
    t.size = q - p_;
    p_ = q;
  }

  // White space up to a word that is no comment; false at the end.
  bool skip_to_word() {
    while (p_ < end_ && is_space(*p_)) {
      if (*p_ == '\n') {
        ++line;
        at_line_start_ = true;
      }
      ++p_;
    }
    return p_ < end_ && !(*p_ == '*' && at_line_start_);
  }
  // A whole number of at most 18 digits (which fit 64 bits).
  bool read_number(long long &value) {
    const char *q = p_;
    bool negative = *q == '-';
    if (*q == '+' || *q == '-') ++q;
    const char *digits = q;
    bool beyond = false;
    unsigned long long magnitude = scan_digits(q, end_, LLONG_MAX, q, beyond);
    if (q == digits || q - digits > 18 || (q < end_ && !ends_word(*q))) return false;
    value = negative ? -(long long)magnitude : (long long)magnitude;
    at_line_start_ = false;
    p_ = q;
    return true;
  }
  // A whole literal x<k> or ~x<k> with k in 1..var_limit.
  bool read_literal(long long var_limit, int &var, bool &sense) {
    const char *q = p_;
    sense = *q != '~';
    if (!sense) ++q;
    if (q == end_ || *q != 'x') return false;
    const char *digits = ++q;
    bool beyond = false;
    unsigned long long value = scan_digits(q, end_, (unsigned long long)var_limit, q, beyond);
    if (q == digits || beyond || value < 1 || (q < end_ && !ends_word(*q))) return false;
    var = (int)value;
    p_ = q;
    return true;
  }

  const char *p_;
  const char *end_;
  bool at_line_start_ = true;
};

class opb_reader {
 public:
  opb_reader(const std::string &data, const char *name, bool wbo, instance_info &info)
      : lexer_(data), name_(name), wbo_(wbo), info_(info), builder_(name, info) {
    // Every statement ends with ';' and every literal holds an 'x': counts
    // that bound the arrays from above, taken at memory speed.
    builder_.reserve(count_byte(data, ';'), count_byte(data, 'x'));
  }

  load_status read(Tarnwick &solver, std::string &error) {
    token t;
    bool any = false;
    while (lexer_.next(t)) {
      any = true;
      if (!statement(t, error)) return load_status::bad_input;
    }
    // A header alone is an instance without constraints; comments alone
    // are nothing.
    if (!any && lexer_.header_vars < 0) {
      error = name_ + ": comments only: no \"* #variable=\" header and no statement";
      return load_status::bad_input;
    }
    if (lexer_.header_constraints >= 0 && constraints_ < lexer_.header_constraints) {
      error = at(lexer_.line) + "the header announces " +
              std::to_string(lexer_.header_constraints) + " constraints but the file holds " +
              std::to_string(constraints_);
      return load_status::bad_input;
    }
    if (lexer_.header_vars > INT_MAX - 10) {
      error = name_ + ": the header's #variable= is beyond " + std::to_string(INT_MAX - 10);
      return load_status::bad_input;
    }
    int vars = lexer_.header_vars >= 0 ? (int)lexer_.header_vars : builder_.max_file_var();
    return builder_.build(solver, vars, top_, model_builder::top_meaning::bounds_cost, error);
  }

 private:
  std::string at(int line) const { return name_ + ":" + std::to_string(line) + ": "; }

  bool fail(const token &t, const std::string &message, std::string &error) {
    error = at(t.line) + message;
    return false;
  }

  // Reads the statement that begins with `t`.
  bool statement(token t, std::string &error) {
    int line = t.line;
    if (t.is("min:")) return objective(line, false, error);
    if (t.is("max:")) return objective(line, true, error);
    if (t.is("soft:")) {
      if (!wbo_) return fail(t, "\"soft:\" belongs to WBO files, not OPB", error);
      if (seen_soft_) return fail(t, "a second \"soft:\" line", error);
      seen_soft_ = true;
      if (!lexer_.next(t)) return fail(t, "the file ends inside \"soft:\" (missing ';')", error);
      if (t.is(";")) return true;
      long long top = 0;
      number_read r = read_decimal(t.p, t.size, LLONG_MAX, top);
      if (r != number_read::ok || top < 1)
        return fail(t, "the top cost must be an integer in 1.." + std::to_string(LLONG_MAX), error);
      top_ = (long long)top;
      token end;
      if (!lexer_.next(end) || !end.is(";"))
        return fail(t, "missing ';' after the top cost", error);
      return true;
    }
    long long weight = 0;
    bool weighted = t.size > 0 && t.p[0] == '[';
    if (weighted) {
      if (!wbo_) return fail(t, "soft constraints \"[w]\" belong to WBO files, not OPB", error);
      size_t n = t.size >= 2 && t.p[t.size - 1] == ']' ? t.size - 2 : 0;
      const char *p = t.p + 1;
      while (n > 0 && *p == ' ') ++p, --n;
      while (n > 0 && p[n - 1] == ' ') --n;
      long long w = 0;
      if (t.p[t.size - 1] != ']' || read_decimal(p, n, LLONG_MAX, w) != number_read::ok || w < 0)
        return fail(t,
                    "the weight " + t.text() + " is not an integer in [0.." +
                        std::to_string(LLONG_MAX) + "]",
                    error);
      weight = (long long)w;
      if (!lexer_.next(t)) return fail(t, "the file ends inside a constraint (missing ';')", error);
    }
    ++constraints_;
    int relation = -1;
    token relation_token;
    if (!terms(t, relation, relation_token, error)) return false;
    if (relation < 0) return fail(t, "the constraint has no relation (>=, = or <=)", error);
    token degree_token;
    if (!lexer_.next(degree_token))
      return fail(relation_token, "the file ends before the constraint's degree", error);
    long long degree = 0;
    number_read r = read_decimal(degree_token.p, degree_token.size, LLONG_MAX, degree);
    if (r == number_read::too_large)
      return fail(degree_token, "the degree " + degree_token.text() + " is out of range", error);
    if (r != number_read::ok)
      return fail(degree_token, "the degree " + degree_token.text() + " is not an integer", error);
    token end;
    if (!lexer_.next(end) || !end.is(";"))
      return fail(degree_token, "missing ';' after the constraint's degree", error);
    // A soft constraint of weight 0 never costs anything.
    if (weighted && weight == 0) return true;
    if (general_)
      return builder_.add_constraint(terms_, pool_, relation, degree, weight, line, error);
    return builder_.add_linear(linear_, relation, degree, weight, line, error);
  }

  // A maximised objective is read as the minimisation of its negation, so
  // that every cost, check and record is the one minimisation it is
  // everywhere else (coefficients are within the 64-bit range, so their
  // negations are too).
  bool objective(int line, bool maximise, std::string &error) {
    int relation = -1;
    token t, relation_token;
    if (!lexer_.next(t)) {
      error = at(line) + "the file ends inside the objective (missing ';')";
      return false;
    }
    in_objective_ = true;
    constant_ = 0;
    bool read = terms(t, relation, relation_token, error);
    in_objective_ = false;
    if (!read) return false;
    if (relation >= 0) return fail(relation_token, "a relation in the objective", error);
    if (maximise) {
      for (file_term &term : terms_) term.coefficient = -term.coefficient;
      for (instance_info::term &term : linear_) term.coefficient = -term.coefficient;
      constant_ = -constant_;
    }
    if (constant_ > LLONG_MAX || constant_ < -LLONG_MAX) {
      error = at(line) + "the objective's constant is beyond the 64-bit range";
      return false;
    }
    info_.objective_constant = (long long)constant_;
    builder_.add_offset(constant_);
    if (general_ ? !builder_.set_objective(terms_, pool_, line, error)
                 : !builder_.set_linear_objective(linear_, line, error))
      return false;
    info_.maximised = maximise;
    return true;
  }

  // Reads terms from `t` on, up to a relation (stored in `relation`) or to
  // the ";" that ends an objective: into linear_ while every term is
  // linear, into terms_ and pool_ (general_) from the first product on.
  bool terms(token t, int &relation, token &relation_token, std::string &error) {
    linear_.clear();
    terms_.clear();
    pool_.clear();
    general_ = false;
    bool pending = false;  // a coefficient read whose literal is to come
    long long coefficient = 0;
    // In the objective a number that no literal follows is a constant,
    // which the cost adds as it is ("min: -3 x1 +2 x2 +7 ;" costs 7 more
    // than its terms), as other tools read it.
    auto constant = [&]() {
      if (general_) terms_.pop_back();
      constant_ += coefficient;
      pending = false;
    };
    for (;;) {
      if (t.kind == token_kind::end_mark || t.kind == token_kind::relation) {
        if (pending && in_objective_ && t.kind == token_kind::end_mark) constant();
        if (pending) return fail(t, "a coefficient without a literal", error);
        if (t.kind == token_kind::relation) {
          relation = t.relation;
          relation_token = t;
        }
        return true;
      }
      if (t.kind == token_kind::literal) {
        if (!pending && linear_.empty() && !general_)
          return fail(t, "the literal " + t.text() + " has no coefficient", error);
        if (t.beyond || t.value < 1)
          return fail(t, "the variable " + t.text() + " is out of range", error);
        if (lexer_.header_vars >= 0 && t.value > lexer_.header_vars)
          return fail(t,
                      "the variable " + t.text() + " is beyond the header's " +
                          std::to_string(lexer_.header_vars) + " variables",
                      error);
        if (pending && !general_) {
          instance_info::term &term = append_entry(linear_);
          term.coefficient = coefficient;
          term.var = (int)t.value;
          term.sense = t.sense;
        } else {
          // A literal after a literal: a product.
          if (!general_) to_general();
          pool_.push_back(file_literal{(int)t.value, t.sense});
          ++terms_.back().size;
        }
        pending = false;
      } else {
        if (t.kind == token_kind::number && t.beyond)
          return fail(t, "the coefficient " + t.text() + " is out of range", error);
        if (t.kind != token_kind::number) return fail(t, "unknown token '" + t.text() + "'", error);
        if (pending && in_objective_) constant();
        if (pending) return fail(t, "a coefficient without a literal", error);
        if (general_) terms_.push_back(file_term{t.value, (int)pool_.size(), 0});
        coefficient = t.value;
        pending = true;
      }
      int line = t.line;
      if (!general_ && !pending) {
        long long var_limit = lexer_.header_vars >= 0 ? lexer_.header_vars : INT_MAX - 10;
        instance_info::term term;
        while (lexer_.linear_term(var_limit, term, line)) {
          instance_info::term &kept = append_entry(linear_);
          kept.coefficient = term.coefficient;
          kept.var = term.var;
          kept.sense = term.sense;
        }
      }
      if (!lexer_.next(t)) {
        error = at(line) + "the file ends inside a statement (missing ';')";
        return false;
      }
    }
  }

  // The linear terms read so far into terms_ and pool_, where the rest
  // of the statement goes.
  void to_general() {
    for (const instance_info::term &l : linear_) {
      terms_.push_back(file_term{l.coefficient, (int)pool_.size(), 1});
      pool_.push_back(file_literal{l.var, l.sense});
    }
    linear_.clear();
    general_ = true;
  }

  opb_lexer lexer_;
  std::string name_;
  bool wbo_;
  instance_info &info_;
  model_builder builder_;
  long long top_ = 0;
  bool seen_soft_ = false;
  long long constraints_ = 0;
  bool in_objective_ = false;  // terms() reads the objective
  __int128 constant_ = 0;      // the objective's constant so far
  std::vector<file_term> terms_;
  std::vector<file_literal> pool_;
  std::vector<instance_info::term> linear_;
  bool general_ = false;
};

}  // namespace

load_status load_opb(Tarnwick &solver, const std::string &data, const char *name, bool wbo,
                     instance_info &info, std::string &error) {
  info = instance_info();
  info.format = wbo ? input_format::wbo : input_format::opb;
  opb_reader reader(data, name, wbo, info);
  return reader.read(solver, error);
}
