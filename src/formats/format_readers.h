// The readers of the formats beside the native one, over text already in
// memory. Each fills the solver and the instance information, or returns
// bad_input with "FILE:LINE: message" in `error`.
#ifndef TARNWICK_FORMAT_READERS_H
#define TARNWICK_FORMAT_READERS_H

#include <string>

#include "basis_pms.h"
#include "formats.h"

// White space as the C locale's isspace has it (blank, \t \n \v \f \r),
// without a library call per byte.
inline bool is_text_space(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

// A signed decimal integer filling the whole of [p, p + n): not_number
// when any byte is no digit (whatever the magnitude, so "12a" is no
// number), too_large when its magnitude exceeds `limit`.
enum class number_read { ok, not_number, too_large };
inline number_read read_decimal(const char *p, size_t n, long long limit, long long &out) {
  size_t i = 0;
  bool negative = false;
  if (i < n && (p[i] == '+' || p[i] == '-')) negative = p[i++] == '-';
  if (i == n) return number_read::not_number;
  // 64 bits hold the value until it passes any limit.
  unsigned long long value = 0;
  bool beyond = false;
  for (; i < n; ++i) {
    unsigned digit = (unsigned char)(p[i] - '0');
    if (digit > 9) return number_read::not_number;
    if (value > (~0ULL - 9) / 10) beyond = true;
    if (!beyond) value = value * 10 + digit;
  }
  if (beyond || value > (unsigned long long)limit) return number_read::too_large;
  out = negative ? -(long long)value : (long long)value;
  return number_read::ok;
}

// How often `ch` occurs in `data`, counted at memory speed (in blocks
// whose counts fit a byte, which compile to wide compares), for
// estimates that size a reader's arrays.
inline size_t count_byte(const std::string &data, char ch) {
  size_t count = 0;
  const char *p = data.data();
  for (size_t left = data.size(); left > 0;) {
    size_t block = left < 255 ? left : 255;
    unsigned char in_block = 0;
    for (size_t i = 0; i < block; ++i) in_block += p[i] == ch;
    count += in_block;
    p += block;
    left -= block;
  }
  return count;
}

// OPB, and with `wbo` the WBO extension ("soft:" and "[w]" constraints).
load_status load_opb(Tarnwick &solver, const std::string &data, const char *name, bool wbo,
                     instance_info &info, std::string &error);
// WCNF in either form: with a "p wcnf" header, or with "h" for hard clauses.
load_status load_wcnf(Tarnwick &solver, const std::string &data, const char *name,
                      instance_info &info, std::string &error);

#endif
