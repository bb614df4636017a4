// The two-argument program's body as a library function: the reading of
// its arguments, and a solution folder it may not write to.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "io_support.h"
#include "run.h"

namespace {

struct limit_case {
  const char *text;
  int status;  // -1: read, 2: usage
  int limit;
};

}  // namespace

TEST(CommandLine, LimitReadsAsAStreamReadOfAnInt) {
  const limit_case cases[] = {
      {"60", -1, 60},
      {" 45 ", -1, 45},
      {"45seconds", -1, 45},
      {"+7", -1, 7},
      {"-5", -1, -5},
      {"1e3", -1, 1},
      {"0x20", -1, 0},
      {"abc", -1, 0},
      {"- 5", -1, 0},
      {"99999999999", -1, INT_MAX},
      {"-99999999999", -1, INT_MIN},
      {"", 2, 0},
      {" \t\n", 2, 0},
  };
  for (const limit_case &c : cases) {
    char program[] = "tarnwick", instance[] = "x.pb";
    std::string text = c.text;
    char *argv[] = {program, instance, &text[0], nullptr};
    std::ostringstream out, err;
    int limit = 12345;
    EXPECT_EQ(parse_command_line(3, argv, limit, out, err), c.status) << '"' << c.text << '"';
    if (c.status < 0) {
      EXPECT_EQ(limit, c.limit) << '"' << c.text << '"';
    }
    EXPECT_EQ(err.str().empty(), c.status < 0) << '"' << c.text << '"';
    EXPECT_EQ(out.str(), "");
  }
}

// --help and --version answer on standard output with status 0; anything
// else short of two arguments is a usage error on standard error.
TEST(CommandLine, HelpVersionAndUsage) {
  struct help_case {
    std::vector<std::string> args;
    int status;
    const char *out, *err;
  };
  const help_case cases[] = {
      {{"--help"}, 0, "^Usage: tarnwick INSTANCE SECONDS\n", ""},
      {{"-h"}, 0, "Exit status", ""},
      {{"--version"}, 0, "^tarnwick [0-9]+\\.[0-9]+\\.[0-9]+\n$", ""},
      {{}, 2, "", "^Usage: tarnwick INSTANCE SECONDS"},
      {{"x.pb"}, 2, "", "^Usage:"},
  };
  for (const help_case &c : cases) {
    std::vector<char *> argv{const_cast<char *>("tarnwick")};
    for (const std::string &a : c.args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::ostringstream out, err;
    int limit = 0;
    EXPECT_EQ(parse_command_line((int)argv.size() - 1, argv.data(), limit, out, err), c.status);
    EXPECT_TRUE(std::regex_search(out.str(), std::regex(c.out))) << out.str();
    EXPECT_TRUE(std::regex_search(err.str(), std::regex(c.err))) << err.str();
  }
}

// The usage names the program, not the path it was started by: a man page
// made from --help would otherwise show the build folder.
TEST(CommandLine, UsageNamesTheProgramWithoutItsPath) {
  struct name_case {
    const char *argv0;
    const char *name;
  };
  const name_case cases[] = {
      {"/some/build/tarnwick", "tarnwick"},
      {"./tarnwick-convert", "tarnwick-convert"},
      {"tarnwick", "tarnwick"},
      {"", "fallback"},
      {nullptr, "fallback"},
      {"odd/", "odd/"},
  };
  for (const name_case &c : cases) {
    char *argv[] = {const_cast<char *>(c.argv0), nullptr};
    EXPECT_STREQ(program_name(1, argv, "fallback"), c.name) << (c.argv0 ? c.argv0 : "null");
  }
  EXPECT_STREQ(program_name(0, nullptr, "fallback"), "fallback");
}

// The man pages, where help2man made them: the synopsis names the program
// alone, and the paragraphs of --help stay apart.
TEST(CommandLine, ManPagesNameTheProgramAndKeepParagraphs) {
  std::vector<std::string> programs = {"tarnwick", "tarnwick-solve", "tarnwick-convert"};
  if (std::filesystem::exists(TARNWICK_BINARY_DIR "/tarnwick-mpi"))
    programs.push_back("tarnwick-mpi");
  for (const std::string &program : programs) {
    std::string path = TARNWICK_BINARY_DIR "/man/" + program + ".1";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no man pages (help2man missing)";
    std::ifstream in(path);
    std::stringstream page;
    page << in.rdbuf();
    const std::string text = page.str();
    EXPECT_NE(text.find(".SH SYNOPSIS\n.B " + program), std::string::npos) << path;
    EXPECT_EQ(text.find(TARNWICK_BINARY_DIR), std::string::npos) << path;
    // The exit statuses are a paragraph of their own, not the end of the
    // description's.
    EXPECT_TRUE(std::regex_search(text, std::regex("\n\\.PP\n(Exit status|Usage errors)"))) << path;
  }
}

// In-process, so the result line and the failure come through std::cout
// and std::cerr in their order.
TEST(CommandLine, ReadOnlyFolderStillPrintsTheResultFirst) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  scratch_dir dir;
  write_file(dir / "one.pb", "p pb 1 1 5\n3 1 1 1 0\n");
  write_file(dir / "solution.res", "old\n");
  std::string instance = dir / "one.pb", limit = "1";
  char program[] = "tarnwick";
  char *argv[] = {program, &instance[0], &limit[0], nullptr};
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  int status;
  std::string out, err;
  {
    capture_stream o(std::cout), e(std::cerr);
    status = tarnwick_main(3, argv);
    out = o.text();
    err = e.text();
  }
  chmod(dir.path().c_str(), 0755);
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out.rfind("0\t", 0), 0u) << out;
  EXPECT_EQ(err, "c cannot write solution.res: Permission denied\n");
  EXPECT_EQ(read_file(dir / "solution.res"), "old\n");
}
