#pragma once
// The restricted mode's trust in a file that it reads: whoever could choose the bytes of a
// menu file could give the keyboard any command.
#include <string>

namespace dorvalis {

// Whether only root can have chosen the bytes of the open file `fd`, opened by `path` (from
// the root or from the current folder). True when the file is a regular file on a file
// system that stores what is written to it (not proc, sysfs, FUSE and the like, whose
// contents the system or some program makes up), owned by root and writable by no one else,
// and every folder of its real place from "/" down is so too, each symbolic link on the way
// followed by hand and judged by where it leads, with every folder of that. Otherwise false,
// with the cause in *cause naming the file or folder that fails and why. The descriptor is
// what is judged: a path that no longer leads to it fails.
bool OnlyRootMayChangeFile(int fd, const std::string& path, std::string* cause);

// Whether only root can choose what the folder of the path holds, by the same rule: true,
// with the folder's real path from the root in *real_path; else false with the cause.
bool OnlyRootMayChangeFolder(const std::string& path, std::string* real_path, std::string* cause);

}  // namespace dorvalis
