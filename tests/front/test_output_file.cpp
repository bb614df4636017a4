// Every writer of an output (the library's whole-file writer, tarnwick's
// solution.res, tarnwick-solve --solution, tarnwick-convert's OUT) against
// every kind of thing that may already be at the path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "io_support.h"
#include "output_file.h"

namespace {

const std::string binary_dir = TARNWICK_BINARY_DIR;
const char *const example =
    "p pb 4 4 10\n10 2 1 3 2 1 1 -2 0\n10 1 1 -1 1 -3 0\n3 1 1 2 0\n2 2 2 -4 0\n";
const char *const small_opb = "* #variable= 2 #constraint= 1\nmin: +1 x1 +1 x2 ;\n+1 x1 >= 1 ;\n";

struct written {
  int status;
  std::string messages;  // what it printed on standard output and error
};

// Runs a shell command in `dir`, standard output and error into files
// there; gives the exit status and both outputs.
written shell(const std::string &dir, const std::string &command) {
  std::string line = "cd '" + dir + "' && " + command + " >run.out 2>run.err";
  int wstatus = std::system(line.c_str());
  return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1,
          read_file(dir + "/run.out") + read_file(dir + "/run.err")};
}

// One writer: writes to `name` in `dir` (the run's own folder) and says how
// its output begins.
struct writer {
  const char *what;
  std::function<written(const std::string &dir, const std::string &name)> write;
  const char *begins;
  // Checks its path before the work, refusing what cannot be written with
  // the usage status 2 (a write that fails only at the end still gives 1).
  bool checks_first = false;
};

const writer writers[] = {
    {"replace_file",
     [](const std::string &dir, const std::string &name) {
       std::string error;
       bool ok = replace_file(dir + "/" + name, "4 1 0 0 1 \n", error);
       return written{ok ? 0 : 1, error};
     },
     "4 1 0 0 1 \n"},
    {"tarnwick",
     [](const std::string &dir, const std::string &) {
       return shell(dir, "'" + binary_dir + "/tarnwick' instance.pb 0");
     },
     "4 "},
    {"tarnwick-solve",
     [](const std::string &dir, const std::string &name) {
       return shell(
           dir, "'" + binary_dir + "/tarnwick-solve' -t 0 --solution '" + name + "' instance.pb");
     },
     "4 ", true},
    {"tarnwick-convert",
     [](const std::string &dir, const std::string &name) {
       return shell(dir, "'" + binary_dir + "/tarnwick-convert' instance.opb '" + name + "'");
     },
     "c "},
};

// Holds both ends of a FIFO open while a writer runs, so that the writer's
// open never waits and the FIFO has a reader; what the writer wrote is read
// once it is done (it fits the pipe's buffer). Holding the inode open keeps
// this from waiting for ever when a faulty writer replaced the FIFO.
class fifo_reader {
 public:
  explicit fifo_reader(const std::string &path)
      : read_(open(path.c_str(), O_RDONLY | O_NONBLOCK)), keep_(open(path.c_str(), O_WRONLY)) {}
  std::string finish() {
    std::string text;
    if (keep_ >= 0) close(keep_);
    keep_ = -1;
    char buffer[4096];
    ssize_t n;
    while (read_ >= 0 && (n = read(read_, buffer, sizeof buffer)) > 0)
      text.append(buffer, (size_t)n);
    return text;
  }
  ~fifo_reader() {
    if (keep_ >= 0) close(keep_);
    if (read_ >= 0) close(read_);
  }

 private:
  int read_, keep_;
};

enum class kind {
  regular,
  missing,
  link_to_regular,
  fifo,
  link_to_fifo,
  device,
  full_device,
  dangling_link,
  folder
};

struct target_case {
  const char *what;
  kind k;
  int status;         // of every writer
  bool known_before;  // the failure shows before anything is written
};

const target_case targets[] = {
    {"regular file", kind::regular, 0, false},
    {"missing file", kind::missing, 0, false},
    {"symlink to a file elsewhere", kind::link_to_regular, 0, false},
    {"FIFO with a reader", kind::fifo, 0, false},
    {"symlink to a FIFO with a reader", kind::link_to_fifo, 0, false},
    {"null device", kind::device, 0, false},
    {"full device (every write fails)", kind::full_device, 1, false},
    {"dangling symlink", kind::dangling_link, 1, true},
    {"folder", kind::folder, 1, true},
};

bool is_kind(const std::string &path, mode_t type) {
  struct stat s;
  return lstat(path.c_str(), &s) == 0 && (s.st_mode & S_IFMT) == type;
}

TEST(OutputFile, EveryWriterOnEveryKindOfTarget) {
  for (const target_case &t : targets) {
    for (const writer &w : writers) {
      SCOPED_TRACE(std::string(t.what) + ", " + w.what);
      scratch_dir run, elsewhere;
      write_file(run / "instance.pb", example);
      write_file(run / "instance.opb", small_opb);
      // tarnwick writes solution.res in its folder; the others are told the name.
      const std::string name = "solution.res", path = run / name;
      const std::string other = elsewhere / "kept.res";
      std::unique_ptr<fifo_reader> reader;
      switch (t.k) {
        case kind::regular:
          write_file(path, "old content\n");
          chmod(path.c_str(), 0640);
          break;
        case kind::missing:
          break;
        case kind::link_to_regular:
          write_file(other, "old content\n");
          ASSERT_EQ(symlink(other.c_str(), path.c_str()), 0);
          break;
        case kind::fifo:
          ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
          reader = std::make_unique<fifo_reader>(path);
          break;
        case kind::link_to_fifo:
          ASSERT_EQ(mkfifo(other.c_str(), 0600), 0);
          ASSERT_EQ(symlink(other.c_str(), path.c_str()), 0);
          reader = std::make_unique<fifo_reader>(other);
          break;
        case kind::device:
        case kind::full_device:
          if (mknod(path.c_str(), S_IFCHR | 0666,
                    t.k == kind::device ? makedev(1, 3) : makedev(1, 7)) != 0) {
            std::printf("skipped: mknod is not permitted here (%s)\n", std::strerror(errno));
            continue;
          }
          break;
        case kind::dangling_link:
          ASSERT_EQ(symlink(other.c_str(), path.c_str()), 0);
          break;
        case kind::folder:
          ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
          break;
      }
      written r = w.write(run.path(), name);
      std::string through_fifo = reader ? reader->finish() : "";
      int expected = t.known_before && w.checks_first ? 2 : t.status;
      EXPECT_EQ(r.status, expected) << r.messages;
      if (t.status != 0) {
        EXPECT_NE(r.messages.find("cannot write"), std::string::npos) << r.messages;
      }
      auto begins = [&](const std::string &text) {
        return text.rfind(w.begins, 0) == 0 && text.size() > 2;
      };
      switch (t.k) {
        case kind::regular: {
          EXPECT_TRUE(is_kind(path, S_IFREG));
          EXPECT_TRUE(begins(read_file(path))) << read_file(path);
          struct stat s;
          ASSERT_EQ(stat(path.c_str(), &s), 0);
          EXPECT_EQ(s.st_mode & 07777, 0640u) << "the permission bits stay";
          break;
        }
        case kind::missing:
          EXPECT_TRUE(is_kind(path, S_IFREG));
          EXPECT_TRUE(begins(read_file(path)));
          break;
        case kind::link_to_regular:
          EXPECT_TRUE(is_kind(path, S_IFLNK)) << "the link stays";
          EXPECT_TRUE(begins(read_file(other))) << "its target has the new content";
          EXPECT_EQ(dir_entries(elsewhere.path()), std::vector<std::string>{"kept.res"});
          break;
        case kind::fifo:
        case kind::link_to_fifo:
          EXPECT_TRUE(is_kind(path, t.k == kind::fifo ? S_IFIFO : S_IFLNK));
          EXPECT_TRUE(is_kind(other, S_IFIFO) || t.k == kind::fifo);
          EXPECT_TRUE(begins(through_fifo)) << through_fifo;
          break;
        case kind::device:
        case kind::full_device:
          EXPECT_TRUE(is_kind(path, S_IFCHR)) << "the device stays a device";
          break;
        case kind::dangling_link:
          EXPECT_TRUE(is_kind(path, S_IFLNK));
          EXPECT_FALSE(is_kind(other, S_IFREG)) << "nothing is made at the link's target";
          break;
        case kind::folder:
          EXPECT_TRUE(is_kind(path, S_IFDIR));
          break;
      }
      // No temporary file is left beside the target.
      for (const std::string &entry : dir_entries(run.path()))
        EXPECT_EQ(entry.find("solution.res."), std::string::npos) << entry;
    }
  }
}

// An output that is the input would replace it, however the two paths
// reach the file; as cp does, both writers that take an input refuse,
// with the usage status, and the input stays as it was.
TEST(OutputFile, AnOutputThatIsTheInputIsRefused) {
  struct same_case {
    const char *what;
    std::string command;  // run in a folder holding victim.opb, link.opb and hard.opb
  };
  const std::string solve = "'" + binary_dir + "/tarnwick-solve' -t 0 ";
  const std::string convert = "'" + binary_dir + "/tarnwick-convert' ";
  const same_case cases[] = {
      {"solve, the same name", solve + "--solution victim.opb victim.opb"},
      {"solve, a symbolic link to the instance", solve + "--solution link.opb victim.opb"},
      {"solve, a hard link, the instance by a symbolic link",
       solve + "--solution hard.opb link.opb"},
      {"solve, the default solution.res", solve + "solution.res"},
      {"solve, the instance on standard input", solve + "--solution victim.opb - <victim.opb"},
      {"convert, the same name", convert + "victim.opb victim.opb"},
      {"convert, a symbolic link", convert + "link.opb victim.opb"},
      {"convert, a hard link", convert + "victim.opb hard.opb"},
      {"convert, standard input", convert + "- victim.opb <victim.opb"},
  };
  for (const same_case &c : cases) {
    SCOPED_TRACE(c.what);
    scratch_dir run;
    write_file(run / "victim.opb", small_opb);
    ASSERT_EQ(symlink("victim.opb", (run / "link.opb").c_str()), 0);
    ASSERT_EQ(link((run / "victim.opb").c_str(), (run / "hard.opb").c_str()), 0);
    ASSERT_EQ(link((run / "victim.opb").c_str(), (run / "solution.res").c_str()), 0);
    written r = shell(run.path(), c.command);
    EXPECT_EQ(r.status, 2) << r.messages;
    EXPECT_NE(r.messages.find(" is the same file as the "), std::string::npos) << r.messages;
    EXPECT_EQ(read_file(run / "victim.opb"), small_opb);
  }
}

}  // namespace
