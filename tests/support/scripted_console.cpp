#include "support/scripted_console.h"

#include <cstring>

#include "text/text.h"

namespace dorvalis {

std::size_t StringSource::Read(char* buffer, std::size_t size) {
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
  std::size_t at = std::min<std::size_t>(polls, times.size() - 1);
  return times[at];
}

RunEnd ScriptedConsole::RunCommand(const std::string& command_line) {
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

PrintOutcome ScriptedConsole::SubmitPrintJob(const std::string& job) {
  if (!print_failure.empty()) return {false, print_failure};
  print_jobs.push_back(job);
  return {true, ""};
}

}  // namespace dorvalis
