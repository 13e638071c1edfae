// Whole runs in the company of a hostile neighbour, on POSIX systems: links
// and odd entries in the folder, a run killed or failing half way, two runs
// at once, resource limits and standard streams in non-blocking mode; the
// system's failures that a run meets, and, inside the test binary, those
// that the system cannot be made to produce.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "batch/batch.h"
#include "platform/posix.h"
#include "platform/posix_exits.h"
#include "tests/system_call_faults.h"
#include "tests/test_util.h"

namespace quorjet {
namespace {

namespace fs = std::filesystem;

// Whose links and files a neighbour leaves: only root can make them here.
constexpr uid_t kNobody = 65534;
const bool kRoot = geteuid() == 0;

const std::string kRoadTable = Lines({"STUB=\"region\";", "VALUES(\"region\")=\"North\",\"South\";", "DATA=1 2;"});

// A table of many lines, whose conversion takes a while.
std::string BigTable(std::size_t lines) {
  std::string table = "DATA=\r\n";
  for (std::size_t i = 0; i < lines; ++i) table += "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\r\n";
  return table;
}

// The script that a run makes of `table` in a folder of its own.
std::string ScriptAlone(const std::string& table) {
  TempDir alone;
  alone.Write("x.qb", table);
  EXPECT_EQ(RunQuorjet(alone.path()).exit_code, 0);
  return alone.Read("x.qb.js");
}

// The names in the folder, as a set.
std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::set<std::string> Entries(const TempDir& dir) { return Entries(dir.path()); }

// Makes the link `name` -> `target` in `dir` belong to the neighbour.
void NeighboursLink(const TempDir& dir, const std::string& target, const std::string& name) {
  fs::create_symlink(target, dir.path() / name);
  ASSERT_EQ(lchown((dir.path() / name).c_str(), kNobody, kNobody), 0);
}

void MakeSocket(const fs::path& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.native().size(), sizeof address.sun_path);
  path.native().copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

TEST(PosixRunTest, AScriptNameLeadsOnlyWhereTheUserPointedIt) {
  const struct {
    const char* name;
    bool needs_root;  // the case needs a neighbour: another user's links
    std::function<void(const TempDir&)> make;
    const char* failure;  // the spot of "File access denied", or none
    std::function<void(const TempDir&)> check;
  } cases[] = {
      {"the user's own link to a file elsewhere is followed and the file replaced whole", false,
       [](const TempDir& dir) {
         fs::create_directory(dir.path() / "site");
         dir.Write("site/a.js", "old");
         fs::create_symlink("site/a.js", dir.path() / "a.qb.js");
       },
       nullptr,
       [](const TempDir& dir) {
         EXPECT_TRUE(fs::is_symlink(dir.path() / "a.qb.js"));
         EXPECT_EQ(dir.Read("site/a.js"), kSmallScript);
       }},
      {"the user's own link to a file not there yet makes it", false,
       [](const TempDir& dir) {
         fs::create_directory(dir.path() / "site");
         fs::create_symlink(fs::absolute(dir.path() / "site/new.js"), dir.path() / "a.qb.js");
       },
       nullptr, [](const TempDir& dir) { EXPECT_EQ(dir.Read("site/new.js"), kSmallScript); }},
      {"the user's own link to another table is refused", false,
       [](const TempDir& dir) { fs::create_symlink("road.QB", dir.path() / "a.qb.js"); }, "00000003",
       [](const TempDir& dir) { EXPECT_EQ(dir.Read("road.QB"), kRoadTable); }},
      {"a neighbour's link to another file is refused", true,
       [](const TempDir& dir) {
         dir.Write("secret", "root's own");
         NeighboursLink(dir, "secret", "a.qb.js");
       },
       "00000003", [](const TempDir& dir) { EXPECT_EQ(dir.Read("secret"), "root's own"); }},
      {"a neighbour's link as the table is refused", true,
       [](const TempDir& dir) {
         fs::remove(dir.path() / "a.qb");
         dir.Write("secret", "DATA=1 2;\r\n");
         NeighboursLink(dir, "secret", "a.qb");
       },
       "00000002", [](const TempDir& dir) { EXPECT_FALSE(fs::exists(dir.path() / "a.qb.js")); }},
      {"a neighbour's link on the way is refused", true,
       [](const TempDir& dir) {
         dir.Write("secret", "root's own");
         NeighboursLink(dir, "secret", "hop");
         fs::create_symlink("hop", dir.path() / "a.qb.js");
       },
       "00000003", [](const TempDir& dir) { EXPECT_EQ(dir.Read("secret"), "root's own"); }},
      {"a neighbour's link to a folder, as a folder of the user's own link, is refused", true,
       [](const TempDir& dir) {
         fs::create_directory(dir.path() / "private");
         NeighboursLink(dir, "private", "pub");
         fs::create_symlink("pub/a.js", dir.path() / "a.qb.js");
       },
       "00000003", [](const TempDir& dir) { EXPECT_TRUE(fs::is_empty(dir.path() / "private")); }},
      {"a neighbour's link to a folder on the way to the table is refused", true,
       [](const TempDir& dir) {
         fs::remove(dir.path() / "a.qb");
         fs::create_directory(dir.path() / "private");
         dir.Write("private/t.qb", "DATA=1 2;\r\n");
         NeighboursLink(dir, "private", "pub");
         fs::create_symlink("pub/t.qb", dir.path() / "a.qb");
       },
       "00000002", [](const TempDir& dir) { EXPECT_FALSE(fs::exists(dir.path() / "a.qb.js")); }},
      {"the user's own link to a folder is refused before the script is written", false,
       [](const TempDir& dir) {
         fs::create_directory(dir.path() / "sub");
         fs::create_symlink("sub/", dir.path() / "a.qb.js");
       },
       "00000003", [](const TempDir& dir) { EXPECT_TRUE(fs::is_empty(dir.path() / "sub")); }},
      {"the user's own link through folders of the user's own links is followed", false,
       [](const TempDir& dir) {
         fs::create_directories(dir.path() / "site/www");
         fs::create_symlink("site", dir.path() / "s");
         fs::create_symlink("s/www", dir.path() / "w");
         fs::create_symlink("w/../www/a.js", dir.path() / "a.qb.js");
       },
       nullptr, [](const TempDir& dir) { EXPECT_EQ(dir.Read("site/www/a.js"), kSmallScript); }},
  };
  for (const auto& c : cases) {
    if (c.needs_root && !kRoot) continue;
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("a.qb", kSmallTable);
    dir.Write("road.QB", kRoadTable);
    c.make(dir);
    RunResult run = RunQuorjet(dir.path());
    if (c.failure != nullptr) {
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_TRUE(run.console.ends_with("IN: a.qb\r\n" + Failure(c.failure, "File access denied"))) << run.console;
    } else {
      EXPECT_EQ(run.exit_code, 0) << run.console;
    }
    EXPECT_EQ(dir.Read("road.QB"), kRoadTable);
    c.check(dir);
  }
}

TEST(PosixRunTest, NamesOfAnythingButRegularFilesEndAtOnce) {
  const struct {
    const char* name;
    std::function<void(const TempDir&)> make;
    const char* spot;
  } cases[] = {
      {"a FIFO as the table", [](const TempDir& dir) { ASSERT_EQ(mkfifo((dir.path() / "x.qb").c_str(), 0644), 0); },
       "00000002"},
      {"a socket as the table", [](const TempDir& dir) { MakeSocket(dir.path() / "x.qb"); }, "00000002"},
      {"a device as the table", [](const TempDir& dir) { fs::create_symlink("/dev/zero", dir.path() / "x.qb"); },
       "00000002"},
      {"a FIFO as the script",
       [](const TempDir& dir) {
         dir.Write("x.qb", kSmallTable);
         ASSERT_EQ(mkfifo((dir.path() / "x.qb.js").c_str(), 0644), 0);
       },
       "00000003"},
      {"a socket as the script",
       [](const TempDir& dir) {
         dir.Write("x.qb", kSmallTable);
         MakeSocket(dir.path() / "x.qb.js");
       },
       "00000003"},
      {"a device as the script",
       [](const TempDir& dir) {
         dir.Write("x.qb", kSmallTable);
         fs::create_symlink("/dev/full", dir.path() / "x.qb.js");
       },
       "00000003"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir);
    RunResult run = RunQuorjet(dir.path());
    ExpectFailure(dir, run, "x.qb", Failure(c.spot, "File access denied"));
    EXPECT_EQ(Entries(dir).size(), 2u - (std::string(c.spot) == "00000002"));
  }
}

TEST(PosixRunTest, AReplacedScriptKeepsItsPermissionsAndOwner) {
  TempDir dir;
  dir.Write("a.qb", kSmallTable);
  dir.Write("a.qb.js", "old");
  fs::permissions(dir.path() / "a.qb.js", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  if (kRoot) {
    ASSERT_EQ(chown((dir.path() / "a.qb.js").c_str(), kNobody, kNobody), 0);
  }
  RunResult run = RunQuorjet(dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(dir.Read("a.qb.js"), kSmallScript);
  struct stat info;
  ASSERT_EQ(stat((dir.path() / "a.qb.js").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  if (kRoot) {
    EXPECT_EQ(info.st_uid, kNobody);
  }
}

// A run as user nobody, in no group but nobody's own, of a copy of the
// program that nobody may start wherever the build lies.
RunOptions AsNobody() {
  static const ProgramForAnyUser program;
  RunOptions options;
  options.program = program.path();
  options.prepare = [] {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
  };
  return options;
}

// An access ACL in the system's format: version 2, then entries of tag,
// permissions and id, little-endian, in the order of their tags.
std::string Acl(std::initializer_list<std::array<unsigned, 3>> entries) {
  std::string acl = {2, 0, 0, 0};
  for (const auto& [tag, perm, id] : entries) {
    for (unsigned value : {tag, perm}) acl += {static_cast<char>(value), static_cast<char>(value >> 8)};
    for (int shift = 0; shift < 32; shift += 8) acl += static_cast<char>(id >> shift);
  }
  return acl;
}

// The value of the extended attribute `name` of `path`; empty where there
// is none.
std::string Attribute(const fs::path& path, const char* name) {
  char value[256];
  ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
  return size > 0 ? std::string(value, static_cast<std::size_t>(size)) : std::string();
}

TEST(PosixRunTest, AReplacedScriptKeepsWhatItCarried) {
  if (!kRoot) GTEST_SKIP() << "owners, groups and a user to run as need root";
  constexpr gid_t kMail = 8, kAdm = 4;
  constexpr unsigned kOwner = 0x01, kUser = 0x02, kGroup = 0x04, kMask = 0x10, kOther = 0x20, kNone = ~0u;
  // Nobody may write the script; a daemon may read it.
  const std::string acl = Acl({{kOwner, 6, kNone}, {kUser, 4, 1}, {kGroup, 6, kNone}, {kMask, 6, kNone}, {kOther, 0, kNone}});
  const struct {
    const char* name;
    bool as_nobody;
    gid_t group;
    mode_t mode;
    std::string acl;  // the access ACL afterwards
  } cases[] = {
      {"root keeps the owner, the group, the mode, the ACL and the user's attributes", false, kAdm, 0660, acl},
      {"nobody, in no group of the script's, gives the folder's group no more than everyone may", true, kMail, 0660,
       Acl({{kOwner, 6, kNone}, {kUser, 4, 1}, {kGroup, 0, kNone}, {kMask, 6, kNone}, {kOther, 0, kNone}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // A folder that gives new files its own group, mail.
    ASSERT_EQ(chown(dir.path().c_str(), 0, kMail), 0);
    fs::permissions(dir.path(), fs::perms::all | fs::perms::set_gid);
    dir.Write("a.qb", kSmallTable);
    const fs::path script = dir.path() / "a.qb.js";
    dir.Write("a.qb.js", "old");
    ASSERT_EQ(chown(script.c_str(), kNobody, kAdm), 0);
    ASSERT_EQ(setxattr(script.c_str(), "user.origin", "survey", 6, 0), 0);
    ASSERT_EQ(setxattr(script.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
    RunResult run = RunQuorjet(dir.path(), c.as_nobody ? AsNobody() : RunOptions{});
    EXPECT_EQ(run.exit_code, 0) << run.console;
    EXPECT_EQ(dir.Read("a.qb.js"), kSmallScript);
    struct stat info;
    ASSERT_EQ(stat(script.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kNobody);
    EXPECT_EQ(info.st_gid, c.group);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    EXPECT_EQ(Attribute(script, "user.origin"), "survey");
    EXPECT_EQ(Attribute(script, "system.posix_acl_access"), c.acl);
  }
}

TEST(PosixRunTest, AScriptThatCouldNotKeepItsGroupGivesItNoRights) {
  // Without an ACL: the group's bits become everyone's.
  if (!kRoot) GTEST_SKIP() << "owners, groups and a user to run as need root";
  constexpr gid_t kMail = 8, kAdm = 4;
  TempDir dir;
  ASSERT_EQ(chown(dir.path().c_str(), 0, kMail), 0);
  fs::permissions(dir.path(), fs::perms::all | fs::perms::set_gid);
  dir.Write("a.qb", kSmallTable);
  const fs::path script = dir.path() / "a.qb.js";
  dir.Write("a.qb.js", "old");
  ASSERT_EQ(chown(script.c_str(), kNobody, kAdm), 0);
  fs::permissions(script, static_cast<fs::perms>(0664));
  RunResult run = RunQuorjet(dir.path(), AsNobody());
  EXPECT_EQ(run.exit_code, 0) << run.console;
  struct stat info;
  ASSERT_EQ(stat(script.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kNobody);
  EXPECT_EQ(info.st_gid, kMail);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST(PosixRunTest, AScriptTheUserMayNotWriteIsRefused) {
  // The folder lets anyone replace names in it; the script does not let
  // this user write it.
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  dir.Write("a.qb", kSmallTable);
  dir.Write("a.qb.js", "old");
  fs::permissions(dir.path() / "a.qb.js", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  RunOptions as_other_user;
  // Root may write anything: the run goes on as another user, who may not
  // reach the build. The folder is reached all the same: the run enters it
  // before it changes user.
  ProgramForAnyUser program;
  if (kRoot) {
    as_other_user.program = program.path();
    as_other_user.prepare = [] {
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
    };
  }
  RunResult run = RunQuorjet(dir.path(), as_other_user);
  ExpectFailure(dir, run, "a.qb", Failure("00000003", "File access denied"));
  EXPECT_EQ(dir.Read("a.qb.js"), "old");
  EXPECT_EQ(Entries(dir), (std::set<std::string>{"a.qb", "a.qb.js"}));
}

// Sets the system's append-only or immutable flag of a file for as long as
// the object lives; false where the file system or the user may not.
class FileFlag {
 public:
  FileFlag(const fs::path& path, int flag) : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK)) {
    int flags = 0;
    set_ = fd_ >= 0 && ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= flag, ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0);
    flag_ = flag;
  }
  ~FileFlag() {
    int flags = 0;
    if (set_ && ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~flag_;
      ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
    if (fd_ >= 0) close(fd_);
  }
  bool set() const { return set_; }

 private:
  int fd_;
  int flag_ = 0;
  bool set_ = false;
};

TEST(PosixRunTest, AScriptThatCannotBeReplacedIsRefusedBeforeAnyByte) {
  if (!kRoot) GTEST_SKIP() << "another user's script and the system's file flags need root";
  const struct {
    const char* name;
    bool old_script;
    std::function<void(const TempDir&)> make;
    const char* flagged;  // the file given `flag`, or none
    int flag;
  } cases[] = {
      {"another user's script that anyone may write, in a shared folder whose names only their owners may remove",
       true,
       [](const TempDir& dir) {
         fs::permissions(dir.path(), fs::perms::all | fs::perms::sticky_bit);
         ASSERT_EQ(chown((dir.path() / "a.qb.js").c_str(), kNobody, kNobody), 0);
         fs::permissions(dir.path() / "a.qb.js", fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                                      ~fs::perms::others_exec);
       },
       nullptr, 0},
      {"an append-only script", true, [](const TempDir&) {}, "a.qb.js", FS_APPEND_FL},
      {"an immutable script", true, [](const TempDir&) {}, "a.qb.js", FS_IMMUTABLE_FL},
      {"no script in an append-only folder, where a new file could not be renamed", false, [](const TempDir&) {},
       ".", FS_APPEND_FL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("a.qb", kSmallTable);
    if (c.old_script) dir.Write("a.qb.js", "old");
    c.make(dir);
    std::optional<FileFlag> flag;
    if (c.flagged != nullptr) {
      flag.emplace(dir.path() / c.flagged, c.flag);
      if (!flag->set()) {
        ADD_FAILURE() << "the file system takes no flags here";
        continue;
      }
    }
    const std::set<std::string> before = Entries(dir);
    RunResult run = RunQuorjet(dir.path());
    ExpectFailure(dir, run, "a.qb", Failure("00000003", "File access denied"));
    EXPECT_EQ(Entries(dir), before);
    if (c.old_script) {
      EXPECT_EQ(dir.Read("a.qb.js"), "old");
    }
  }
}

TEST(PosixRunTest, AScriptThatCanBeWrittenButNotReplacedIsRewrittenInPlace) {
  if (!kRoot) GTEST_SKIP() << "a folder of another user's and the system's file flags need root";
  const struct {
    const char* name;
    std::function<void(const TempDir&)> make;
    std::function<RunOptions()> options;
    const char* flagged;  // the folder given the append-only flag, or none
  } cases[] = {
      {"the user's own link into a web root of root's, to the user's own script",
       [](const TempDir& dir) {
         fs::create_directory(dir.path() / "www");
         dir.Write("www/a.js", "old");
         ASSERT_EQ(chown((dir.path() / "www/a.js").c_str(), kNobody, kNobody), 0);
         fs::create_symlink(dir.path() / "www/a.js", dir.path() / "a.qb.js");
         ASSERT_EQ(lchown((dir.path() / "a.qb.js").c_str(), kNobody, kNobody), 0);
       },
       AsNobody, nullptr},
      {"a script in an append-only folder",
       [](const TempDir& dir) {
         fs::create_directory(dir.path() / "www");
         dir.Write("www/a.js", "old");
         fs::create_symlink("www/a.js", dir.path() / "a.qb.js");
       },
       [] { return RunOptions{}; }, "www"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("a.qb", kSmallTable);
    c.make(dir);
    std::optional<FileFlag> flag;
    if (c.flagged != nullptr) {
      flag.emplace(dir.path() / c.flagged, FS_APPEND_FL);
      ASSERT_TRUE(flag->set()) << "the file system takes no flags here";
    }
    struct stat before, after;
    ASSERT_EQ(stat((dir.path() / "www/a.js").c_str(), &before), 0);
    RunResult run = RunQuorjet(dir.path(), c.options());
    EXPECT_EQ(run.exit_code, 0) << run.console;
    EXPECT_EQ(dir.Read("www/a.js"), kSmallScript);
    ASSERT_EQ(stat((dir.path() / "www/a.js").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(Entries(dir.path() / "www"), (std::set<std::string>{"a.js"}));
  }
}

RunOptions Limited(int resource, rlim_t limit) {
  RunOptions options;
  options.prepare = [resource, limit] {
    rlimit value{limit, limit};
    if (setrlimit(resource, &value) != 0) _exit(126);
  };
  return options;
}

TEST(PosixRunTest, AFailedRunLeavesTheOldScriptAsItWas) {
  // A file-size limit ends the run as a full disk would, half way through
  // the script; the old script stays, and the new one's file goes.
  TempDir dir;
  dir.Write("x.qb", BigTable(4000));
  dir.Write("x.qb.js", "the old script");
  RunResult run = RunQuorjet(dir.path(), Limited(RLIMIT_FSIZE, 64 * 1024));
  ExpectFailure(dir, run, "x.qb", Failure("00000005", "Disk full"));
  EXPECT_EQ(dir.Read("x.qb.js"), "the old script");
  EXPECT_EQ(Entries(dir), (std::set<std::string>{"x.qb", "x.qb.js"}));
}

// The new script that the process `pid` holds open in `dir`, as a path
// under /proc that opens it: a file of its own name there, or one without
// a name, which the system shows as "#inode (deleted)"; empty where there
// is none.
fs::path OpenNewScript(pid_t pid, const TempDir& dir) {
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fds, error)) {
    fs::path target = fs::read_symlink(entry.path(), error);
    if (error || target.parent_path() != dir.path()) continue;
    const std::string name = target.filename().string();
    if (name.starts_with(".quorjet-") || (name.starts_with("#") && name.ends_with(" (deleted)"))) return entry.path();
  }
  return {};
}

// Waits until the run `pid` has begun writing a new script in `dir`;
// returns it as OpenNewScript does.
fs::path AwaitNewScript(pid_t pid, const TempDir& dir) {
  fs::path script;
  for (int i = 0; i < 20000 && (script = OpenNewScript(pid, dir)).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  EXPECT_FALSE(script.empty()) << "the run made no new file";
  return script;
}

TEST(PosixRunTest, AKilledRunLeavesTheOldScriptAsItWas) {
  TempDir dir;
  dir.Write("x.qb", BigTable(400000));
  dir.Write("x.qb.js", "the old script");
  StartedRun run(dir.path(), {});
  AwaitNewScript(run.pid(), dir);
  kill(run.pid(), SIGKILL);
  EXPECT_EQ(run.Finish().exit_code, 128 + SIGKILL) << "the run ended before it was killed";
  EXPECT_EQ(dir.Read("x.qb.js"), "the old script");
}

TEST(PosixRunTest, AKilledRunLeavesNoNewScriptBehind) {
  // Where no script stood, the new one has no name until it is whole: not
  // even a run killed outright leaves a file of its own.
  TempDir dir;
  dir.Write("x.qb", BigTable(400000));
  StartedRun run(dir.path(), {});
  AwaitNewScript(run.pid(), dir);
  kill(run.pid(), SIGKILL);
  EXPECT_EQ(run.Finish().exit_code, 128 + SIGKILL) << "the run ended before it was killed";
  EXPECT_EQ(Entries(dir), (std::set<std::string>{"x.qb"}));
}

TEST(PosixRunTest, TheNewScriptIsPrivateUntilWhole) {
  // The run is stopped while it writes, so that the new file is surely
  // seen half written: a replacement under a name of its own that only
  // this user may read, a new script under no name at all, with nothing
  // new in the folder, not even a temporary name.
  const struct {
    const char* name;
    bool old_script;
    mode_t umask;
    mode_t final_mode;
  } cases[] = {
      {"a script that everybody may read, replaced", true, 022, 0644},
      {"a new script, with the mode of any new file", false, 027, 0640},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("x.qb", BigTable(400000));
    std::set<std::string> before = {"x.qb"};
    if (c.old_script) {
      dir.Write("x.qb.js", "the old script");
      fs::permissions(dir.path() / "x.qb.js", static_cast<fs::perms>(0644));
      before.insert("x.qb.js");
    }
    RunOptions options;
    mode_t mask = c.umask;
    options.prepare = [mask] { umask(mask); };
    StartedRun run(dir.path(), options);
    fs::path script = AwaitNewScript(run.pid(), dir);
    ASSERT_EQ(kill(run.pid(), SIGSTOP), 0);
    struct stat info;
    ASSERT_EQ(stat(script.c_str(), &info), 0) << "the run ended before it was stopped";
    std::set<std::string> seen = Entries(dir);
    if (c.old_script) {
      EXPECT_EQ(info.st_mode & 07777, 0600u);
      EXPECT_EQ(info.st_nlink, 1u);
      EXPECT_EQ(seen.size(), before.size() + 1);
    } else {
      EXPECT_EQ(info.st_nlink, 0u);
      EXPECT_EQ(seen, before);
    }
    ASSERT_EQ(kill(run.pid(), SIGCONT), 0);
    EXPECT_EQ(run.Finish().exit_code, 0);
    ASSERT_EQ(stat((dir.path() / "x.qb.js").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.final_mode);
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"x.qb", "x.qb.js"}));
  }
}

TEST(PosixRunTest, ASignalRemovesTheNewFileAndEndsTheRunAsItsOwn) {
  const struct {
    int signal;
    bool ignored;  // the run was started with the signal ignored, as nohup does
  } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGHUP, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal) + std::string(c.ignored ? ", ignored" : ""));
    TempDir dir;
    dir.Write("x.qb", BigTable(400000));
    dir.Write("x.qb.js", "the old script");
    RunOptions options;
    int signal_number = c.signal;
    if (c.ignored) options.prepare = [signal_number] { signal(signal_number, SIG_IGN); };
    StartedRun run(dir.path(), options);
    AwaitNewScript(run.pid(), dir);
    ASSERT_EQ(kill(run.pid(), c.signal), 0);
    RunResult result = run.Finish();
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"x.qb", "x.qb.js"}));
    if (c.ignored) {
      EXPECT_EQ(result.exit_code, 0);
      EXPECT_TRUE(dir.Read("x.qb.js").ends_with("];\r\n"));
    } else {
      EXPECT_EQ(result.exit_code, 128 + c.signal) << "the run ended before the signal";
      EXPECT_EQ(dir.Read("x.qb.js"), "the old script");
    }
  }
}

TEST(PosixRunTest, ASignalWhileANewFileIsMadeWaitsForItsRegistration) {
  // The signals arrive between the new file's creation and its
  // registration, in a process of its own: it ends by the last of them
  // once the file is registered, which is then removed.
  const std::vector<std::vector<int>> cases = {{SIGINT}, {SIGTERM}, {SIGHUP}, {SIGINT, SIGINT}, {SIGINT, SIGTERM}};
  for (const std::vector<int>& signals : cases) {
    SCOPED_TRACE(strsignal(signals.back()) + std::string(signals.size() > 1 ? ", after another" : ""));
    TempDir dir;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      posix::InstallExitHandlers();
      int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      {
        posix::HeldSignals held;
        if (openat(folder, ".quorjet-1.tmp", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600) < 0) _exit(2);
        for (int signal : signals) raise(signal);
        posix::RegisterTemporary(folder, ".quorjet-1.tmp");
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signals.back()) << "status " << status;
    EXPECT_EQ(Entries(dir), std::set<std::string>{});
  }
}

TEST(PosixRunTest, ASignalThatCannotRemoveTheNewFileSaysSo) {
  // The folder is made append-only while the run writes: the new file,
  // which has a name where it replaces a script, can no longer be removed.
  if (!kRoot) GTEST_SKIP() << "the system's file flags need root";
  TempDir dir;
  dir.Write("x.qb", BigTable(400000));
  dir.Write("x.qb.js", "the old script");
  StartedRun run(dir.path(), {});
  AwaitNewScript(run.pid(), dir);
  ASSERT_EQ(kill(run.pid(), SIGSTOP), 0);
  std::optional<FileFlag> flag;
  flag.emplace(dir.path(), FS_APPEND_FL);
  ASSERT_TRUE(flag->set()) << "the file system takes no flags here";
  ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
  ASSERT_EQ(kill(run.pid(), SIGCONT), 0);
  RunResult result = run.Finish();
  EXPECT_EQ(result.exit_code, 128 + SIGTERM);
  EXPECT_EQ(result.console, "IN: x.qb\r\n" + Failure("0000000A", "File access denied"));
  EXPECT_EQ(dir.Read("x.qb.js"), "the old script");
  EXPECT_EQ(Entries(dir).size(), 3u);
}

// True once the process `pid` has `file` mapped.
bool Maps(pid_t pid, const fs::path& file) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  const std::string name = file.string();
  for (std::string line; std::getline(maps, line);) {
    // A line ends in the mapped file's path, after a blank.
    if (line.ends_with(name) && line.size() > name.size() && line[line.size() - name.size() - 1] == ' ') return true;
  }
  return false;
}

TEST(PosixRunTest, ATableCutShortWhileMappedEndsTheRunWithItsMessage) {
  // A first line longer than the reader's buffer has the table read
  // through a mapping; once it is mapped the run is stopped and the table
  // cut to that line, so that the next page read past it is gone.
  TempDir dir;
  const std::string first = "NOTE=\"" + std::string(200000, 'n') + "\";\r\n";
  dir.Write("x.qb", first + BigTable(400000));
  dir.Write("x.qb.js", "the old script");
  StartedRun run(dir.path(), {});
  const fs::path table = dir.path() / "x.qb";
  for (int i = 0; i < 20000 && !Maps(run.pid(), table); ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  ASSERT_EQ(kill(run.pid(), SIGSTOP), 0);
  ASSERT_TRUE(Maps(run.pid(), table)) << "the table was never mapped";
  ASSERT_EQ(truncate(table.c_str(), static_cast<off_t>(first.size())), 0);
  ASSERT_EQ(kill(run.pid(), SIGCONT), 0);
  RunResult result = run.Finish();
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.console, "IN: x.qb\r\n" + Failure("00000004", "Read beyond end of file"));
  EXPECT_EQ(dir.Read("x.qb.js"), "the old script");
  EXPECT_EQ(Entries(dir), (std::set<std::string>{"x.qb", "x.qb.js"}));
}

TEST(PosixRunTest, TwoRunsAtOnceEachPutAWholeScriptInPlace) {
  // The first run converts a big table; meanwhile the table is swapped for
  // a small one and a second run converts that. Whichever ends last, the
  // script is one of the two, whole.
  const std::string big = BigTable(400000);
  const std::string big_script = ScriptAlone(big);

  TempDir dir;
  dir.Write("x.qb", big);
  StartedRun first(dir.path(), {});
  AwaitNewScript(first.pid(), dir);
  dir.Write("small.tmp", kSmallTable);
  fs::rename(dir.path() / "small.tmp", dir.path() / "x.qb");
  RunResult second = RunQuorjet(dir.path());
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(first.Finish().exit_code, 0);
  std::string script = dir.Read("x.qb.js");
  EXPECT_TRUE(script == big_script || script == kSmallScript) << script.size() << " bytes";
  EXPECT_EQ(Entries(dir), (std::set<std::string>{"x.qb", "x.qb.js"}));
}

TEST(PosixRunTest, WhatAppearsUnderANewScriptsNameMeanwhileIsReplacedWhole) {
  // No script stood when the run began one; while the run is stopped,
  // something appears under the script's name. The script replaces it
  // whole, as the last run to finish would; a link is replaced itself, the
  // file it leads to keeps its bytes; a folder there is refused.
  const std::string big = BigTable(400000);
  const std::string big_script = ScriptAlone(big);
  TempDir elsewhere;
  elsewhere.Write("kept", "kept bytes");
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool replaced;
  } cases[] = {
      {"a file", [](const fs::path& script) { std::ofstream(script) << "made meanwhile"; }, true},
      {"a link to a file elsewhere",
       [&elsewhere](const fs::path& script) { fs::create_symlink(elsewhere.path() / "kept", script); }, true},
      {"a folder", [](const fs::path& script) { fs::create_directory(script); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("x.qb", big);
    StartedRun run(dir.path(), {});
    AwaitNewScript(run.pid(), dir);
    ASSERT_EQ(kill(run.pid(), SIGSTOP), 0);
    c.make(dir.path() / "x.qb.js");
    ASSERT_EQ(kill(run.pid(), SIGCONT), 0);
    RunResult result = run.Finish();
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"x.qb", "x.qb.js"}));
    EXPECT_EQ(elsewhere.Read("kept"), "kept bytes");
    if (c.replaced) {
      EXPECT_EQ(result.exit_code, 0) << result.console;
      EXPECT_FALSE(fs::is_symlink(dir.path() / "x.qb.js"));
      EXPECT_EQ(dir.Read("x.qb.js"), big_script);
    } else {
      EXPECT_EQ(result.console, "IN: x.qb\r\n" + Failure("00000006", "File access denied"));
      EXPECT_TRUE(fs::is_directory(dir.path() / "x.qb.js"));
    }
  }
}

TEST(PosixRunTest, ResourceLimitsEndTheRunWithTheirMessage) {
  {
    // A file-size limit, as a full disk: no signal ends the run.
    TempDir dir;
    dir.Write("x.qb", BigTable(4000));
    ExpectFailure(dir, RunQuorjet(dir.path(), Limited(RLIMIT_FSIZE, 4096)), "x.qb", Failure("00000005", "Disk full"));
  }
#if !QUORJET_SANITIZED && !defined(QUORJET_EMULATOR)
  {
    // The sanitizers' own memory takes more than this limit: only a build
    // without them runs out of memory as users' builds do. Under qemu-user
    // the limit, set by the tests' own emulated process, never reaches the
    // host. A variable's name is held whole, however long.
    TempDir dir;
    dir.Write("x.qb", "STUB=\"" + std::string(200 << 20, 'n') + "\";\r\nDATA=1;\r\n");
    ExpectFailure(dir, RunQuorjet(dir.path(), Limited(RLIMIT_AS, 128 << 20)), "x.qb",
                  "Exception EOutOfMemory in module " + ProgramName() + " at 00000009.\nOut of memory.\r\n");
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"x.qb"}));
  }
#endif
}

TEST(PosixRunTest, ASystemErrorIsReportedByItsNumber) {
  // Reading the process's own memory from its start fails with EIO.
  TempDir dir;
  fs::create_symlink("/proc/self/mem", dir.path() / "x.qb");
  ExpectFailure(dir, RunQuorjet(dir.path()), "x.qb", Failure("00000004", "I/O error 5"));
}

TEST(PosixRunTest, StandardStreamsInNonBlockingModeAreWaitedOn) {
  auto nonblocking = [](int fd) {
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) _exit(126);
  };
  {
    // Enter comes late, on an input that is open and empty until then.
    TempDir dir;
    RunOptions options{.input = "\n", .keep_input_open = true};
    options.prepare = [nonblocking] { nonblocking(STDIN_FILENO); };
    options.delay = std::chrono::milliseconds(300);
    RunResult run = RunQuorjet(dir.path(), options);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.console, "Nfiles: 0 Press Enter\r\n");
  }
  {
    // The console's reader starts late, and its pipe is small: the run
    // waits for it rather than fail.
    TempDir dir;
    for (int i = 0; i < 500; ++i) dir.Write(std::to_string(i) + ".qb", kSmallTable);
    RunOptions options;
    options.prepare = [nonblocking] {
      nonblocking(STDOUT_FILENO);
      fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 4096);
    };
    options.delay = std::chrono::milliseconds(300);
    RunResult run = RunQuorjet(dir.path(), options);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(NamesOnConsole(run.console).size(), 500u);
    EXPECT_TRUE(run.console.ends_with("Nfiles: 500 Press Enter\r\n"));
  }
}

// Two big tables; `act` runs while the run converts the first of them (in
// the order the folder gives them), with the run's process id. The first
// script must come out whole; the result is the run's.
RunResult WhileTheFirstConverts(const TempDir& dir, const std::function<void(pid_t)>& act,
                                const RunOptions& options = {}) {
  for (const char* name : {"a.qb", "b.qb"}) dir.Write(name, BigTable(400000));
  StartedRun run(dir.path(), options);
  AwaitNewScript(run.pid(), dir);
  act(run.pid());
  RunResult result = run.Finish();
  std::vector<std::string> names = NamesOnConsole(result.console);
  EXPECT_EQ(names.size(), 2u) << result.console;
  if (!names.empty()) {
    EXPECT_TRUE(dir.Read(names[0] + ".js").ends_with("];\r\n")) << names[0];
  }
  return result;
}

// The run failed at the second table with `message`, the first converted.
void ExpectSecondFailed(const RunResult& run, const std::string& message) {
  EXPECT_EQ(run.exit_code, 1);
  std::vector<std::string> names = NamesOnConsole(run.console);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(run.console, "IN: " + names[0] + "\r\nIN: " + names[1] + "\r\n" + message);
}

TEST(PosixRunTest, ATableThatIsGoneIsNotFound) {
  {
    // A link that leads nowhere.
    TempDir dir;
    fs::create_symlink("nowhere", dir.path() / "x.qb");
    ExpectFailure(dir, RunQuorjet(dir.path()), "x.qb", Failure("00000002", "File not found"));
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"x.qb"}));
  }
  {
    // Both tables deleted after the search found them: the one open
    // converts, the other is not found.
    TempDir dir;
    RunResult run = WhileTheFirstConverts(dir, [&dir](pid_t) {
      fs::remove(dir.path() / "a.qb");
      fs::remove(dir.path() / "b.qb");
    });
    ExpectSecondFailed(run, Failure("00000002", "File not found"));
    EXPECT_EQ(Entries(dir).size(), 1u);
  }
}

TEST(PosixRunTest, ARunOverOldScriptsHoldsFewDescriptors) {
  // A replaced script's descriptor is closed beside the run, a few at a
  // time and at most eight not yet closed, however far the closing lags:
  // under a limit of 16 descriptors, 200 old scripts are replaced.
  TempDir dir;
  for (int i = 0; i < 200; ++i) {
    char table[16], script[16];
    std::snprintf(table, sizeof table, "t%03d.qb", i);
    std::snprintf(script, sizeof script, "t%03d.qb.js", i);
    dir.Write(table, kSmallTable);
    dir.Write(script, "the old script");
  }
  RunOptions options;
  options.prepare = [] {
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    rlimit limit{16, 16};
    setrlimit(RLIMIT_NOFILE, &limit);
  };
  RunResult run = RunQuorjet(dir.path(), options);
  EXPECT_EQ(run.exit_code, 0) << run.console;
  EXPECT_EQ(dir.Read("t199.qb.js"), kSmallScript);
  EXPECT_EQ(Entries(dir).size(), 400u);
}

TEST(PosixRunTest, ADescriptorLimitIsTooManyOpenFiles) {
  // The limit drops while the first table converts: the second one's table
  // (descriptor 4, after the standard streams and the folder search) or its
  // script's folder (5) is one too many.
  const struct {
    rlim_t limit;
    const char* spot;
  } cases[] = {{4, "00000002"}, {5, "00000003"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    TempDir dir;
    RunOptions options;
    // The leak check at the end of a sanitized run needs descriptors of its
    // own.
    options.prepare = [] { setenv("ASAN_OPTIONS", "detect_leaks=0", 1); };
    RunResult run = WhileTheFirstConverts(
        dir,
        [&c](pid_t pid) {
          rlimit limit{c.limit, c.limit};
          ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &limit, nullptr), 0);
        },
        options);
    ExpectSecondFailed(run, Failure(c.spot, "Too many open files"));
    EXPECT_EQ(Entries(dir).size(), 3u);
  }
}

TEST(PosixRunTest, AConsoleThatCannotBeReadEndsTheRun) {
  // Standard input is a folder: reading it fails with EISDIR.
  TempDir dir;
  RunOptions options;
  options.prepare = [] {
    int folder = open("/", O_RDONLY | O_DIRECTORY);
    if (folder < 0 || dup2(folder, STDIN_FILENO) < 0) _exit(126);
  };
  RunResult run = RunQuorjet(dir.path(), options);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.console, "Nfiles: 0 Press Enter\r\n" + Failure("00000008", "File access denied"));
}

#if !QUORJET_SANITIZED && !defined(QUORJET_EMULATOR)
TEST(PosixRunTest, WithoutProcTheProgramIsNamedAsItWasStarted) {
  // In a mount namespace of its own, /proc is an empty folder. A sanitized
  // program cannot even start without /proc, nor an emulated one: only a
  // native build without sanitizers runs this, as users' builds are.
  if (!kRoot) GTEST_SKIP() << "a mount namespace of its own needs root";
  TempDir dir;
  const fs::path copy = dir.path() / "renamed";
  fs::copy_file(fs::read_symlink("/proc/self/exe").parent_path() / QUORJET_EXE_NAME, copy);
  fs::create_directory(dir.path() / "x.qb");
  RunOptions options;
  // The copy replaces the started process once /proc is gone.
  options.prepare = [&copy] {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
      _exit(126);
    }
    execl(copy.c_str(), copy.c_str(), nullptr);
    _exit(127);
  };
  RunResult run = RunQuorjet(dir.path(), options);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.console, "IN: x.qb\r\nException EInOutError in module renamed at 00000002.\nFile access denied.\r\n");
}
#endif

// The backend itself, in this process, in a folder of the test's own.
class PosixBackendTest : public testing::Test {
 protected:
  PosixBackendTest() : before_(fs::current_path()) { fs::current_path(dir_.path()); }
  ~PosixBackendTest() override {
    ClearSystemCallFaults();
    fs::current_path(before_);
  }

  // A whole run of the program's own code on the real backend, with its
  // console; `ReadConsoleLine` is not to be reached.
  RunResult Run() {
    testing::internal::CaptureStdout();
    int exit_code = RunBatch(SystemPlatform());
    return {exit_code, testing::internal::GetCapturedStdout()};
  }

  TempDir dir_;

 private:
  fs::path before_;
};

TEST_F(PosixBackendTest, AFailingCloseLeavesTheOldScript) {
  // Some file systems report a failed write only at the close.
  const struct {
    int error;
    const char* text;
  } cases[] = {{EIO, "I/O error 5"}, {ENOSPC, "Disk full"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    dir_.Write("x.qb", kSmallTable);
    dir_.Write("x.qb.js", "the old script");
    FailCloseOf(".quorjet-", c.error);
    RunResult run = Run();
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.console, "IN: x.qb\r\nException EInOutError in module " + SystemPlatform().ProgramName() +
                               " at 00000006.\n" + c.text + ".\r\n");
    EXPECT_EQ(dir_.Read("x.qb.js"), "the old script");
    EXPECT_EQ(Entries(dir_), (std::set<std::string>{"x.qb", "x.qb.js"}));
  }
}

TEST_F(PosixBackendTest, ANewFileThatCannotBeRemovedIsReported) {
  // The run fails where the new file is closed, and its removal fails as in
  // a folder made append-only meanwhile; a removal that fails for the run's
  // new file is what the message names, since the file stays.
  const struct {
    int error;
    const char* text;
  } cases[] = {{EPERM, "File access denied"}, {EIO, "I/O error 5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    fs::current_path(dir.path());
    dir.Write("x.qb", kSmallTable);
    dir.Write("x.qb.js", "the old script");
    FailCloseOf(".quorjet-", EIO);
    FailUnlinkOf(".quorjet-", c.error);
    RunResult run = Run();
    ClearSystemCallFaults();
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.console, "IN: x.qb\r\nException EInOutError in module " + SystemPlatform().ProgramName() +
                               " at 0000000A.\n" + c.text + ".\r\n");
    EXPECT_EQ(dir.Read("x.qb.js"), "the old script");
    EXPECT_EQ(Entries(dir).size(), 3u);
    fs::current_path(dir_.path());
  }
}

TEST_F(PosixBackendTest, ANewScriptHasANameOfItsOwnOnlyWhereNoNamelessFileCanBeMade) {
  // A failing close of a named new file shows which way a new script was
  // made: it fails the run only where the script had a name of its own.
  // Either way the script comes out whole, with the mode of any new file.
  const mode_t mask = umask(0);
  umask(mask);
  const struct {
    const char* name;
    std::function<void()> refuse;
    bool nameless;
  } cases[] = {
      {"nameless", [] {}, true},
      {"nameless, linked in through /proc", [] { FailLinksByDescriptor(ENOENT); }, true},
      {"a file system without nameless files", [] { FailNamelessFiles(EOPNOTSUPP); }, false},
      {"a system that takes O_TMPFILE for a folder's open", [] { FailNamelessFiles(EISDIR); }, false},
      {"a system that refuses O_TMPFILE's flags", [] { FailNamelessFiles(EINVAL); }, false},
      {"no /proc to link a nameless file in by", [] { FailStatfsOf("/proc/self/fd", ENOENT); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::current_path(dir.path());
    dir.Write("x.qb", kSmallTable);
    c.refuse();
    FailCloseOf(".quorjet-", EIO);
    RunResult run = Run();
    if (c.nameless) {
      EXPECT_EQ(run.exit_code, 0) << run.console;
      fs::remove(dir.path() / "x.qb.js");
    } else {
      EXPECT_EQ(run.console, "IN: x.qb\r\nException EInOutError in module " + SystemPlatform().ProgramName() +
                                 " at 00000006.\nI/O error 5.\r\n");
    }
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"x.qb"}));
    ClearSystemCallFaults();
    c.refuse();
    run = Run();
    ClearSystemCallFaults();
    EXPECT_EQ(run.exit_code, 0) << run.console;
    EXPECT_EQ(dir.Read("x.qb.js"), kSmallScript);
    struct stat info;
    ASSERT_EQ(stat("x.qb.js", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"x.qb", "x.qb.js"}));
    fs::current_path(dir_.path());
  }
}

TEST_F(PosixBackendTest, AScriptsModeAndOwnerAreSetOnlyWhereTheyChange) {
  // With every change of a mode or an owner failing, a run succeeds only
  // where it made none.
  const mode_t mask = umask(022);
  const struct {
    const char* name;
    std::optional<mode_t> old_mode;  // the old script's, where there is one
    bool nameless;
    bool changes;
  } cases[] = {
      {"a new script, made with its mode", std::nullopt, true, false},
      {"a new script under a name of its own, private first", std::nullopt, false, true},
      {"a private script of the user's, replaced", 0600, true, false},
      {"a script everybody may read, replaced", 0644, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::current_path(dir.path());
    dir.Write("x.qb", kSmallTable);
    if (c.old_mode) {
      dir.Write("x.qb.js", "the old script");
      fs::permissions("x.qb.js", static_cast<fs::perms>(*c.old_mode));
    }
    if (!c.nameless) FailNamelessFiles(EOPNOTSUPP);
    FailModeAndOwnerChanges(EIO);
    RunResult run = Run();
    ClearSystemCallFaults();
    if (c.changes) {
      EXPECT_EQ(run.console, "IN: x.qb\r\nException EInOutError in module " + SystemPlatform().ProgramName() +
                                 " at 00000006.\nI/O error 5.\r\n");
      if (c.old_mode) {
        EXPECT_EQ(dir.Read("x.qb.js"), "the old script");
      }
    } else {
      EXPECT_EQ(run.exit_code, 0) << run.console;
      EXPECT_EQ(dir.Read("x.qb.js"), kSmallScript);
      struct stat info;
      ASSERT_EQ(stat("x.qb.js", &info), 0);
      EXPECT_EQ(info.st_mode & 07777, c.old_mode.value_or(0644));
    }
    // Nothing of the run's own stays: only the table, and the script or
    // the old one where either is there.
    EXPECT_EQ(Entries(dir).size(), c.changes && !c.old_mode ? 1u : 2u);
    fs::current_path(dir_.path());
  }
  umask(mask);
}

TEST_F(PosixBackendTest, ANamelessScriptWhoseCloseFailsIsTakenBack) {
  // The close comes after the link, the nameless file's only other hold:
  // where it reports that the bytes may not have been kept, the script's
  // name goes again, or the run says that it stays.
  const struct {
    int unlink_error;
    const char* spot;
    const char* text;
    std::set<std::string> left;
  } cases[] = {
      {0, "00000006", "I/O error 5", {"x.qb"}},
      {EPERM, "0000000A", "File access denied", {"x.qb", "x.qb.js"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    fs::current_path(dir.path());
    dir.Write("x.qb", kSmallTable);
    // The system names a nameless file "#inode (deleted)", linked or not.
    FailCloseOf(" (deleted)", EIO);
    if (c.unlink_error != 0) FailUnlinkOf("x.qb.js", c.unlink_error);
    RunResult run = Run();
    ClearSystemCallFaults();
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.console, "IN: x.qb\r\nException EInOutError in module " + SystemPlatform().ProgramName() + " at " +
                               c.spot + ".\n" + c.text + ".\r\n");
    EXPECT_EQ(Entries(dir), c.left);
    fs::current_path(dir_.path());
  }
}

TEST_F(PosixBackendTest, WithoutProcTheProgramIsNamedAsItWasStarted) {
  const std::string name = SystemPlatform().ProgramName();
  EXPECT_EQ(name, "quorjet_tests");
  FailReadlinkOf("/proc/self/exe", ENOENT);
  EXPECT_EQ(SystemPlatform().ProgramName(), name);
}

TEST(PosixFaultTest, EverySystemErrorHasItsKind) {
  const struct {
    int error;
    Fault fault;
  } cases[] = {
      {ENOENT, Fault::kFileNotFound},       {ENOTDIR, Fault::kFileNotFound},      {ENAMETOOLONG, Fault::kInvalidFilename},
      {ELOOP, Fault::kInvalidFilename},     {EMFILE, Fault::kTooManyOpenFiles},   {ENFILE, Fault::kTooManyOpenFiles},
      {EACCES, Fault::kFileAccessDenied},   {EPERM, Fault::kFileAccessDenied},    {EROFS, Fault::kFileAccessDenied},
      {EISDIR, Fault::kFileAccessDenied},   {ENOSPC, Fault::kDiskFull},           {EDQUOT, Fault::kDiskFull},
      {EFBIG, Fault::kDiskFull},            {EIO, Fault::kSystemError},           {EINTR, Fault::kSystemError},
      {EAGAIN, Fault::kSystemError},        {ENXIO, Fault::kSystemError},
  };
  for (const auto& c : cases) EXPECT_EQ(posix::FaultOf(c.error), c.fault) << c.error;
}

}  // namespace
}  // namespace quorjet
