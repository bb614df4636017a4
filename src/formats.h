// Instance formats beyond the native one (OPB, WBO, WCNF), read into the
// same model, and the independent check of an assignment's cost in the
// file's own terms.
#ifndef TARNWICK_FORMATS_H
#define TARNWICK_FORMATS_H

#include <string>
#include <vector>

#include "basis_pms.h"

enum class input_format { automatic, native, opb, wbo, wcnf };

// "native", "opb", "wbo", "wcnf" ("auto" for automatic).
const char *format_name(input_format format);
// Parses a format name as format_name writes it; false when unknown.
bool parse_format_name(const std::string &name, input_format &format);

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
  struct constraint {
    std::vector<term> terms;         // products are not linearised here
    std::vector<int> product_sizes;  // empty for a linear constraint
    long long degree;
    int relation;      // 0: >=, 1: =, 2: <=
    long long weight;  // 0: hard
    int line;
  };
  std::vector<constraint> constraints;
  std::vector<term> objective;  // OPB/WBO min: terms
  long long top = 0;            // WBO/WCNF top (0: none)
};

// Reads `path` in `format` (automatic: by content, then by extension) into
// the solver. Compressed files are read by content.
load_status load_file(Tarnwick &solver, const char *path, input_format format, instance_info &info,
                      std::string &error);

// Recomputes from the file's own constraints: true when every hard one
// holds under `assignment` (indexed by the file's variables, 0/1), with the
// cost in the file's terms in `cost`; false with the reason in `why`.
bool original_cost(const instance_info &info, const int *assignment, long long &cost,
                   std::string &why);

#endif
