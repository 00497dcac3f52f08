#pragma once
// The parts of the real console that do not concern the terminal: files, directories,
// child processes, the clock and the memory figure.
#include <cstdint>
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

// The file that the menu file check reads: the one given, or when that is a directory or
// none is given (the current directory), the menu file as the program would find it
// there. *shown names it as opened; null, with the system's words in *why, on failure.
std::unique_ptr<ByteSource> OpenFileToCheck(const std::optional<std::string>& given,
                                            std::string_view menu_file_name, std::string* shown,
                                            std::string* why);

// The directory of a command line's "cd" step as a Linux path: the one file tree stands for
// every drive, so a drive part "X:\" is "/", "X:" alone is the current directory, and
// backslashes separate directories.
std::string LinuxDirectory(std::string_view directory);

// Changes the current directory of this process. False, with a message as a shell gives
// one, when that fails.
bool ChangeDirectoryOf(std::string_view directory, std::string* message);

// Makes the directory given on the command line (a Linux path) the current one, as if the
// program had been started there. False, with the system's reason, when that fails.
bool EnterStartDirectory(const std::string& path, std::string* cause);

// Whether the locale that the environment names is UTF-8: the first of LC_ALL, LC_CTYPE and
// LANG that is set and not empty says "UTF-8" or "utf8" in any case.
bool LocaleIsUtf8(const char* lc_all, const char* lc_ctype, const char* lang);

// The command interpreter: COMSPEC when set, else SHELL unless it is this program itself,
// else /bin/sh.
std::string CommandInterpreter();

// Starts the interpreter with "-c" and the command line (no arguments for an empty one)
// and waits for it: how it ended. Raises ConsoleFailure when it cannot be started.
// Restricted, Ctrl+Z does not stop this process, and a child that stops is continued.
RunEnd RunThroughInterpreter(const std::string& command_line, bool restricted);

std::string LocalDateText();  // MM-DD-YYYY
std::string LocalTimeText();  // HH:MM:SS
// Milliseconds until the clock's next second begins, 1-1000.
int MillisecondsToNextSecond();
// MemAvailable of /proc/meminfo in bytes, 0 when it cannot be read.
std::uint64_t AvailableMemoryBytes();

}  // namespace dorvalis
