#pragma once
// What the restricted mode's items start stays the session's: this process is the reaper of
// every orphan among them, reaps those that end while the menu runs, and ends all that are
// left when the session ends, however they left their parents (setsid, a double fork).
#include <sys/types.h>

#include <string>
#include <vector>

namespace dorvalis {

// How long the processes left at a session's end have between the hangup and SIGKILL.
inline constexpr int kDescendantsGraceMs = 300;

// Makes this process the reaper of the orphans of everything it starts. False, with the
// cause, when the system will not.
bool AdoptOrphans(std::string* cause);

// Reaps every child that has ended, but not `keep` (a child that someone waits for; 0 for
// none), so that no ended orphan stays a zombie.
void ReapEndedChildren(pid_t keep = 0);

// The processes descended from this one that have not ended, parents before their children.
std::vector<pid_t> LiveDescendants();

// Sends every descendant the hangup (and SIGCONT, so that a stopped one sees it), gives them
// up to grace_ms to end, then kills the rest; returns once none is left, or after a few
// rounds of SIGKILL for any that keep forking.
void EndDescendants(int grace_ms = kDescendantsGraceMs);

}  // namespace dorvalis
