#include "console/console.h"

#include "base/scope_exit.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace dorvalis {

namespace {
constexpr int kPrinterWidth = 80;
constexpr std::size_t kMaxLineInput = 255;  // bytes
}  // namespace

std::string IdleWarningText(long seconds_left) {
  return "No key: the menu ends in " + std::to_string(seconds_left) +
         (seconds_left == 1 ? " second" : " seconds") + "; any key stays.";
}

long Console::IdleCountdown() {
  if (idle_seconds_ <= 0) return 0;
  const std::int64_t left_ms = idle_seconds_ * std::int64_t{1000} - IdleMilliseconds();
  if (left_ms <= 0) EndForIdle();
  const long left = static_cast<long>((left_ms + 999) / 1000);
  return left <= kIdleWarningSeconds ? left : 0;
}

void Console::EndForIdle() {
  RecordSessionEnd("no key for " + std::to_string(idle_seconds_) + " seconds (TMOUT)");
  ClearScreen();
  EndProgram(0);
}

// A key pressed to stay must not also answer what the wait asks (run an item, quit).
KeyString Console::WaitedKey() {
  if (idle_seconds_ <= 0) return ReadKey();
  std::optional<ScreenModel::SavedRow> under_warning;
  for (;;) {
    KeyString key = ReadKeyOrTick();
    if (!key.empty()) {
      if (!under_warning) return key;
      screen_.RestoreRow(*under_warning);
      under_warning.reset();
      continue;
    }
    const long left = IdleCountdown();
    if (left == 0) continue;
    if (!under_warning) under_warning = screen_.SaveRow(screen_.CursorRow());
    screen_.MoveCursor(under_warning->row, 1);
    screen_.PutText(std::string(kColumns - 1, ' '));
    screen_.MoveCursor(under_warning->row, idle_warning_column_);
    screen_.PutText(IdleWarningText(left));
  }
}

char Console::WaitKey() {
  return WaitedKey().front();
}

std::optional<std::string> Console::ReadLine(std::string_view prompt) {
  PutText(prompt);
  std::string line;
  {
    editing_line_ = true;
    ScopeExit stop_editing([this] { editing_line_ = false; });
    for (KeyString key; (key = WaitedKey()) != kEnterKey;) {
      // A prompt that can be left: no one has to run a command to get out of it.
      if (key == kEscapeKey && line.empty()) return std::nullopt;
      EchoKey(line, key);
    }
  }
  NewLine();
  return line;
}

void Console::EchoKey(std::string& line, const KeyString& key) {
  if (key == kBackspaceKey || key == KeyLeft) return EraseBack(line, false);
  if (key == kEscapeKey) return EraseBack(line, true);
  if (!Typable(key) || line.size() + key.size() > kMaxLineInput) return;
  line += key;
  screen_.PutText(key.size() == 1 ? key : Utf8ToCells(key));
}

// One cell per character, however many bytes it took.
void Console::EraseBack(std::string& line, bool whole_line) {
  while (!line.empty()) {
    line.resize(Utf8LastCharacterStart(line));
    screen_.EraseBack();
    if (!whole_line) return;
  }
}

bool Console::Typable(const KeyString& key) const {
  auto first = static_cast<unsigned char>(key.front());
  if (key.size() == 1) return first >= 32 && first <= 126;
  // Bytes below 0xC2 cannot begin a multi-byte UTF-8 character; this also rejects extended keys,
  // which start with code 0.
  if (!utf8_keyboard_ || first < 0xC2) return false;
  std::optional<char32_t> c;
  // One whole character, and not one of the C1 control codes.
  return DecodeUtf8(key, &c) == key.size() && c && *c >= 0xA0;
}

void Console::PrinterText(std::string_view text) {
  // A text that does not fit starts a new line: at column 70, 10 bytes stay and 11 move down.
  if (printer_column_ + static_cast<int>(text.size()) > kPrinterWidth) PrinterLineEnd();
  for (char c : text) {
    print_job_ += c;
    if (++printer_column_ == kPrinterWidth) PrinterLineEnd();
  }
}

void Console::PrinterNewLine() {
  PrinterLineEnd();
}

void Console::PrinterLineEnd() {
  print_job_ += "\r\n";
  printer_column_ = 0;
}

PrintOutcome Console::PrinterFinishJob() {
  // The job is taken out before it is submitted, so the next one starts empty even if submitting
  // throws.
  std::string job = std::move(print_job_);
  print_job_.clear();
  printer_column_ = 0;
  return SubmitPrintJob(job);
}

std::string RestrictedModeRefusal(const std::string& cause) {
  return cause + "; not read in restricted mode";
}

void Console::OpenTextFile(std::string_view name) {
  std::string refusal;
  if (!OpenTextFile(name, &refusal)) throw ConsoleFailure(RestrictedModeRefusal(refusal));
}

bool Console::OpenTextFile(std::string_view name, std::string* refusal) {
  file_.reset();
  if (!OpenSource(OpenFileSource(name), refusal)) return false;
  menu_file_ = file_->Source().Path();  // the drop-in files it adds to do not count
  return true;
}

void Console::OpenDropIn(const std::string& path) {
  std::string refusal;
  if (!OpenDropIn(path, &refusal)) throw ConsoleFailure(RestrictedModeRefusal(refusal));
}

bool Console::OpenDropIn(const std::string& path, std::string* refusal) {
  file_.reset();
  return OpenSource(OpenDropInSource(path), refusal);
}

std::vector<std::string> Console::DropInFiles() {
  std::vector<std::string> files;
  std::string refusal;
  if (!DropInFiles(&files, &refusal)) throw ConsoleFailure(RestrictedModeRefusal(refusal));
  return files;
}

bool Console::DropInFiles(std::vector<std::string>* files, std::string* refusal) {
  std::unique_ptr<DropInFolder> folder = ReadDropInFolder();
  files->clear();
  if (!folder) return true;
  // Whoever could write the folder could put a menu file of their own in it.
  if (restricted_) {
    if (!folder->OnlyRootMayChange(refusal)) return false;
  }
  *files = folder->Files();
  return true;
}

bool Console::OpenSource(std::unique_ptr<ByteSource> source, std::string* refusal) {
  if (restricted_) {
    // Whoever could write the menu file could give the keyboard any command.
    if (!source->OnlyRootMayChange(refusal)) {
      if (run_log_) run_log_->WriteFileRefused(source->Path(), *refusal);
      return false;
    }
  }
  file_ = std::make_unique<TextFileReader>(std::move(source));
  return true;
}

void Console::RecordRun(const RunRecord& record) {
  if (!run_log_) return;
  RunRecord named = record;
  named.menu_file = menu_file_;
  run_log_->WriteRun(named);
}

void Console::RecordSessionEnd(const std::string& why) {
  if (!run_log_ || session_end_recorded_) return;
  session_end_recorded_ = true;
  run_log_->WriteSessionEnd(why);
}

bool Console::TextFileChanged(int wait_ms) {
  return file_ && file_->Source().ChangedSinceOpened(wait_ms);
}

TextFileReader& Console::TextFile() {
  if (!file_) throw ConsoleFailure("no file is open");
  return *file_;
}

void Console::EndProgram(int status) {
  file_.reset();
  throw ProgramEnd{status};
}

}  // namespace dorvalis
