// Format dispatch. Only the native format is read so far.
#include "formats.h"

// Converts between format names and the enum, and lets only native loading through. load_file
// passes automatic and native to the solver's own loader and refuses opb, wbo and wcnf before the
// solver is touched. original_cost refuses every call with a reason.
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

// Matches against format_name's own output, so both directions share one spelling. The match is
// exact, and `format` stays unchanged on false.
bool parse_format_name(const std::string &name, input_format &format) {
  for (input_format f : {input_format::automatic, input_format::native, input_format::opb,
                         input_format::wbo, input_format::wcnf}) {
    if (name == format_name(f)) {
      format = f;
      return true;
    }
  }
  return false;
}

load_status load_file(Tarnwick &solver, const char *path, input_format format, instance_info &info,
                      std::string &error) {
  if (format != input_format::automatic && format != input_format::native) {
    error = std::string(path) + ": the " + format_name(format) + " format is not supported yet";
    return load_status::bad_input;
  }
  load_status status = solver.load_instance(path, error);
  // Reset whatever the load status, while a refused format above leaves the caller's info as it
  // was.
  info = instance_info();
  info.format = input_format::native;
  info.original_vars = solver.num_vars;
  return status;
}

bool original_cost(const instance_info &info, const int *assignment, long long &cost,
                   std::string &why) {
  // Native instances are checked by the solver's own verification.
  (void)info;
  (void)assignment;
  cost = 0;
  why = "no original constraints kept for this format";
  return false;
}
