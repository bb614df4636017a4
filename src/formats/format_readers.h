// The readers of the formats beside the native one, over text already in
// memory. Each fills the solver and the instance information, or returns
// bad_input with "FILE:LINE: message" in `error`.
#ifndef TARNWICK_FORMAT_READERS_H
#define TARNWICK_FORMAT_READERS_H

#include <string>

#include "basis_pms.h"
#include "formats.h"

// OPB, and with `wbo` the WBO extension ("soft:" and "[w]" constraints).
load_status load_opb(Tarnwick &solver, const std::string &data, const char *name, bool wbo,
                     instance_info &info, std::string &error);
// WCNF in either form: with a "p wcnf" header, or with "h" for hard clauses.
load_status load_wcnf(Tarnwick &solver, const std::string &data, const char *name,
                      instance_info &info, std::string &error);

#endif
