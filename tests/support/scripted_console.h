#pragma once
// The console of the tests: keys come from a list, runs, directory changes and print jobs
// are recorded, files are texts in memory, and the clock and memory figure are fixed.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "console/console.h"

namespace dorvalis {

// Thrown when a test's keys run out, so that a test ends where its keys end.
struct ScriptExhausted {};

class ScriptedConsole : public Console {
 public:
  // One call of the command interpreter or a directory step, in order.
  struct Run {
    enum Kind { kCommand, kChangeDirectory, kSelectDrive } kind;
    std::string text;  // for a directory step: "cd DIR" or the drive part, as written
    bool operator==(const Run&) const = default;
  };

  // Keys to deliver, in order; an empty key is a poll that finds nothing.
  void Type(const std::vector<KeyString>& keys);
  void TypeText(std::string_view text);  // one key per character

  KeyString PollKey() override;
  std::int64_t IdleMilliseconds() override { return idle_milliseconds; }
  RunEnd RunCommand(const std::string& command_line) override;
  void ChangeDirectory(const std::string& directory) override;
  void SelectDrive(const std::string& drive_part) override;
  std::string DateText() override { return date; }
  std::string TimeText() override;
  std::uint64_t FreeMemoryBytes() override { return free_memory; }

  // The texts of the recorded runs, directory steps as their command-line text.
  std::vector<std::string> RunTexts() const;

  std::map<std::string, std::string> files;  // name -> content
  // When set, every file opened could have been written by others than root, for this cause.
  std::string files_writable_by;
  // The drop-in folder is there when a file's name begins with "dorvalis.d/" or this is set;
  // its files are those files.
  bool drop_in_folder = false;
  std::string drop_in_folder_writable_by;  // as files_writable_by, for the folder
  std::string drop_ins_writable_by;        // as files_writable_by, for the drop-in files alone
  std::string drop_in_folder_failure;      // when set, reading the folder fails with it
  std::vector<Run> runs;
  std::vector<std::string> print_jobs;  // bytes of each job handed over
  std::string print_failure;            // when set, every job is refused with it
  bool interpreter_missing = false;     // RunCommand fails as if none could start
  RunEnd run_end;                       // how every run ends
  std::vector<RunRecord> run_records;   // what the system log was given, when it is kept
  std::vector<std::string> session_ends;
  std::vector<std::pair<std::string, std::string>> file_refusals;  // path, why
  // Records kept, as in the restricted mode or with --log.
  void KeepRecords();
  std::string date = "12-22-2026";
  std::vector<std::string> times = {"10:30:00"};  // one per poll, the last one repeated
  std::uint64_t free_memory = 412 * 1024;
  int polls = 0;  // PollKey calls so far
  // A second more at every poll that finds no key; none after a key or a run.
  std::int64_t idle_milliseconds = 0;
  std::vector<ScreenModel> screens_at_key;  // the screen as each key was read

 protected:
  KeyString ReadKey() override;
  KeyString ReadKeyOrTick() override { return NextKey(); }
  std::unique_ptr<ByteSource> OpenFileSource(std::string_view name) override;
  std::unique_ptr<DropInFolder> ReadDropInFolder() override;
  std::unique_ptr<ByteSource> OpenDropInSource(const std::string& path) override;
  PrintOutcome SubmitPrintJob(const std::string& job) override;

 private:
  KeyString NextKey();
  std::deque<KeyString> keys_;
};

// A ByteSource over a text in memory.
class StringSource : public ByteSource {
 public:
  // writable_by: why someone other than root could have written the text, or empty.
  explicit StringSource(std::string text, std::string writable_by = "", std::string path = "")
      : text_(std::move(text)), writable_by_(std::move(writable_by)), path_(std::move(path)) {}
  std::size_t Read(char* buffer, std::size_t size) override;
  bool OnlyRootMayChange(std::string* cause) const override {
    *cause = writable_by_;
    return writable_by_.empty();
  }
  std::string Path() const override { return path_; }

 private:
  std::string text_;
  std::string writable_by_;
  std::string path_;
  std::size_t position_ = 0;
};

}  // namespace dorvalis
