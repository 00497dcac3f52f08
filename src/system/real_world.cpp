#include "system/real_world.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <optional>

#include "base/failure.h"
#include "console/console.h"
#include "system/child_signals.h"
#include "system/file_trust.h"
#include "text/text.h"

extern char** environ;

namespace dorvalis {

namespace {

class FileSource : public ByteSource {
 public:
  // info and path: the file's status at opening, for whether it changed, and the path it
  // was opened by, from the root.
  FileSource(int fd, const struct stat& info, std::string path)
      : fd_(fd), info_(info), path_(std::move(path)) {}
  ~FileSource() override { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::size_t Read(char* buffer, std::size_t size) override {
    for (;;) {
      ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw ConsoleFailure(std::string("read: ") + std::strerror(errno));
    }
  }
  bool OnlyRootMayChange(std::string* cause) const override;
  std::string Path() const override { return path_; }
  bool ChangedSinceOpened(int wait_ms) const override;

 private:
  bool ChangedNow() const;

  int fd_;
  struct stat info_;
  std::string path_;
};

std::string CurrentDirectory() {
  char path[4096];
  return ::getcwd(path, sizeof path) ? path : ".";
}

// A path from the root, for a path taken from the current directory: that folder by the route
// the program took to it when one is given, else by its real path.
std::string ShownPath(const std::string& path, const std::string& route = "") {
  if (path.starts_with('/')) return path;
  std::string folder = route.empty() ? CurrentDirectory() : route;
  if (path == ".") return folder;
  return (folder == "/" ? "" : folder) + "/" + (path.starts_with("./") ? path.substr(2) : path);
}

// The route to a folder that the program has entered, named so (from the root): its real path
// when only root can change the folders on the way, so that the route stays short; else as
// named, so that a menu file read there is judged with every folder of the way it was
// reached (a link in the account's folder that leads to a folder of root's).
std::string RouteTo(const std::string& named) {
  std::string real, cause;
  return OnlyRootMayChangeFolder(named, &real, &cause) ? real : named;
}

bool FileSource::OnlyRootMayChange(std::string* cause) const {
  return OnlyRootMayChangeFile(fd_, path_, cause);
}

// A drop-in folder as read.
class FolderListing : public DropInFolder {
 public:
  FolderListing(std::vector<std::string> files, std::string path)
      : DropInFolder(std::move(files)), path_(std::move(path)) {}
  bool OnlyRootMayChange(std::string* cause) const override {
    std::string real_path;
    return OnlyRootMayChangeFolder(path_, &real_path, cause);
  }

 private:
  std::string path_;  // from the root
};

bool FileSource::ChangedNow() const {
  struct stat now {};
  if (::fstat(fd_, &now) != 0) return false;
  return now.st_size != info_.st_size || now.st_mtim.tv_sec != info_.st_mtim.tv_sec ||
         now.st_mtim.tv_nsec != info_.st_mtim.tv_nsec;
}

bool FileSource::ChangedSinceOpened(int wait_ms) const {
  constexpr int kStepMs = 2;
  for (int waited = 0;; waited += kStepMs) {
    if (ChangedNow()) return true;
    if (waited >= wait_ms) return false;
    const timespec step{0, kStepMs * 1000000L};
    ::nanosleep(&step, nullptr);
  }
}

// The entry of the directory whose name matches without regard to case.
std::string FindNameIgnoringCase(const std::string& directory, std::string_view name) {
  std::string wanted = UpperCase(name);
  std::string found;
  if (DIR* dir = ::opendir(directory.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      if (UpperCase(entry->d_name) == wanted) {
        found = entry->d_name;
        break;
      }
    }
    ::closedir(dir);
  }
  return found;
}

// A file opened for reading, or why not.
struct OpenedFile {
  int fd = -1;
  std::string path;
  struct stat info {};
  bool missing = false;
  std::string why;  // the system's words
};

OpenedFile OpenRegularFile(const std::string& path) {
  OpenedFile file;
  file.path = path;
  // Only a regular file has an end: a FIFO would block the open (hence O_NONBLOCK) and a
  // device such as /dev/zero would never end.
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file.fd < 0) {
    file.missing = errno == ENOENT || errno == ENOTDIR;  // ENOTDIR: no such folder either
    file.why = std::strerror(errno);
    return file;
  }
  if (::fstat(file.fd, &file.info) != 0 || !S_ISREG(file.info.st_mode)) {
    ::close(file.fd);
    file.fd = -1;
    file.why = S_ISDIR(file.info.st_mode) ? "a directory, not a file" : "not a regular file";
  }
  return file;
}

// The file of exactly that name in the directory, else the one whose name matches it
// without regard to case: the name in capitals first, as most such files are named, and
// only then a look through the directory.
OpenedFile OpenInDirectory(const std::string& directory, std::string_view name) {
  std::string prefix = directory == "." ? "" : directory;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  OpenedFile file = OpenRegularFile(prefix + std::string(name));
  if (!file.missing) return file;
  if (std::string capitals = UpperCase(name); capitals != name) {
    OpenedFile in_capitals = OpenRegularFile(prefix + capitals);
    if (!in_capitals.missing) return in_capitals;
  }
  std::string other = FindNameIgnoringCase(directory, name);
  return other.empty() ? file : OpenRegularFile(prefix + other);
}

// The file of the name in the first folder that holds one, even when it cannot be read (the
// user meant that one); missing when none does.
OpenedFile FindInFolders(const std::vector<std::string>& folders, std::string_view name) {
  OpenedFile file;
  file.missing = true;
  for (const std::string& folder : folders) {
    file = OpenInDirectory(folder, name);
    if (!file.missing) break;
  }
  return file;
}

// Waits for the child in the terminal's process group, as system() does: Ctrl+C and
// Ctrl+\ belong to the child meanwhile. Ctrl+Z stops the child and, at the default
// disposition, this process with it, so that the shell's job control sees the job stopped
// and fg continues both. A child that stopped alone (kill -STOP from outside, a program
// suspending itself) stops this process too; once continued, the child is continued.
// Where there is no job control the kernel drops our stop, and the child goes on at once
// rather than leave the terminal with nobody to read it. Restricted, this process ignores
// Ctrl+Z and continues a stopped child and its process group at once: the terminal never
// goes back to a parent shell.
// The error number of a signal disposition that could not be set or restored, else 0; the
// child's wait status in *status.
int WaitForChild(pid_t child, bool restricted, int* status) {
  struct sigaction old_stop {};
  const int set_error = SetSignalHandler(SIGTSTP, restricted ? SIG_IGN : SIG_DFL, &old_stop);
  for (;;) {
    pid_t done = ::waitpid(child, status, WUNTRACED);
    if (done < 0 && errno == EINTR) continue;
    if (done == child && WIFSTOPPED(*status)) {
      if (!restricted && ProcessStopped(child)) ::raise(SIGTSTP);
      // Restricted, the whole job goes on, as fg would continue it: the interpreter's own
      // children were stopped by the same Ctrl+Z.
      ::kill(restricted ? 0 : child, SIGCONT);
      continue;
    }
    break;
  }
  return set_error != 0 ? set_error : RestoreSignalAction(SIGTSTP, old_stop);
}

// The file that PATH finds for a name without a slash, as posix_spawnp would run it.
std::string FoundInPath(const std::string& name, const std::optional<std::string>& path) {
  if (name.find('/') != std::string::npos) return name;
  std::string_view folders = path ? std::string_view(*path) : "/usr/local/bin:/bin:/usr/bin";
  for (;;) {
    std::size_t colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return "";
    folders.remove_prefix(colon + 1);
  }
}

// Whether the program a name runs is the very file of this process, however it is reached
// (a link, another path, a name found in PATH).
bool IsThisProgram(const std::string& name, const std::optional<std::string>& search_path) {
  std::string path = FoundInPath(name, search_path);
  struct stat self {
  }, other{};
  return !path.empty() && ::stat("/proc/self/exe", &self) == 0 &&
         ::stat(path.c_str(), &other) == 0 && self.st_dev == other.st_dev &&
         self.st_ino == other.st_ino;
}

}  // namespace

std::unique_ptr<ByteSource> OpenNamedFile(std::string_view name) {
  return OpenMenuFile({.named_file = "", .folders = {"."}, .current_folder = ""}, name);
}

std::vector<std::string> MenuFileFolders(const char* xdg_config_home, const char* home,
                                         const std::string& system_folder) {
  std::vector<std::string> folders{"."};
  // A relative XDG_CONFIG_HOME is to be ignored, as the base directory rules have it.
  if (xdg_config_home && xdg_config_home[0] == '/')
    folders.push_back(std::string(xdg_config_home) + "/dorvalis");
  else if (home && *home)
    folders.push_back(std::string(home) + (home[std::strlen(home) - 1] == '/' ? "" : "/") +
                      ".config/dorvalis");
  folders.push_back(system_folder);
  return folders;
}

std::string FolderList(const std::vector<std::string>& folders) {
  std::string list;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (i > 0) list += i + 1 == folders.size() ? " or " : ", ";
    list += folders[i] == "." ? CurrentDirectory() : folders[i];
  }
  return list;
}

std::string NoMenuFileCause(std::string_view name, const std::vector<std::string>& folders) {
  return "no file named " + std::string(name) + " in " + FolderList(folders) +
         "; copy the example " + kInstalledExample +
         (folders.size() > 1 ? " to one of them" : " there");
}

std::unique_ptr<ByteSource> OpenMenuFile(const MenuFileLookup& lookup, std::string_view name) {
  if (!lookup.named_file.empty()) {
    OpenedFile file = OpenRegularFile(lookup.named_file);
    if (file.fd >= 0) return std::make_unique<FileSource>(file.fd, file.info, ShownPath(file.path));
    throw ConsoleFailure(file.path + ": " + file.why);
  }
  OpenedFile file = FindInFolders(lookup.folders, name);
  const std::string path = ShownPath(file.path, lookup.current_folder);
  if (file.fd >= 0) return std::make_unique<FileSource>(file.fd, file.info, path);
  if (!file.missing) throw ConsoleFailure(path + ": " + file.why);
  throw ConsoleFailure(NoMenuFileCause(name, lookup.folders));
}

std::string DropInFolderOf(const std::string& menu_file) {
  const std::size_t slash = menu_file.rfind('/');
  if (slash == std::string::npos) return kDropInFolderName;
  return menu_file.substr(0, slash) + "/" + kDropInFolderName;
}

std::unique_ptr<DropInFolder> ReadDropInFolder(const std::string& folder) {
  // Most machines have none: one failed open is all it costs them.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return nullptr;
    throw ConsoleFailure(ShownPath(folder) + ": " + std::strerror(errno));
  }
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const int error = errno;
    ::close(fd);
    throw ConsoleFailure(ShownPath(folder) + ": " + std::strerror(error));
  }
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir))
    if (IsDropInName(entry->d_name)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());  // byte order: char_traits compares as unsigned
  const std::string shown = ShownPath(folder);
  for (std::string& name : names) name = shown + "/" + name;
  return std::make_unique<FolderListing>(std::move(names), shown);
}

std::unique_ptr<ByteSource> OpenDropInFile(const std::string& path) {
  OpenedFile file = OpenRegularFile(path);
  if (file.fd >= 0) return std::make_unique<FileSource>(file.fd, file.info, file.path);
  throw ConsoleFailure(path + ": " + file.why);
}

std::unique_ptr<ByteSource> OpenFileToCheck(const std::optional<std::string>& given,
                                            const std::vector<std::string>& folders,
                                            std::string_view menu_file_name, std::string* shown,
                                            std::string* why) {
  struct stat info {};
  const bool directory = given && ::stat(given->c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  OpenedFile file = !given      ? FindInFolders(folders, menu_file_name)
                    : directory ? OpenInDirectory(*given, menu_file_name)
                                : OpenRegularFile(*given);
  if (!given && file.missing) {
    *shown = menu_file_name;
    *why = NoMenuFileCause(menu_file_name, folders);
    return nullptr;
  }
  *shown = file.path;
  if (file.fd >= 0) return std::make_unique<FileSource>(file.fd, file.info, ShownPath(file.path));
  *why = file.why;
  return nullptr;
}

namespace {

std::string BaseName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

FileToCheck FileGiven(const std::optional<std::string>& given,
                      const std::vector<std::string>& folders, std::string_view menu_file_name) {
  FileToCheck file;
  file.source = OpenFileToCheck(given, folders, menu_file_name, &file.name, &file.why);
  return file;
}

// The drop-in files of the folder, the candidate (when given) in the place of the file of its
// name.
void AddDropIns(MenuFilesToCheck& whole, const std::string& folder, bool restricted,
                FileToCheck* candidate) {
  std::unique_ptr<DropInFolder> listing;
  try {
    listing = ReadDropInFolder(folder);
  } catch (const ConsoleFailure& failure) {
    const std::string text = failure.what();  // the folder, then the system's words
    whole.errors.push_back(ShownPath(folder) +
                           ": error: cannot be read: " + text.substr(text.rfind(": ") + 2));
  }
  std::string cause;
  if (listing && restricted && !listing->OnlyRootMayChange(&cause))
    whole.errors.push_back(ShownPath(folder) + ": error: " + RestrictedModeRefusal(cause) +
                           ": the program ends with \"Error in DORVALIS.DAT.\"");
  const std::string replaced = candidate ? BaseName(candidate->name) : "";
  bool placed = !candidate;
  for (const std::string& path : listing ? listing->Files() : std::vector<std::string>{}) {
    const std::string name = BaseName(path);
    if (!placed && replaced <= name) {
      whole.drop_ins.push_back(std::move(*candidate));
      placed = true;
    }
    if (candidate && name == replaced) continue;
    FileToCheck file;
    file.name = path;
    file.open = [path](std::string* why) -> std::unique_ptr<ByteSource> {
      OpenedFile opened = OpenRegularFile(path);
      if (opened.fd >= 0) return std::make_unique<FileSource>(opened.fd, opened.info, path);
      *why = opened.why;
      return nullptr;
    };
    whole.drop_ins.push_back(std::move(file));
  }
  if (!placed) whole.drop_ins.push_back(std::move(*candidate));
}

}  // namespace

void MapLargeBlocksEachTime() {
  // A threshold that is set stays: the C library no longer raises it.
  constexpr int kLargeBlock = 128 * 1024;
  ::mallopt(M_MMAP_THRESHOLD, kLargeBlock);
}

MenuFilesToCheck OpenMenuFilesToCheck(const std::optional<std::string>& given,
                                      const std::optional<std::string>& as,
                                      const std::vector<std::string>& folders,
                                      std::string_view menu_file_name, bool restricted) {
  MenuFilesToCheck whole;
  if (!as) {
    whole.menu_file = FileGiven(given, folders, menu_file_name);
    if (whole.menu_file.source)
      AddDropIns(whole, DropInFolderOf(whole.menu_file.source->Path()), restricted, nullptr);
    return whole;
  }
  // The candidate, by the name it will have: it is not in place yet, so who may write it
  // is not judged.
  FileToCheck candidate = FileGiven(given, folders, menu_file_name);
  candidate.name = *as;
  candidate.judged = false;
  const std::string folder = ParentOf(*as);
  if (BaseName(folder) != kDropInFolderName) {
    whole.menu_file = std::move(candidate);
    AddDropIns(whole, DropInFolderOf(*as), restricted, nullptr);
    return whole;
  }
  whole.menu_file = FileGiven(ParentOf(folder), folders, menu_file_name);
  if (!IsDropInName(BaseName(*as))) {
    whole.errors.push_back(*as +
                           ": error: the menu reads only the files of a drop-in folder whose "
                           "names end in \".dat\" and do not begin with \".\"");
    AddDropIns(whole, folder, restricted, nullptr);
  } else {
    AddDropIns(whole, folder, restricted, &candidate);
  }
  return whole;
}

std::string LinuxDirectory(std::string_view directory) {
  std::string path(directory);
  if (path.size() >= 2 && path[1] == ':') path.erase(0, 2);  // every drive is the one tree
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

bool ChangeDirectoryOf(std::string_view directory, std::string* route, std::string* message) {
  std::string path = LinuxDirectory(directory);
  if (path.empty()) return true;  // "cd X:" names the drive's directory and changes nothing
  const std::string named = ShownPath(path, *route);
  if (::chdir(path.c_str()) == 0) {
    *route = RouteTo(named);
    return true;
  }
  *message = "cd: " + path + ": " + std::strerror(errno);
  return false;
}

bool EnterStartPlace(const std::string& path, MenuFileLookup* lookup, std::string* cause) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
    // Made a path from the root: the items' directory steps must not move it.
    lookup->named_file = ShownPath(path);
    return true;
  }
  const std::string named = ShownPath(path);
  if (::chdir(path.c_str()) == 0) {
    lookup->current_folder = RouteTo(named);
    return true;
  }
  *cause = std::strerror(errno);
  return false;
}

std::string CommandInterpreter(const InterpreterChoice& choice) {
  if (!choice.comspec.empty()) return choice.comspec;
  // As a login shell Dorvalis is SHELL itself, and would run each command as a new menu.
  if (!choice.shell.empty() && !IsThisProgram(choice.shell, choice.path)) return choice.shell;
  return "/bin/sh";
}

namespace {

bool WasIgnored(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

// This process's environment with `name` set to `value`, or left out when that is empty, for
// a child: *entry holds the new NAME=value text, which the pointers name.
std::vector<char*> EnvironmentWith(const char* name, const std::string& value, std::string* entry) {
  const std::string prefix = std::string(name) + "=";
  std::vector<char*> variables;
  for (char** variable = environ; *variable; ++variable)
    if (!std::string_view(*variable).starts_with(prefix)) variables.push_back(*variable);
  if (!value.empty()) {
    *entry = prefix + value;
    variables.push_back(entry->data());
  }
  variables.push_back(nullptr);
  return variables;
}

}  // namespace

// Whether the process is stopped now (state T in /proc/PID/stat), not merely reported so.
bool ProcessStopped(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[512];
  ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  const char* after_name = std::strrchr(text, ')');  // the name may hold blanks and ')'
  return after_name && after_name[1] == ' ' && after_name[2] == 'T';
}

RunEnd RunThroughInterpreter(const InterpreterChoice& choice, const std::string& command_line,
                             bool restricted, const std::string& menu_file,
                             const JobWait* job_wait) {
  std::string interpreter = CommandInterpreter(choice);
  std::vector<char*> argv{interpreter.data()};
  std::string dash_c = "-c";
  std::string text = command_line;
  if (!text.empty()) {
    argv.push_back(dash_c.data());
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);

  DefaultSignalsInChild defaults;
  int error = defaults.error;
  struct sigaction old_int {
  }, old_quit{};
  const bool int_ignored = error == 0 && (error = SetSignalHandler(SIGINT, SIG_IGN, &old_int)) == 0;
  const bool quit_ignored =
      error == 0 && (error = SetSignalHandler(SIGQUIT, SIG_IGN, &old_quit)) == 0;
  pid_t child = 0;
  RunEnd end;
  timespec started{}, ended{};
  ::clock_gettime(CLOCK_REALTIME, &started);
  end.started_at = started.tv_sec;
  ::clock_gettime(CLOCK_MONOTONIC, &started);
  posix_spawn_file_actions_t actions;
  const bool have_actions = error == 0 && (error = posix_spawn_file_actions_init(&actions)) == 0;
  // A job of its own, as a job-control shell starts one: its own process group, which takes
  // the terminal's foreground itself before the program runs, so that it never reads as a
  // background job.
  if (error == 0 && job_wait) {
    short flags = 0;
    error = posix_spawnattr_getflags(&defaults.attributes, &flags);
    if (error == 0)
      error = posix_spawnattr_setflags(&defaults.attributes,
                                       static_cast<short>(flags | POSIX_SPAWN_SETPGROUP));
    if (error == 0) error = posix_spawnattr_setpgroup(&defaults.attributes, 0);
    if (error == 0) error = posix_spawn_file_actions_addtcsetpgrp_np(&actions, STDIN_FILENO);
  }
  if (error == 0) {
    std::string menu_file_entry;
    std::vector<char*> environment =
        EnvironmentWith(kMenuFileVariable, menu_file, &menu_file_entry);
    error = posix_spawnp(&child, interpreter.c_str(), &actions, &defaults.attributes, argv.data(),
                         environment.data());
  }
  if (have_actions) posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (error == 0)
    error = job_wait ? (*job_wait)(child, &status) : WaitForChild(child, restricted, &status);
  ::clock_gettime(CLOCK_MONOTONIC, &ended);
  end.milliseconds =
      (ended.tv_sec - started.tv_sec) * 1000 + (ended.tv_nsec - started.tv_nsec) / 1000000;
  if (WIFEXITED(status)) end.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  // Ignored already (the terminal's keys are the child's while it runs): nothing to undo.
  const int quit_error =
      quit_ignored && !WasIgnored(old_quit) ? RestoreSignalAction(SIGQUIT, old_quit) : 0;
  const int int_error =
      int_ignored && !WasIgnored(old_int) ? RestoreSignalAction(SIGINT, old_int) : 0;
  if (error == 0) error = quit_error != 0 ? quit_error : int_error;
  if (error != 0) throw ConsoleFailure(interpreter + ": " + std::strerror(error));
  return end;
}

namespace {

void AppendTwoDigits(int value, std::string& out) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

// One conversion and the digits by hand: the status clock asks every second.
void LocalDateAndTimeText(std::time_t second, std::string& date, std::string& time) {
  std::tm local{};
  ::localtime_r(&second, &local);
  date.clear();
  AppendTwoDigits(local.tm_mon + 1, date);
  date += '-';
  AppendTwoDigits(local.tm_mday, date);
  date += '-';
  const std::string year = std::to_string(1900L + local.tm_year);
  if (year.size() < 4) date.append(4 - year.size(), '0');
  date += year;
  time.clear();
  AppendTwoDigits(local.tm_hour, time);
  time += ':';
  AppendTwoDigits(local.tm_min, time);
  time += ':';
  AppendTwoDigits(local.tm_sec, time);
}

int MillisecondsToNextSecond() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int>(1000 - now.tv_nsec / 1000000);
}

std::uint64_t AvailableMemoryBytes() {
  int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[4096];
  ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  const char* field = std::strstr(text, "MemAvailable:");
  if (!field) return 0;
  return std::strtoull(field + std::strlen("MemAvailable:"), nullptr, 10) * 1024;
}

// Not inlined: the pages below its own frame are given back, so the caller's frame and the
// red zone under it stay well clear.
__attribute__((noinline)) void GiveBackStartUpMemory() {
  // The heap's top stays: pages there that were never touched cost nothing, and a later
  // allocation (the end's, a key's) needs no brk then.
  constexpr std::size_t kTopKept = 64 * 1024;
  ::malloc_trim(kTopKept);
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // ... but the pages of it that start-up touched (the time zone's file was read there)
  // go back: past the top chunk's header the allocator keeps nothing in them.
  const auto heap_end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  const std::uintptr_t top_body = heap_end - ::mallinfo2().keepcost + 2 * sizeof(std::size_t);
  const std::uintptr_t top_page = (top_body + page - 1) & ~(page - 1);
  if (top_page < heap_end)
    ::madvise(reinterpret_cast<void*>(top_page), heap_end - top_page, MADV_DONTNEED);
  char here = 0;
  const std::uintptr_t below = (reinterpret_cast<std::uintptr_t>(&here) & ~(page - 1)) - page;
  // Start-up's deepest calls reach about 100 KiB under here. The stack's guard gap (1 MiB
  // under its lowest page) keeps other mappings out of the range; its part that is not
  // mapped makes madvise say ENOMEM, having given back the rest.
  constexpr std::uintptr_t kReach = 512 * 1024;
  ::madvise(reinterpret_cast<void*>(below - kReach), kReach, MADV_DONTNEED);
}

}  // namespace dorvalis
