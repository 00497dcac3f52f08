#pragma once
// The parts of the real console that do not concern the terminal: files, directories,
// child processes, the clock and the memory figure.
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/run_record.h"
#include "text/text_file.h"

namespace dorvalis {

// Opens the file of exactly that name in the current directory, or else the one whose name
// matches it without regard to case. Raises ConsoleFailure, naming the directory, when
// there is none or it cannot be read.
std::unique_ptr<ByteSource> OpenNamedFile(std::string_view name);

// Where the program looks for its menu file: the file named when it was started, or else
// each folder in turn, by the same name rules as OpenNamedFile ("." is the current folder
// at the moment of the look, so a reload looks where the items' directory steps went).
struct MenuFileLookup {
  std::string named_file;            // from the root; empty when none was named
  std::vector<std::string> folders;  // when none was named
  // The current folder by the route the program took to it (the start place and the items'
  // directory steps, see ChangeDirectoryOf); empty: the folder it started in. A file found
  // in "." is named, and judged, by it.
  std::string current_folder;
};

// The folder of menu files for every user of the machine.
#ifndef DORVALIS_SYSTEM_MENU_FOLDER
#define DORVALIS_SYSTEM_MENU_FOLDER "/etc/dorvalis"
#endif
inline constexpr const char* kSystemMenuFolder = DORVALIS_SYSTEM_MENU_FOLDER;

// The example menu as installed, named when no menu file is found.
#ifndef DORVALIS_INSTALLED_EXAMPLE
#define DORVALIS_INSTALLED_EXAMPLE "/usr/local/share/doc/dorvalis/examples/DORVALIS.DAT"
#endif
inline constexpr const char* kInstalledExample = DORVALIS_INSTALLED_EXAMPLE;

// The folders looked in when no file is named: the current one, then the user's
// configuration folder ($XDG_CONFIG_HOME/dorvalis, or ~/.config/dorvalis when that is unset,
// empty or not a path from the root; none without a HOME either), then system_folder.
std::vector<std::string> MenuFileFolders(const char* xdg_config_home, const char* home,
                                         const std::string& system_folder);

// The folders as the cause and the help name them, the current one by its path:
// "/srv/menus, /home/ann/.config/dorvalis or /etc/dorvalis".
std::string FolderList(const std::vector<std::string>& folders);

// The cause when none of the folders holds a menu file: the folders looked in, and the
// example to copy to one of them.
std::string NoMenuFileCause(std::string_view name, const std::vector<std::string>& folders);

// Opens the menu file of the lookup: the named file, or the first file of the name that one
// of the folders holds. Raises ConsoleFailure naming the file or the folders looked in
// (NoMenuFileCause) when there is none, and the file when the one found cannot be read.
std::unique_ptr<ByteSource> OpenMenuFile(const MenuFileLookup& lookup, std::string_view name);

// The drop-in folder of a menu file opened by that path: dorvalis.d beside it.
std::string DropInFolderOf(const std::string& menu_file);

// The drop-in folder by its path, its files named from the root; null when there is none.
// Raises ConsoleFailure, naming the folder, when it cannot be read.
std::unique_ptr<DropInFolder> ReadDropInFolder(const std::string& folder);

// A drop-in file by its path. Raises ConsoleFailure naming it when it cannot be opened.
std::unique_ptr<ByteSource> OpenDropInFile(const std::string& path);

// The file that the menu file check reads: the one given; when that is a directory, the
// menu file as the program would find it there; when none is given, the first menu file
// of the folders, as the program looks for it. *shown names it as opened; null, with the
// system's words (or the folders looked in) in *why, on failure.
std::unique_ptr<ByteSource> OpenFileToCheck(const std::optional<std::string>& given,
                                            const std::vector<std::string>& folders,
                                            std::string_view menu_file_name, std::string* shown,
                                            std::string* why);

// For the menu file check: a block of 128 KiB or more (a file's reader) mapped for its use
// and given back after it, every time. The C library otherwise keeps such blocks in the heap
// once one has been given back, where a whole's files leave them resident side by side with
// what the check keeps.
void MapLargeBlocksEachTime();

// The files that the menu file check reads: the menu file as OpenFileToCheck finds it, then
// the drop-in files beside it. With `as`, the file given stands in for the file at that
// path: the menu file, or in a folder named dorvalis.d one of its drop-in files, whose menu
// file is then the one of the folder above. Restricted, a drop-in folder that the restricted
// mode refuses is an error of the whole.
MenuFilesToCheck OpenMenuFilesToCheck(const std::optional<std::string>& given,
                                      const std::optional<std::string>& as,
                                      const std::vector<std::string>& folders,
                                      std::string_view menu_file_name, bool restricted);

// The directory of a command line's "cd" step as a Linux path: the one file tree stands for
// every drive, so a drive part "X:\" is "/", "X:" alone is the current directory, and
// backslashes separate directories.
std::string LinuxDirectory(std::string_view directory);

// Changes the current directory of this process, and *route (the current folder by the way
// the program took to it, empty for the one it started in) with it: the folder's real path
// when only root can change every folder on the way, else the way as named. False, with a
// message as a shell gives one, when that fails.
bool ChangeDirectoryOf(std::string_view directory, std::string* route, std::string* message);

// The place given on the command line: a directory becomes the current one, as if the
// program had been started there; anything else is the menu file to read, named in the
// lookup. False, with the system's reason, when it is neither.
bool EnterStartPlace(const std::string& path, MenuFileLookup* lookup, std::string* cause);

// What chooses the command interpreter, as the environment gave it (empty: unset).
struct InterpreterChoice {
  std::string comspec;              // COMSPEC
  std::string shell;                // SHELL
  std::optional<std::string> path;  // PATH, by which SHELL is known as this program or not
};

// The command interpreter: COMSPEC when set, else SHELL unless it is this program itself,
// else /bin/sh.
std::string CommandInterpreter(const InterpreterChoice& choice);

// How a job-control waiter waits for the interpreter, which it started in a process group
// of its own with the terminal's foreground: fills the child's wait status (of its end, or
// 0 when it gave up on it), and gives the error number of what failed, else 0.
using JobWait = std::function<int(pid_t child, int* status)>;

// Starts the interpreter with "-c" and the command line (no arguments for an empty one)
// and waits for it: how it ended. Raises ConsoleFailure when it cannot be started.
// With job_wait, the child starts in a process group of its own that has the terminal's
// foreground, and job_wait waits for it. Without, it stays in this process's group and is
// waited for here, as system() does; restricted, Ctrl+Z does not stop this process then,
// and a child that stops is continued.
// The child's environment is this process's with DORVALIS_MENU_FILE naming menu_file (left
// out when that is empty).
RunEnd RunThroughInterpreter(const InterpreterChoice& choice, const std::string& command_line,
                             bool restricted, const std::string& menu_file,
                             const JobWait* job_wait = nullptr);

// The variable that tells an item's program the menu file in force.
inline constexpr const char* kMenuFileVariable = "DORVALIS_MENU_FILE";

// Whether the process is stopped now, not merely reported so.
bool ProcessStopped(pid_t pid);

// The local date (MM-DD-YYYY) and time (HH:MM:SS) of the wall clock's second.
void LocalDateAndTimeText(std::time_t second, std::string& date, std::string& time);
// Milliseconds until the clock's next second begins, 1-1000.
int MillisecondsToNextSecond();
// MemAvailable of /proc/meminfo in bytes, 0 when it cannot be read.
std::uint64_t AvailableMemoryBytes();

// Once start-up is over: the heap's free pages and the stack below the caller go back to
// the system. What start-up used once (the terminal description's reading, the menu file's
// block, the deepest calls) would otherwise stay with each session for as long as it runs.
void GiveBackStartUpMemory();

}  // namespace dorvalis
