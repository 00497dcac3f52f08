#include "support/scripted_console.h"

#include <cstring>

#include "text/text.h"

namespace dorvalis {

std::size_t StringSource::Read(char* buffer, std::size_t size) {
  // Text of 10 bytes read 4 at a time gives 4, 4, 2, then 0 for the end.
  std::size_t n = std::min(size, text_.size() - position_);
  std::memcpy(buffer, text_.data() + position_, n);
  position_ += n;
  return n;
}

void ScriptedConsole::Type(const std::vector<KeyString>& keys) {
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

void ScriptedConsole::TypeText(std::string_view text) {
  for (char c : text) keys_.push_back(CharacterKey(c));
}

KeyString ScriptedConsole::NextKey() {
  if (keys_.empty()) throw ScriptExhausted{};
  // Copied before the key is taken, so entry i shows what key i was answering.
  screens_at_key.push_back(Screen());
  KeyString key = keys_.front();
  keys_.pop_front();
  idle_milliseconds = key.empty() ? idle_milliseconds + 1000 : 0;
  return key;
}

KeyString ScriptedConsole::PollKey() {
  ++polls;
  return NextKey();
}

KeyString ScriptedConsole::ReadKey() {
  KeyString key;
  while (key.empty()) key = NextKey();
  return key;
}

std::string ScriptedConsole::TimeText() {
  // Before the first poll this is times[0]; with two times, every later poll gives times[1]. The
  // list must not be empty.
  std::size_t at = std::min<std::size_t>(polls, times.size() - 1);
  return times[at];
}

RunEnd ScriptedConsole::RunCommand(const std::string& command_line) {
  // Thrown before recording, so a failed start leaves runs and the idle time unchanged.
  if (interpreter_missing) throw ConsoleFailure("command interpreter not found");
  runs.push_back({Run::kCommand, command_line});
  idle_milliseconds = 0;
  return run_end;
}

namespace {

class RecordingLog : public RunLog {
 public:
  explicit RecordingLog(ScriptedConsole& console) : console_(console) {}
  void WriteSessionStart() override {}  // main records it, which these tests do not run
  void WriteRun(const RunRecord& record) override { console_.run_records.push_back(record); }
  void WriteFileRefused(const std::string& path, const std::string& why) override {
    console_.file_refusals.emplace_back(path, why);
  }
  void WriteSessionEnd(const std::string& why) override { console_.session_ends.push_back(why); }

 private:
  // A reference, so the console must outlive its log.
  ScriptedConsole& console_;
};

}  // namespace

void ScriptedConsole::KeepRecords() {
  KeepRunRecords(std::make_unique<RecordingLog>(*this));
}

void ScriptedConsole::ChangeDirectory(const std::string& directory) {
  runs.push_back({Run::kChangeDirectory, "cd " + directory});
}

void ScriptedConsole::SelectDrive(const std::string& drive_part) {
  runs.push_back({Run::kSelectDrive, drive_part});
}

std::vector<std::string> ScriptedConsole::RunTexts() const {
  std::vector<std::string> texts;
  for (const Run& run : runs) texts.push_back(run.text);
  return texts;
}

std::unique_ptr<ByteSource> ScriptedConsole::OpenFileSource(std::string_view name) {
  auto found = files.find(std::string(name));
  if (found == files.end()) {
    for (auto it = files.begin(); it != files.end(); ++it)
      if (UpperCase(it->first) == UpperCase(name)) found = it;
  }
  if (found == files.end()) throw ConsoleFailure("file not found");
  return std::make_unique<StringSource>(found->second, files_writable_by, "/menus/" + found->first);
}

namespace {

class ScriptedFolder : public DropInFolder {
 public:
  ScriptedFolder(std::vector<std::string> files, std::string writable_by)
      : DropInFolder(std::move(files)), writable_by_(std::move(writable_by)) {}
  bool OnlyRootMayChange(std::string* cause) const override {
    *cause = writable_by_;
    return writable_by_.empty();
  }

 private:
  std::string writable_by_;
};

}  // namespace

std::unique_ptr<DropInFolder> ScriptedConsole::ReadDropInFolder() {
  if (!drop_in_folder_failure.empty()) throw ConsoleFailure(drop_in_folder_failure);
  const std::string prefix = std::string(kDropInFolderName) + "/";
  bool there = drop_in_folder;
  std::vector<std::string> paths;  // the map keeps them in byte order
  for (const auto& [name, text] : files) {
    if (!name.starts_with(prefix)) continue;
    there = true;
    if (IsDropInName(std::string_view(name).substr(prefix.size()))) paths.push_back(name);
  }
  if (!there) return nullptr;
  return std::make_unique<ScriptedFolder>(std::move(paths), drop_in_folder_writable_by);
}

std::unique_ptr<ByteSource> ScriptedConsole::OpenDropInSource(const std::string& path) {
  auto found = files.find(path);
  if (found == files.end()) throw ConsoleFailure(path + ": file not found");
  return std::make_unique<StringSource>(
      found->second, drop_ins_writable_by.empty() ? files_writable_by : drop_ins_writable_by);
}

PrintOutcome ScriptedConsole::SubmitPrintJob(const std::string& job) {
  // A refused job is not added to print_jobs.
  if (!print_failure.empty()) return {false, print_failure};
  print_jobs.push_back(job);
  return {true, ""};
}

}  // namespace dorvalis
