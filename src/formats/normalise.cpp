// Normalisation of the file formats into the model, and the model's
// transfer into the solver's arrays.
#include "normalise.h"

#include <algorithm>
#include <climits>
#include <new>
#include <numeric>
#include <type_traits>

namespace {

const __int128 int_max = INT_MAX;

const __int128 llong_max = LLONG_MAX;

// Appends the solver's record of one literal (a sentinel: clause -1).
template <class Coef>
void append_record(std::vector<basic_lit<Coef>> &records, int clause, int var, bool sense,
                   Coef coefficient) {
  basic_lit<Coef> &r = append_entry(records);
  r.clause_num = clause;
  r.var_num = var;
  r.sense = sense;
  r.weight = coefficient;
}

// Sorts keys whose bits below `low_bit` hold their position in `keys`,
// by the bits from `low_bit` up: stable, byte by byte from the lowest,
// skipping the bytes that every key shares (a row's variables rarely span
// more than a few). Several times faster than a comparison sort on the long
// rows of a large file.
void sort_by_high_bits(std::vector<unsigned long long> &keys,
                       std::vector<unsigned long long> &scratch, int low_bit) {
  scratch.resize(keys.size());
  for (int shift = low_bit; shift < 64; shift += 8) {
    size_t count[256] = {0};
    for (unsigned long long k : keys) ++count[(k >> shift) & 255];
    if (count[(keys[0] >> shift) & 255] == keys.size()) continue;
    size_t at = 0;
    for (size_t &c : count) {
      size_t n = c;
      c = at;
      at += n;
    }
    for (unsigned long long k : keys) scratch[count[(k >> shift) & 255]++] = k;
    keys.swap(scratch);
  }
}

// Puts the literals of one variable next to each other, in file order
// (stable). Files mostly write them in order already, and most
// constraints are short: an insertion sort then does without the buffer
// that a stable sort allocates on every call. A long row is sorted by
// 64-bit keys (kind, variable, position), unique and so in stable order,
// and then moved into that order through `sorted`.
template <class Lit>
void group_by_variable(std::vector<Lit> &lits, std::vector<unsigned long long> &keys,
                       std::vector<unsigned long long> &scratch, std::vector<Lit> &sorted) {
  auto before = [](const Lit &a, const Lit &b) {
    return a.kind != b.kind ? a.kind < b.kind : a.var < b.var;
  };
  const size_t short_length = 32;
  if (lits.size() > short_length) {
    if (std::is_sorted(lits.begin(), lits.end(), before)) return;
    // Kinds take 2 bits, variables and positions (ints, not negative) 31.
    const unsigned long long low31 = (1ULL << 31) - 1;
    keys.resize(lits.size());
    for (size_t i = 0; i < lits.size(); ++i)
      keys[i] = (unsigned long long)lits[i].kind << 62 |
                ((unsigned long long)lits[i].var & low31) << 31 | (i & low31);
    sort_by_high_bits(keys, scratch, 31);
    sorted.resize(lits.size());
    for (size_t i = 0; i < lits.size(); ++i) sorted[i] = lits[keys[i] & low31];
    lits.swap(sorted);
    return;
  }
  for (size_t i = 1; i < lits.size(); ++i) {
    if (!before(lits[i], lits[i - 1])) continue;
    Lit moved = lits[i];
    size_t j = i;
    for (; j > 0 && before(moved, lits[j - 1]); --j) lits[j] = lits[j - 1];
    lits[j] = moved;
  }
}

}  // namespace

void model_builder::reserve(size_t constraints, size_t literals) {
  // Only a hint: where memory refuses it, the arrays grow as they fill.
  try {
    info_.constraints.reserve(constraints);
    info_.constraint_terms.reserve(literals);
    narrow_lits_.reserve(literals + constraints);
    counts_.reserve(constraints);
    degrees_.reserve(constraints);
    weights_.reserve(constraints);
    lines_.reserve(constraints);
  } catch (const std::bad_alloc &) {
  }
}

std::string model_builder::at(int line) const { return name_ + ":" + std::to_string(line) + ": "; }

template <class Terms>
void model_builder::keep_original(const std::vector<file_term> &terms,
                                  const std::vector<file_literal> &pool, Terms &out,
                                  std::vector<int> &sizes) {
  bool linear = true;
  size_t count = 0;
  for (const file_term &t : terms) {
    linear = linear && t.size == 1;
    count += (size_t)t.size;
  }
  // Appended, not resized and overwritten: the terms of a large file are
  // hundreds of megabytes, written once.
  if (out.capacity() - out.size() < count)
    out.reserve(std::max(out.size() + count, 2 * out.size()));
  for (const file_term &t : terms) {
    for (int i = 0; i < t.size; ++i) {
      const file_literal &l = pool[t.first + i];
      out.push_back(instance_info::term{(long long)t.coefficient, l.var, l.sense});
    }
    if (!linear) sizes.push_back(t.size);
  }
}

void model_builder::to_model_terms(const std::vector<file_term> &terms,
                                   const std::vector<file_literal> &pool, int line,
                                   std::vector<model_lit> &out) {
  out.clear();
  for (const file_term &t : terms) {
    for (int i = 0; i < t.size; ++i) max_file_var_ = std::max(max_file_var_, pool[t.first + i].var);
    if (t.size == 1) {
      out.push_back(
          model_lit{pool[t.first].var, var_kind::file, pool[t.first].sense, t.coefficient});
      continue;
    }
    std::vector<std::pair<int, bool>> key;
    for (int i = 0; i < t.size; ++i)
      key.emplace_back(pool[t.first + i].var, pool[t.first + i].sense);
    std::sort(key.begin(), key.end());
    key.erase(std::unique(key.begin(), key.end()), key.end());
    bool contradictory = false;
    for (size_t i = 1; i < key.size(); ++i) contradictory |= key[i].first == key[i - 1].first;
    if (contradictory) continue;  // x ~x is 0 under every assignment
    if (key.size() == 1) {
      out.push_back(model_lit{key[0].first, var_kind::file, key[0].second, t.coefficient});
      continue;
    }
    auto found = products_.find(key);
    int index;
    if (found != products_.end()) {
      index = found->second;
    } else {
      index = (int)products_.size();
      products_.emplace(key, index);
      // y stands for the conjunction: y implies each literal, and all the
      // literals together imply y.
      std::string unused;
      for (const auto &l : key)
        add_model({model_lit{index, var_kind::product, false, 1},
                   model_lit{l.first, var_kind::file, l.second, 1}},
                  1, 0, line, unused);
      std::vector<model_lit> back{model_lit{index, var_kind::product, true, 1}};
      for (const auto &l : key) back.push_back(model_lit{l.first, var_kind::file, !l.second, 1});
      add_model(back, 1, 0, line, unused);
    }
    out.push_back(model_lit{index, var_kind::product, true, t.coefficient});
  }
}

model_builder::part_state model_builder::normalise_ge(std::vector<model_lit> &terms,
                                                      __int128 degree, std::vector<model_lit> &out,
                                                      __int128 &out_degree) {
  // Every term moves onto the plain literal (c ~x = c - c x), so that both
  // signs of one variable merge; a negative sum then moves back onto the
  // negated literal, raising the degree.
  for (model_lit &t : terms) {
    if (!t.sense) {
      degree -= t.coefficient;
      t.coefficient = -t.coefficient;
      t.sense = true;
    }
  }
  group_by_variable(terms, sort_keys_, sort_scratch_, sorted_);
  out.clear();
  for (size_t i = 0; i < terms.size();) {
    size_t j = i;
    __int128 sum = 0;
    for (; j < terms.size() && terms[j].kind == terms[i].kind && terms[j].var == terms[i].var; ++j)
      sum += terms[j].coefficient;
    if (sum > 0) append_lit(out, terms[i].var, terms[i].kind, true, sum);
    if (sum < 0) {
      append_lit(out, terms[i].var, terms[i].kind, false, -sum);
      degree -= sum;
    }
    i = j;
  }
  if (degree <= 0) return part_state::always_true;
  __int128 total = 0;
  for (model_lit &t : out) {
    // A coefficient above the degree satisfies the constraint alone, as the
    // degree itself does.
    t.coefficient = std::min(t.coefficient, degree);
    total += t.coefficient;
  }
  if (total < degree) return part_state::always_false;
  out_degree = degree;
  return part_state::normal;
}

bool model_builder::add_model(const std::vector<model_lit> &lits, __int128 degree, __int128 weight,
                              int line, std::string &error) {
  __int128 total = 0;
  for (const model_lit &l : lits) total += l.coefficient;
  if (total > llong_max || degree > llong_max) {
    error = at(line) + "the constraint's coefficients sum beyond the 64-bit range";
    return false;
  }
  if (narrow_ && (total > int_max || degree > int_max)) widen();
  int c = (int)counts_.size();
  size_t first = narrow_ ? narrow_lits_.size() : wide_lits_.size();
  for (size_t i = 0; i < lits.size(); ++i) {
    const model_lit &l = lits[i];
    if (l.kind == var_kind::product) product_records_.push_back(first + i);
    if (l.kind == var_kind::relaxation) relaxation_records_.push_back(first + i);
  }
  if (narrow_) {
    for (const model_lit &l : lits)
      append_record(narrow_lits_, c, l.var, l.sense, (int)l.coefficient);
    append_record(narrow_lits_, -1, 0, false, 0);
  } else {
    for (const model_lit &l : lits)
      append_record(wide_lits_, c, l.var, l.sense, (long long)l.coefficient);
    append_record(wide_lits_, -1, 0, false, 0LL);
  }
  counts_.push_back((int)lits.size());
  degrees_.push_back((long long)degree);
  weights_.push_back((long long)weight);
  lines_.push_back(line);
  return true;
}

void model_builder::widen() {
  if (!narrow_) return;
  wide_lits_.reserve(narrow_lits_.capacity());
  for (const basic_lit<int> &l : narrow_lits_)
    append_record(wide_lits_, l.clause_num, l.var_num, l.sense, (long long)l.weight);
  std::vector<basic_lit<int>>().swap(narrow_lits_);
  narrow_ = false;
}

bool model_builder::add_unit(const model_lit &lit, __int128 weight, int line, std::string &error) {
  unit_.assign(1, lit);
  return add_model(unit_, 1, weight, line, error);
}

bool model_builder::add_constraint(const std::vector<file_term> &terms,
                                   const std::vector<file_literal> &pool, int relation,
                                   __int128 degree, long long weight, int line,
                                   std::string &error) {
  if (weight < 0) {
    error = at(line) + "a soft constraint's weight must not be negative";
    return false;
  }
  size_t first_term = info_.constraint_terms.size();
  size_t first_size = info_.constraint_product_sizes.size();
  keep_original(terms, pool, info_.constraint_terms, info_.constraint_product_sizes);
  info_.close_constraint(first_term, first_size, (long long)degree, relation, weight, line);
  to_model_terms(terms, pool, line, lits_);
  return add_parts(normal_parts(relation, degree), weight, line, error);
}

bool model_builder::add_linear(const std::vector<instance_info::term> &terms, int relation,
                               long long degree, long long weight, int line, std::string &error) {
  if (weight < 0) {
    error = at(line) + "a soft constraint's weight must not be negative";
    return false;
  }
  size_t first_term = info_.constraint_terms.size();
  for (const instance_info::term &t : terms) {
    max_file_var_ = std::max(max_file_var_, t.var);
    info_.constraint_terms.push_back(t);
  }
  info_.close_constraint(first_term, info_.constraint_product_sizes.size(), degree, relation,
                         weight, line);
  const std::vector<instance_info::term> *ordered = by_distinct_variables(terms);
  if (ordered != nullptr)
    return add_parts(linear_parts(*ordered, relation, degree), weight, line, error);
  // A variable named twice: its terms merge in the general normal form.
  lits_.clear();
  for (const instance_info::term &t : terms)
    append_lit(lits_, t.var, var_kind::file, t.sense, t.coefficient);
  return add_parts(normal_parts(relation, degree), weight, line, error);
}

const std::vector<instance_info::term> *model_builder::by_distinct_variables(
    const std::vector<instance_info::term> &terms) {
  auto increasing = [](const std::vector<instance_info::term> &v) {
    for (size_t i = 1; i < v.size(); ++i)
      if (v[i].var <= v[i - 1].var) return false;
    return true;
  };
  if (increasing(terms)) return &terms;
  ordered_.assign(terms.begin(), terms.end());
  const size_t short_length = 32;
  if (terms.size() <= short_length) {
    auto before = [](const instance_info::term &a, const instance_info::term &b) {
      return a.var < b.var;
    };
    std::sort(ordered_.begin(), ordered_.end(), before);
  } else {
    // Variables (not negative ints) above, positions below.
    sort_keys_.resize(terms.size());
    for (size_t i = 0; i < terms.size(); ++i)
      sort_keys_[i] = (unsigned long long)terms[i].var << 32 | i;
    sort_by_high_bits(sort_keys_, sort_scratch_, 32);
    for (size_t i = 0; i < terms.size(); ++i) ordered_[i] = terms[sort_keys_[i] & 0xffffffffu];
  }
  return increasing(ordered_) ? &ordered_ : nullptr;
}

model_builder::normal_form model_builder::normal_parts(int relation, __int128 degree) {
  // Up to two constraints ">=": "=" gives both, "<=" its negation.
  normal_form form;
  for (int side = 0; side < 2; ++side) {
    bool wanted = side == 0 ? relation != 2 : relation != 0;
    if (!wanted) continue;
    // normalise_ge overwrites its terms: a copy when the other side needs
    // them still.
    std::vector<model_lit> &sided = relation == 1 ? sided_ : lits_;
    if (relation == 1) sided_ = lits_;
    __int128 d = degree;
    if (side == 1) {
      for (model_lit &l : sided) l.coefficient = -l.coefficient;
      d = -d;
    }
    part_state state = normalise_ge(sided, d, parts_[form.parts], part_degrees_[form.parts]);
    if (state == part_state::always_false) form.always_false = true;
    if (state == part_state::normal) ++form.parts;
  }
  return form;
}

model_builder::normal_form model_builder::linear_parts(
    const std::vector<instance_info::term> &terms, int relation, long long degree) {
  normal_form form;
  for (int side = 0; side < 2; ++side) {
    bool wanted = side == 0 ? relation != 2 : relation != 0;
    if (!wanted) continue;
    // The normal form of normalise_ge, for terms on distinct variables:
    // a negative coefficient moves onto the other literal, raising the
    // degree by as much.
    std::vector<model_lit> &out = parts_[form.parts];
    out.clear();
    __int128 d = side == 0 ? (__int128)degree : -(__int128)degree;
    for (const instance_info::term &t : terms) {
      long long a = side == 0 ? t.coefficient : -t.coefficient;
      if (a > 0) append_lit(out, t.var, var_kind::file, t.sense, a);
      if (a < 0) {
        append_lit(out, t.var, var_kind::file, !t.sense, -(__int128)a);
        d -= a;
      }
    }
    if (d <= 0) continue;
    __int128 total = 0;
    for (model_lit &l : out) {
      l.coefficient = std::min(l.coefficient, d);
      total += l.coefficient;
    }
    if (total < d) {
      form.always_false = true;
      continue;
    }
    part_degrees_[form.parts++] = d;
  }
  return form;
}

bool model_builder::add_parts(normal_form form, long long weight, int line, std::string &error) {
  int parts = form.parts;
  bool always_false = form.always_false;
  if (weight == 0) {
    if (always_false) {
      // Kept in the model as an empty constraint, which no assignment
      // satisfies, so that a search of the model stays faithful too.
      if (!info_.unsatisfiable) {
        info_.unsatisfiable_line = line;
        info_.unsatisfiable_why =
            "no assignment satisfies the hard constraint of line " + std::to_string(line);
      }
      info_.unsatisfiable = true;
      return add_model({}, 1, 0, line, error);
    }
    for (int i = 0; i < parts; ++i)
      if (!add_model(parts_[i], part_degrees_[i], 0, line, error)) return false;
    return true;
  }
  if (always_false) {
    offset_ += weight;
    always_paid_ += weight;
    always_paid_line_ = line;
    return true;
  }
  if (parts == 0) return true;
  if (parts == 1 && part_degrees_[0] == 1) return add_model(parts_[0], 1, weight, line, error);
  // Relaxed: r pays for the constraint, and "C or r" is hard.
  int r = relaxations_++;
  for (int i = 0; i < parts; ++i) {
    parts_[i].push_back(model_lit{r, var_kind::relaxation, true, part_degrees_[i]});
    if (!add_model(parts_[i], part_degrees_[i], 0, line, error)) return false;
  }
  return add_unit(model_lit{r, var_kind::relaxation, false, 1}, weight, line, error);
}

bool model_builder::open_objective(int line, std::string &error) {
  if (have_objective_) {
    error = at(line) + "a second objective";
    return false;
  }
  have_objective_ = true;
  info_.objective_line = line;
  return true;
}

bool model_builder::set_objective(const std::vector<file_term> &terms,
                                  const std::vector<file_literal> &pool, int line,
                                  std::string &error) {
  if (!open_objective(line, error)) return false;
  keep_original(terms, pool, info_.objective, info_.objective_product_sizes);
  to_model_terms(terms, pool, line, lits_);
  return objective_units(line, error);
}

bool model_builder::set_linear_objective(const std::vector<instance_info::term> &terms, int line,
                                         std::string &error) {
  if (!open_objective(line, error)) return false;
  info_.objective = terms;
  lits_.clear();
  for (const instance_info::term &t : terms) {
    max_file_var_ = std::max(max_file_var_, t.var);
    append_lit(lits_, t.var, var_kind::file, t.sense, t.coefficient);
  }
  return objective_units(line, error);
}

bool model_builder::objective_units(int line, std::string &error) {
  std::vector<model_lit> &lits = lits_;
  // Each term becomes a constraint of its own, beyond the statements
  // that reserve counted, and a record and a sentinel.
  size_t more = lits.size();
  counts_.reserve(counts_.size() + more);
  degrees_.reserve(degrees_.size() + more);
  weights_.reserve(weights_.size() + more);
  lines_.reserve(lines_.size() + more);
  if (narrow_) narrow_lits_.reserve(narrow_lits_.capacity() + more);
  // objective = constant + sum a_v x_v; a term with a > 0 costs a when x_v
  // is 1 (soft "~x_v"), one with a < 0 saves |a| when x_v is 1: it costs
  // |a| when x_v is 0 (soft "x_v") on top of the constant a.
  for (model_lit &t : lits) {
    if (!t.sense) {
      offset_ += t.coefficient;
      t.coefficient = -t.coefficient;
      t.sense = true;
    }
  }
  group_by_variable(lits, sort_keys_, sort_scratch_, sorted_);
  for (size_t i = 0; i < lits.size();) {
    size_t j = i;
    __int128 sum = 0;
    for (; j < lits.size() && lits[j].kind == lits[i].kind && lits[j].var == lits[i].var; ++j)
      sum += lits[j].coefficient;
    if (sum != 0) {
      if (sum < 0) offset_ += sum;
      __int128 weight = sum < 0 ? -sum : sum;
      if (weight > llong_max) {
        error = at(line) + "an objective coefficient is beyond the 64-bit range";
        return false;
      }
      if (!add_unit(model_lit{lits[i].var, lits[i].kind, sum < 0, 1}, weight, line, error))
        return false;
    }
    i = j;
  }
  return true;
}

namespace {

// ceil(d / g) for g > 0, without the overflow of d + g - 1.
long long ceil_div(long long d, long long g) { return d / g + (d % g > 0 ? 1 : 0); }

}  // namespace

bool model_builder::fit_narrow() {
  if (narrow_) return true;
  // "sum a x >= d" with every a a multiple of g holds exactly when
  // "sum (a / g) x >= ceil(d / g)" does. Only hard constraints are divided:
  // a soft one's shortfall is its penalty.
  std::vector<long long> divisor(counts_.size(), 1);
  size_t first = 0;
  for (size_t k = 0; k < counts_.size(); first += counts_[k] + 1, ++k) {
    __int128 total = 0;
    long long g = 0;
    for (int i = 0; i < counts_[k]; ++i) {
      total += wide_lits_[first + i].weight;
      g = std::gcd(g, wide_lits_[first + i].weight);
    }
    if (total <= int_max && degrees_[k] <= int_max) continue;
    if (weights_[k] != 0 || g <= 1) return false;
    if (total / g > int_max || ceil_div(degrees_[k], g) > int_max) return false;
    divisor[k] = g;
  }
  first = 0;
  for (size_t k = 0; k < counts_.size(); first += counts_[k] + 1, ++k) {
    long long g = divisor[k];
    if (g == 1) continue;
    for (int i = 0; i < counts_[k]; ++i) wide_lits_[first + i].weight /= g;
    degrees_[k] = ceil_div(degrees_[k], g);
  }
  return true;
}

namespace {

// The records in the other layout, emptying `from`.
template <class To, class From>
void convert_records(std::vector<basic_lit<From>> &from, std::vector<basic_lit<To>> &to) {
  to.clear();
  to.reserve(from.size());
  for (const basic_lit<From> &l : from)
    append_record(to, l.clause_num, l.var_num, l.sense, (To)l.weight);
  std::vector<basic_lit<From>>().swap(from);
}

}  // namespace

template <class Coef>
void model_builder::fill(Tarnwick &solver, long long model_top, int original_vars) {
  coefficient_arrays<Coef> &a = solver.arrays<Coef>();
  std::vector<basic_lit<Coef>> &pool = a.clause_lit_pool;
  if constexpr (std::is_same<Coef, int>::value) {
    if (narrow_)
      pool.swap(narrow_lits_);
    else
      convert_records(wide_lits_, pool);
  } else {
    if (narrow_)
      convert_records(narrow_lits_, pool);
    else
      pool.swap(wide_lits_);
  }
  std::vector<basic_lit<int>>().swap(narrow_lits_);
  std::vector<basic_lit<long long>>().swap(wide_lits_);
  // Auxiliary variables follow the file's: products, then relaxations.
  int product_base = original_vars + 1, relaxation_base = product_base + (int)products_.size();
  for (size_t r : product_records_) pool[r].var_num += product_base;
  for (size_t r : relaxation_records_) pool[r].var_num += relaxation_base;
  size_t offset = 0;
  for (int c = 0; c < solver.num_clauses; ++c) {
    a.clause_lit[c] = pool.data() + offset;
    offset += counts_[c] + 1;
    solver.clause_lit_count[c] = counts_[c];
    a.clause_true_lit_thres[c] = (Coef)degrees_[c];
    solver.org_clause_weight[c] = weights_[c] == 0 ? model_top : weights_[c];
  }
  solver.clause_source_line.swap(lines_);
}

load_status model_builder::build(Tarnwick &solver, int original_vars, long long top,
                                 top_meaning meaning, std::string &error) {
  solver.source_name = name_;
  original_vars = std::max(original_vars, max_file_var_);
  long long vars = (long long)original_vars + (long long)products_.size() + relaxations_;
  if (vars > INT_MAX - 10 || (long long)counts_.size() > INT_MAX - 10) {
    error = name_ + ": the instance needs more variables or constraints than the model holds";
    return load_status::bad_input;
  }
  if (offset_ > llong_max || offset_ < -llong_max) {
    error = name_ + ": the objective's constant part is beyond the 64-bit range";
    return load_status::bad_input;
  }
  // Soft constraints that fail under every assignment may alone cost the
  // top; an empty hard constraint then keeps the model as infeasible as
  // the file.
  if (top > 0 && !have_objective_ && always_paid_ >= top && !info_.unsatisfiable) {
    info_.unsatisfiable = true;
    info_.unsatisfiable_line = always_paid_line_;
    info_.unsatisfiable_why =
        "the soft constraints that no assignment satisfies (the last on line " +
        std::to_string(always_paid_line_) + ") cost " + std::to_string((long long)always_paid_) +
        ", not below the top cost " + std::to_string(top);
    add_model({}, 1, 0, always_paid_line_, error);
  }
  // A penalty is never negative, so the offset is the least cost of any
  // assignment: at or above a bounding top, none is admissible.
  bool bounded = top > 0 && meaning == top_meaning::bounds_cost;
  if (bounded && offset_ >= top && !info_.unsatisfiable) {
    int line = have_objective_ ? info_.objective_line : always_paid_line_;
    info_.unsatisfiable = true;
    info_.unsatisfiable_line = line;
    info_.unsatisfiable_why = "every assignment costs at least " +
                              std::to_string((long long)offset_) + ", not below the top cost " +
                              std::to_string(top);
    add_model({}, 1, 0, line, error);
  }
  // The penalty every admissible assignment stays below (penalty + offset
  // < top); a soft constraint of that weight or more is hard in effect.
  __int128 bound = bounded && !info_.unsatisfiable ? (__int128)top - offset_ : 0;
  __int128 hard_from = bound > 0 ? std::min(bound, (__int128)top) : (__int128)top;
  __int128 soft_sum = 0;
  // Every cost printed or handed to a caller is offset + penalty: the
  // largest that an admissible assignment can have must be 64-bit too (a
  // bounding top caps it below the top, which is).
  const bool capped = bound > 0;
  for (size_t c = 0; c < weights_.size(); ++c) {
    long long &weight = weights_[c];
    if (top > 0 && weight >= hard_from) weight = 0;
    soft_sum += weight;
    if (soft_sum >= llong_max) {
      error = at(lines_[c]) + "the soft weights sum beyond the 64-bit range";
      return load_status::bad_input;
    }
    if (!capped && offset_ + soft_sum > llong_max) {
      error = at(lines_[c]) + "the largest cost, " + std::to_string((long long)offset_) +
              " that every assignment pays plus the soft weights up to this line, is beyond "
              "the 64-bit range";
      return load_status::bad_input;
    }
  }
  // A top that only marks hard clauses bounds nothing: a top at or below
  // the soft sum must not turn away an admissible penalty.
  __int128 model_top = soft_sum + 1;
  if (bound > 0)
    model_top = std::min(bound, llong_max);
  else if (top > 0)
    model_top = std::max((__int128)top, soft_sum + 1);
  info_.original_vars = original_vars;
  info_.offset = (long long)offset_;
  info_.top = top;
  info_.products = (int)products_.size();
  info_.relaxations = relaxations_;

  solver.num_vars = (int)vars;
  solver.num_clauses = (int)counts_.size();
  solver.top_clause_weight = (long long)model_top;
  // The narrow layout wherever the instance fits it, after a gcd division
  // of the hard constraints if that is what it takes. A forced wide layout
  // holds the same model, division included, so it makes the same flips.
  bool narrow = fit_narrow();
  solver.wide_layout = solver.force_wide_layout || !narrow;
  if (solver.allocate_checked(error) != load_status::ok) return load_status::bad_input;
  try {
    if (solver.wide_layout)
      fill<long long>(solver, (long long)model_top, original_vars);
    else
      fill<int>(solver, (long long)model_top, original_vars);
  } catch (const std::bad_alloc &) {
    error = name_ + ": out of memory while building the instance";
    return load_status::bad_input;
  }
  // The solver holds the model now; the occurrence and neighbour lists
  // built next are the peak of the read.
  for (auto *v : {&counts_, &lines_}) std::vector<int>().swap(*v);
  for (auto *v : {&degrees_, &weights_}) std::vector<long long>().swap(*v);
  for (auto *v : {&product_records_, &relaxation_records_}) std::vector<size_t>().swap(*v);
  return load_status::ok;
}
