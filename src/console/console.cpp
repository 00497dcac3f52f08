#include "console/console.h"

namespace dorvalis {

namespace {
constexpr int kPrinterWidth = 80;
constexpr std::size_t kMaxLineInput = 255;
}  // namespace

char Console::WaitKey() {
  return ReadKey().front();
}

std::string Console::ReadLine(std::string_view prompt) {
  PutText(prompt);
  std::string line;
  editing_line_ = true;
  for (;;) {
    KeyString key;
    try {
      key = ReadKey();
    } catch (...) {
      editing_line_ = false;
      throw;
    }
    if (key == kEnterKey) break;
    EchoKey(line, key);
  }
  editing_line_ = false;
  NewLine();
  return line;
}

void Console::EchoKey(std::string& line, const KeyString& key) {
  bool erase_one = key == kBackspaceKey || key == KeyLeft;
  if (erase_one || key == kEscapeKey) {
    for (std::size_t n = erase_one ? 1 : line.size(); n > 0 && !line.empty(); --n) {
      line.pop_back();
      screen_.EraseBack();
    }
    return;
  }
  if (key.size() != 1) return;
  auto c = static_cast<unsigned char>(key[0]);
  if (c < 32 || c > 126 || line.size() >= kMaxLineInput) return;
  line += key[0];
  screen_.PutText(key);
}

void Console::PrinterText(std::string_view text) {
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
  std::string job = std::move(print_job_);
  print_job_.clear();
  printer_column_ = 0;
  return SubmitPrintJob(job);
}

void Console::OpenTextFile(std::string_view name) {
  std::string refusal;
  if (!OpenTextFile(name, &refusal))
    throw ConsoleFailure(refusal + "; not read in restricted mode");
}

bool Console::OpenTextFile(std::string_view name, std::string* refusal) {
  file_.reset();
  std::unique_ptr<ByteSource> source = OpenFileSource(name);
  if (restricted_) {
    // Whoever could write the menu file could give the keyboard any command.
    *refusal = source->ChangeableByOthers();
    if (!refusal->empty()) return false;
  }
  file_ = std::make_unique<TextFileReader>(std::move(source));
  return true;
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
