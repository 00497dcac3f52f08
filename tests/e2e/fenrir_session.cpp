#include "fenrir_session.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <utility>

#include "process_waits.h"

namespace dorvalis::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The speech command: the time and the text, one line per utterance, appended. TERM is
// ignored because fenrir ends the command of an utterance that it interrupts, and what it
// had begun to say was heard.
constexpr const char* kSpeak =
    "trap '' TERM\n"
    "text=$(printf '%s' \"$2\" | tr '\\n\\t' '  ')\n"
    "printf '%s\\t%s\\n' \"$(date +%s.%N)\" \"$text\" >> \"$1\"\n";

// fenrir's own defaults (its shipped settings.conf), but for the drivers of a terminal of
// its own, no sound, no spell check (its module is only recommended), nothing outside the
// test's folder, and speech written to a file.
std::string Settings(const std::string& folder, const std::string& speak, const std::string& said,
                     const std::string& program, const std::string& key_map) {
  return "[sound]\nenabled=False\ndriver=dummyDriver\ntheme=default\nvolume=1.0\n"
         "[speech]\nenabled=True\ndriver=genericDriver\nrate=0.65\npitch=0.5\n"
         "capitalPitch=0.9\nvolume=1.0\nvoice=en-us\nautoReadIncoming=True\n"
         "genericSpeechCommand=sh \"" +
         speak + "\" \"" + said +
         "\" \"fenrirText\"\n"
         "fenrirMinVolume=0\nfenrirMaxVolume=200\nfenrirMinPitch=0\nfenrirMaxPitch=99\n"
         "fenrirMinRate=80\nfenrirMaxRate=450\n"
         "[braille]\nenabled=False\ndriver=dummyDriver\nlayout=en\nflushMode=word\n"
         "flushTimeout=3\ncursorFocusMode=page\nfixCursorOnCell=-1\ncursorFollowMode=review\n"
         "panSizeHorizontal=0\n"
         "[screen]\ndriver=ptyDriver\nencoding=auto\nscreenUpdateDelay=0.05\n"
         "suspendingScreen=\nautodetectSuspendingScreen=False\n"
         "[keyboard]\ndriver=ptyDriver\ndevice=ALL\ngrabDevices=False\nignoreShortcuts=False\n"
         "keyboardLayout=" +
         key_map +
         "\ncharEcho=False\ncharDeleteEcho=True\nwordEcho=False\n"
         "interruptOnKeyPress=False\ninterruptOnKeyPressFilter=\ndoubleTapTimeout=0.2\n"
         "[general]\ndebugLevel=0\ndebugMode=File\ndebugFile=" +
         folder +
         "/fenrir.log\n"
         "punctuationProfile=default\npunctuationLevel=some\nrespectPunctuationPause=True\n"
         "newLinePause=True\nnumberOfClipboards=10\nclipboardExportPath=" +
         folder +
         "/clipboard\n"
         "emoticons=True\nfenrirKeys=KEY_KP0,KEY_META,KEY_INSERT\nscriptKey=KEY_COMPOSE\n"
         "timeFormat=%H:%M:%P\ndateFormat=%A, %B %d, %Y\nautoSpellCheck=False\n"
         "spellCheckLanguage=en_US\nscriptPath=/usr/share/fenrirscreenreader/scripts\n"
         "commandPath=\nattributeFormatString=Background fenrirBGColor,Foreground "
         "fenrirFGColor,fenrirUnderline,fenrirBold,fenrirBlink, Font fenrirFont,Fontsize "
         "fenrirFontSize\nautoPresentIndent=False\nhasAttributes=True\nshell=" +
         program +
         "\n"
         "[focus]\ncursor=True\nhighlight=False\n"
         "[remote]\nenable=False\ndriver=dummyDriver\nport=22447\nsocketpath=" +
         folder +
         "/\nenableSettingsRemote=False\nenableCommandRemote=False\n"
         "[barrier]\nenabled=True\nleftBarriers=│└┌─\nrightBarriers=│┘┐─\n"
         "[review]\nlineBreak=True\nendOfScreen=True\nleaveReviewOnCursorChange=True\n"
         "leaveReviewOnScreenChange=True\n"
         "[promote]\nenabled=True\ninactiveTimeoutSec=120\nlist=\n"
         "[time]\nenabled=False\npresentTime=True\npresentDate=True\ndelaySec=0\n"
         "onMinutes=00,30\nannounce=True\ninterrupt=False\n";
}

// Each process's parent and command name, from /proc.
struct ProcessEntry {
  pid_t parent = 0;
  std::string name;
};
std::map<pid_t, ProcessEntry> Processes() {
  std::map<pid_t, ProcessEntry> processes;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return processes;
  while (dirent* entry = ::readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    processes[pid] = {parent, stat.substr(open + 1, close - open - 1)};
  }
  ::closedir(proc);
  return processes;
}

}  // namespace

// fenrir's path, or empty when it is not installed.
std::string FenrirPath() {
  Finished found = RunToEnd({"sh", "-c", "command -v fenrir"});
  while (!found.out.empty() && found.out.back() == '\n') found.out.pop_back();
  return found.status == 0 ? found.out : "";
}

std::optional<std::string> FenrirMissing() {
  const std::string fenrir = FenrirPath();
  if (fenrir.empty()) return "fenrir is not installed (scripts/setup-deps test)";
  // Its own interpreter, from its first line: another python3 on the PATH lacks its modules.
  std::ifstream in(fenrir);
  std::string first;
  std::getline(in, first);
  if (first.rfind("#!", 0) != 0) return "fenrir at " + fenrir + " is not a script";
  const Finished modules = RunToEnd(
      {first.substr(2), "-c", "import pyte; from fenrirscreenreader.core import fenrirManager"});
  if (modules.status != 0) return "fenrir's Python modules do not load: " + modules.out;
  return std::nullopt;
}

FenrirSession::FenrirSession(std::string program, std::string cwd, int rows, std::string key_map)
    : program_(std::move(program)),
      cwd_(std::move(cwd)),
      rows_(rows),
      key_map_(std::move(key_map)) {
  WriteFile(dir_ / "speak.sh", kSpeak);
}

void FenrirSession::Launch() {
  ++attempt_;
  const std::string number = std::to_string(attempt_);
  said_file_ = dir_ / ("said-" + number + ".txt");
  const std::string settings = dir_ / ("settings-" + number + ".conf");
  WriteFile(settings, Settings(dir_.Path(), dir_ / "speak.sh", said_file_, program_, key_map_));
  tmux_.reset();
  tmux_.emplace("exec " + ShellQuoted(FenrirPath()) + " -s " + ShellQuoted(settings), cwd_,
                std::vector<std::pair<std::string, std::string>>{}, rows_);
}

::testing::AssertionResult FenrirSession::Start(
    const std::function<bool(const std::string&)>& first_words,
    std::chrono::milliseconds patience) {
  constexpr int kStarts = 3;
  for (int start = 1; start <= kStarts; ++start) {
    Launch();
    if (WaitForHeard(0, "the first screen", first_words, patience))
      return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "fenrir said nothing of the first screen in " << kStarts
                                       << " starts; the last said: \"" << HeardSince(0) << "\"";
}

std::vector<Utterance> FenrirSession::Said() const {
  std::vector<Utterance> said;
  std::ifstream in(said_file_);
  std::string line;
  while (std::getline(in, line)) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    said.push_back({std::atof(line.substr(0, tab).c_str()), line.substr(tab + 1)});
  }
  return said;
}

std::vector<Utterance> FenrirSession::SaidSince(std::size_t mark) const {
  std::vector<Utterance> said = Said();
  said.erase(said.begin(), said.begin() + static_cast<std::ptrdiff_t>(std::min(mark, said.size())));
  return said;
}

std::string FenrirSession::HeardSince(std::size_t mark) const {
  std::string heard;
  for (const Utterance& utterance : SaidSince(mark)) {
    for (char c : utterance.text) {
      if (c == ' ' && (heard.empty() || heard.back() == ' ')) continue;
      heard += c;
    }
    if (!heard.empty() && heard.back() != ' ') heard += ' ';
  }
  while (!heard.empty() && heard.back() == ' ') heard.pop_back();
  return heard;
}

::testing::AssertionResult FenrirSession::WaitForSpeech(std::size_t mark,
                                                        std::chrono::milliseconds patience) {
  return WaitForHeard(
      mark, "something said", [](const std::string& heard) { return !heard.empty(); }, patience);
}

::testing::AssertionResult FenrirSession::WaitForHeard(
    std::size_t mark, const std::string& what, const std::function<bool(const std::string&)>& holds,
    std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  for (;;) {
    const std::string heard = HeardSince(mark);
    if (holds(heard)) return ::testing::AssertionSuccess();
    if (Clock::now() > deadline)
      return ::testing::AssertionFailure()
             << "waited in vain for " << what << "; fenrir said: \"" << heard << "\"";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

pid_t FenrirSession::Program(const std::string& name) {
  const pid_t pane = std::atoi(tmux_->Query("#{pane_pid}").c_str());
  const std::map<pid_t, ProcessEntry> processes = Processes();
  for (const auto& [pid, entry] : processes) {
    if (entry.name != name) continue;
    // Under the pane's shell, and not a copy of the program before its exec.
    auto parent = processes.find(entry.parent);
    if (parent != processes.end() && parent->second.name == name) continue;
    for (pid_t up = entry.parent; up > 1;) {
      if (up == pane) return pid;
      auto found = processes.find(up);
      if (found == processes.end()) break;
      up = found->second.parent;
    }
  }
  return 0;
}

::testing::AssertionResult FenrirSession::WaitForProgramKeyWait(const std::string& name) {
  const auto deadline = Clock::now() + kPatience;
  pid_t program = 0;
  while ((program = Program(name)) == 0) {
    if (Clock::now() > deadline)
      return ::testing::AssertionFailure() << "no " << name << " runs under fenrir";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WaitForKeyWait(program);
}

}  // namespace dorvalis::e2e
