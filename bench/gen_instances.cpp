// tarnwick-gen SHAPE LITERALS SEED [ROW_LENGTH]
//
// Writes a native instance of about LITERALS literal occurrences to standard
// output, the same bytes for the same arguments on every machine (its own
// generator, no library randomness). Shapes:
//   clause  random hard 3-clauses (3 per variable) and a unit soft
//           preference of weight 1..10 on every variable;
//   card    long hard cardinality rows (ROW_LENGTH literals, default 2000),
//           half "at least a third true", half "at most half true", and a
//           weight-1 soft preference for 0 on every variable;
//   knap    knapsack rows (ROW_LENGTH items, default 1000) with weights of
//           100000..1000000, each at most 60% of the row's total, every item
//           in five rows, and its value (1..1000) as a soft unit for 1;
//   cover   set cover: each element must be covered by one of the 20 sets
//           holding it (hard), each set costs 1..100 (a soft unit for 0).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct generator {
  uint64_t state;
  uint64_t next() {  // splitmix64
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  long long below(long long n) { return (long long)(next() % (uint64_t)n); }
  long long between(long long lo, long long hi) { return lo + below(hi - lo + 1); }
};

// Buffered decimal output.
struct writer {
  std::vector<char> buffer = std::vector<char>(1 << 20);
  size_t fill = 0;
  void flush() {
    std::fwrite(buffer.data(), 1, fill, stdout);
    fill = 0;
  }
  void put(char c) {
    if (fill == buffer.size()) flush();
    buffer[fill++] = c;
  }
  void text(const std::string &s) {
    for (char c : s) put(c);
  }
  void number(long long x) {
    char digits[24];
    int n = 0;
    bool negative = x < 0;
    unsigned long long u = negative ? 0ULL - (unsigned long long)x : (unsigned long long)x;
    do {
      digits[n++] = (char)('0' + u % 10);
      u /= 10;
    } while (u != 0);
    if (negative) put('-');
    while (n > 0) put(digits[--n]);
    put(' ');
  }
  void end_line() {
    number(0);
    buffer[fill - 1] = '\n';
  }
};

struct constraint {
  long long weight;
  long long degree;
  std::vector<std::pair<long long, long long>> terms;  // coefficient, literal
};

// Picks `count` distinct variables of 1..n.
void distinct(generator &g, long long n, long long count, std::vector<long long> &out,
              std::vector<unsigned> &mark, unsigned &stamp) {
  ++stamp;
  out.clear();
  while ((long long)out.size() < count) {
    long long v = g.between(1, n);
    if (mark[v] == stamp) continue;
    mark[v] = stamp;
    out.push_back(v);
  }
}

int usage() {
  std::fprintf(stderr, "usage: tarnwick-gen clause|card|knap|cover LITERALS SEED [ROW_LENGTH]\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 4 || argc > 5) return usage();
  std::string shape = argv[1];
  long long literals = std::atoll(argv[2]);
  generator g{(uint64_t)std::strtoull(argv[3], nullptr, 10) * 0x2545f4914f6cdd1dULL + 1};
  long long row = argc == 5 ? std::atoll(argv[4]) : 0;
  if (literals < 100) return usage();

  std::vector<constraint> hard, soft;
  long long n = 0;
  std::vector<long long> pick;
  std::vector<unsigned> mark;
  unsigned stamp = 0;

  if (shape == "clause") {
    n = literals / 10;
    mark.assign(n + 1, 0);
    for (long long i = 0; i < 3 * n; ++i) {
      distinct(g, n, 3, pick, mark, stamp);
      constraint c{0, 1, {}};
      for (long long v : pick) c.terms.push_back({1, g.below(2) ? v : -v});
      hard.push_back(c);
    }
    for (long long v = 1; v <= n; ++v)
      soft.push_back({g.between(1, 10), 1, {{1, g.below(2) ? v : -v}}});
  } else if (shape == "card") {
    if (row == 0) row = 2000;
    n = literals / 20;
    if (row > n) row = n;
    mark.assign(n + 1, 0);
    long long rows = (literals - n) / row;
    for (long long r = 0; r < rows; ++r) {
      distinct(g, n, row, pick, mark, stamp);
      constraint c{0, 0, {}};
      bool at_least = r % 2 == 0;
      c.degree = at_least ? row / 3 : row - row / 2;
      for (long long v : pick) c.terms.push_back({1, at_least ? v : -v});
      hard.push_back(c);
    }
    for (long long v = 1; v <= n; ++v) soft.push_back({1, 1, {{1, -v}}});
  } else if (shape == "knap") {
    if (row == 0) row = 1000;
    n = literals / 6;
    if (row > n) row = n;
    mark.assign(n + 1, 0);
    long long rows = 5 * n / row;
    std::vector<long long> item_weight(n + 1);
    for (long long v = 1; v <= n; ++v) item_weight[v] = g.between(100000, 1000000);
    for (long long r = 0; r < rows; ++r) {
      distinct(g, n, row, pick, mark, stamp);
      // sum a x <= cap, written as sum a (not x) >= total - cap.
      constraint c{0, 0, {}};
      long long total = 0;
      for (long long v : pick) {
        long long a = item_weight[v] + g.between(-50000, 50000);
        total += a;
        c.terms.push_back({a, -v});
      }
      c.degree = total - total * 6 / 10;
      hard.push_back(c);
    }
    for (long long v = 1; v <= n; ++v) soft.push_back({g.between(1, 1000), 1, {{1, v}}});
  } else if (shape == "cover") {
    n = literals / 100;
    mark.assign(n + 1, 0);
    long long elements = (literals - n) / 20;
    for (long long e = 0; e < elements; ++e) {
      distinct(g, n, 20, pick, mark, stamp);
      constraint c{0, 1, {}};
      for (long long v : pick) c.terms.push_back({1, v});
      hard.push_back(c);
    }
    for (long long v = 1; v <= n; ++v) soft.push_back({g.between(1, 100), 1, {{1, -v}}});
  } else {
    return usage();
  }

  long long top = 1;
  for (const constraint &c : soft) top += c.weight;
  writer out;
  out.text("c tarnwick-gen " + shape + " " + argv[2] + " " + argv[3] +
           (argc == 5 ? std::string(" ") + argv[4] : std::string()) + "\n");
  out.text("p pb " + std::to_string(n) + " " + std::to_string(hard.size() + soft.size()) + " " +
           std::to_string(top) + "\n");
  // Hard and soft lines interleaved, so that neither kind is all at one end.
  size_t h = 0, s = 0;
  while (h < hard.size() || s < soft.size()) {
    bool take_hard = s == soft.size() || (h < hard.size() && h * soft.size() <= s * hard.size());
    const constraint &c = take_hard ? hard[h++] : soft[s++];
    out.number(take_hard ? top : c.weight);
    out.number(c.degree);
    for (const auto &t : c.terms) {
      out.number(t.first);
      out.number(t.second);
    }
    out.end_line();
  }
  out.flush();
  return std::fflush(stdout) == 0 ? 0 : 1;
}
