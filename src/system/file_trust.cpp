#include "system/file_trust.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

namespace dorvalis {

namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel's own lookup follows

// Not in linux/magic.h.
constexpr std::uint32_t kConfigFsMagic = 0x62656570;
constexpr std::uint32_t kFuseControlMagic = 0x65735543;
constexpr std::uint32_t kMessageQueueMagic = 0x19800202;

// A descriptor, closed with its owner.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int Get() const { return fd_; }

 private:
  int fd_;
};

// The name of a file system whose files hold what the kernel or a program makes up as they
// are read (a process's command line, a FUSE daemon's answers), not what root wrote; null
// for one that stores what is written to it. tmpfs stores: its files have owners and modes
// as a disk's do, and the walk judges who may write its folders (/run is root's, /dev/shm
// and a /tmp on tmpfs are sticky folders for anyone and fail as such).
const char* MadeUpFileSystem(const struct statfs& fs) {
  switch (static_cast<std::uint32_t>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
      return "proc";
    case SYSFS_MAGIC:
      return "sysfs";
    case FUSE_SUPER_MAGIC:
      return "FUSE";
    case kFuseControlMagic:
      return "fusectl";
    case DEBUGFS_MAGIC:
      return "debugfs";
    case TRACEFS_MAGIC:
      return "tracefs";
    case SECURITYFS_MAGIC:
      return "securityfs";
    case SELINUX_MAGIC:
      return "selinuxfs";
    case SMACK_MAGIC:
      return "smackfs";
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
      return "cgroup";
    case BPF_FS_MAGIC:
      return "bpf";
    case kConfigFsMagic:
      return "configfs";
    case PSTOREFS_MAGIC:
      return "pstore";
    case EFIVARFS_MAGIC:
      return "efivarfs";
    case BINFMTFS_MAGIC:
      return "binfmt_misc";
    case DEVPTS_SUPER_MAGIC:
      return "devpts";
    case kMessageQueueMagic:
      return "mqueue";
    case NSFS_MAGIC:
      return "nsfs";
    default:
      return nullptr;
  }
}

std::string SystemWords() {
  return std::strerror(errno);
}

// Whether this account may write the file or folder of the descriptor, whatever its mode
// says (an access list, a capability).
bool WritableByThisAccount(int fd) {
  if (::faccessat(fd, "", W_OK, AT_EACCESS | AT_EMPTY_PATH) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  return ::faccessat(AT_FDCWD, link.c_str(), W_OK, AT_EACCESS) == 0;
}

// The rule for the file and for each folder alike: on a file system that stores what is
// written, owned by root, and writable by no one else: not by group or others (in a folder
// that others may write, sticky or not, they can put a file of the name, or of the name in
// other letter case, before ours) and not by this account unless that is root. `what` names
// it in the cause.
bool OnlyRootMayWrite(int fd, const struct stat& info, const std::string& what,
                      std::string* cause) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) {
    *cause = what + " cannot be examined: " + SystemWords();
    return false;
  }
  const bool folder = S_ISDIR(info.st_mode);
  if (const char* kind = MadeUpFileSystem(fs))
    *cause = what + " is on a " + kind + " file system, which does not store files";
  else if (info.st_uid != 0)
    *cause = what + " is owned by uid " + std::to_string(info.st_uid) + ", not by root";
  else if (folder && (info.st_mode & S_IWOTH) && (info.st_mode & S_ISVTX))
    *cause = what + " is a sticky folder that anyone may write";
  else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    *cause = what + " may be written by others than root";
  else if (::geteuid() != 0 && WritableByThisAccount(fd))
    *cause = what + " may be written by this account";
  else
    return true;
  return false;
}

std::string Child(const std::string& folder, std::string_view name) {
  return (folder == "/" ? "" : folder) + "/" + std::string(name);
}

// The walk from "/" to the file, one name at a time, each opened without following a link
// from a folder already judged: no one but root can change what a judged folder holds, so
// a link swapped by someone else cannot lead the walk astray.
class PathWalk {
 public:
  // To the file of the descriptor, or with file_fd -1 to a folder, judged as the others.
  bool Judge(int file_fd, std::string path, std::string* cause);
  // Where a walk to a folder ended, from the root.
  const std::string& RealPath() const { return folders_.back().path; }

 private:
  struct Folder {
    Descriptor fd;
    std::string path;  // from the root, as the walk reached it
  };

  void PushFront(std::string_view path);  // the names of a path, before the rest
  bool Start(std::string* cause);
  bool FollowLink(const Descriptor& link, const std::string& shown, std::string* cause);
  bool JudgeFile(int file_fd, const Descriptor& node, const std::string& shown,
                 std::string* cause) const;
  std::string Via() const { return link_.empty() ? "" : " (where the link " + link_ + " leads)"; }

  std::vector<Folder> folders_;   // judged, from "/" down to where the walk stands
  std::deque<std::string> rest_;  // the names still to go
  std::string link_;              // the last link followed
  int links_ = 0;
};

void PathWalk::PushFront(std::string_view path) {
  std::deque<std::string> names;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view name = path.substr(0, slash);
    if (!name.empty() && name != ".") names.emplace_back(name);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  rest_.insert(rest_.begin(), names.begin(), names.end());
}

bool PathWalk::Start(std::string* cause) {
  folders_.clear();
  Descriptor root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat info {};
  if (root.Get() < 0 || ::fstat(root.Get(), &info) != 0) {
    *cause = "the folder / cannot be examined: " + SystemWords();
    return false;
  }
  if (!OnlyRootMayWrite(root.Get(), info, "the folder /" + Via(), cause)) return false;
  folders_.push_back({std::move(root), "/"});
  return true;
}

bool PathWalk::FollowLink(const Descriptor& link, const std::string& shown, std::string* cause) {
  char target[4096];
  ssize_t n = ::readlinkat(link.Get(), "", target, sizeof target);
  const char* why = n < 0                                          ? nullptr
                    : static_cast<std::size_t>(n) == sizeof target ? "its target is too long"
                    : ++links_ > kMaxLinks ? "too many levels of symbolic links"
                                           : "";
  if (!why || *why) {
    *cause = shown + Via() + ": " + (why ? why : SystemWords());
    return false;
  }
  const std::string_view to(target, static_cast<std::size_t>(n));
  link_ = shown;
  PushFront(to);
  if (!to.starts_with('/')) return true;
  return Start(cause);  // from the root again, judged again as where this link leads
}

bool PathWalk::JudgeFile(int file_fd, const Descriptor& node, const std::string& shown,
                         std::string* cause) const {
  struct stat at_path {
  }, opened{};
  if (::fstat(node.Get(), &at_path) != 0 || ::fstat(file_fd, &opened) != 0) {
    *cause = shown + Via() + " cannot be examined: " + SystemWords();
    return false;
  }
  if (at_path.st_dev != opened.st_dev || at_path.st_ino != opened.st_ino) {
    *cause = shown + Via() + " is no longer the file that was opened";
    return false;
  }
  if (!S_ISREG(opened.st_mode)) {
    *cause = shown + Via() + " is not a regular file";
    return false;
  }
  return OnlyRootMayWrite(file_fd, opened, shown + Via(), cause);
}

bool PathWalk::Judge(int file_fd, std::string path, std::string* cause) {
  if (!path.starts_with('/')) {
    char folder[4096];
    if (!::getcwd(folder, sizeof folder)) {
      *cause = "the current folder cannot be named: " + SystemWords();
      return false;
    }
    path = Child(folder, path);
  }
  PushFront(path);
  if (!Start(cause)) return false;
  while (!rest_.empty()) {
    const std::string name = std::move(rest_.front());
    rest_.pop_front();
    if (name == "..") {
      if (folders_.size() > 1) folders_.pop_back();
      continue;
    }
    const Folder& at = folders_.back();
    const std::string shown = Child(at.path, name);
    Descriptor node(::openat(at.fd.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (node.Get() < 0 || ::fstat(node.Get(), &info) != 0) {
      *cause = shown + Via() + " cannot be examined: " + SystemWords();
      return false;
    }
    if (S_ISLNK(info.st_mode)) {
      if (!FollowLink(node, shown, cause)) return false;
      continue;
    }
    if (rest_.empty() && file_fd >= 0) return JudgeFile(file_fd, node, shown, cause);
    if (!S_ISDIR(info.st_mode)) {
      *cause = shown + Via() + " is not a folder";
      return false;
    }
    if (!OnlyRootMayWrite(node.Get(), info, "the folder " + shown + Via(), cause)) return false;
    folders_.push_back({std::move(node), shown});
  }
  if (file_fd < 0) return true;
  *cause = path + " leads to a folder, not to the file that was opened";
  return false;
}

}  // namespace

bool OnlyRootMayChangeFile(int fd, const std::string& path, std::string* cause) {
  return PathWalk().Judge(fd, path, cause);
}

bool OnlyRootMayChangeFolder(const std::string& path, std::string* real_path, std::string* cause) {
  PathWalk walk;
  if (!walk.Judge(-1, path, cause)) return false;
  *real_path = walk.RealPath();
  return true;
}

}  // namespace dorvalis
