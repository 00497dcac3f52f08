#pragma once
// The menu heard through a real screen reader: fenrir in a tmux pane, with its own
// terminal (PTY) screen and input drivers, running the program; its generic speech driver's
// command appends each utterance, with the time, to a file instead of speaking it, so that
// a test reads what a blind user would have heard, step by step.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tmux_session.h"

namespace dorvalis::e2e {

// One thing fenrir said: when its speech command ran (seconds since the epoch) and the
// text, its line breaks and tabs turned into blanks.
struct Utterance {
  double at = 0;
  std::string text;
};

// Why fenrir cannot run here (not installed, a Python module of it missing), or nullopt
// when it can.
std::optional<std::string> FenrirMissing();
std::string FenrirPath();

class FenrirSession {
 public:
  // fenrir, in an 80 x `rows` pane in folder `cwd`, will run `program` (its arguments
  // split as a shell splits them; fenrir gives it TERM=linux), with the key map of its
  // terminal mode or the one at `key_map`.
  FenrirSession(std::string program, std::string cwd, int rows, std::string key_map = "pty");

  // Starts fenrir and waits until what it says holds `first_words` (the program's first
  // screen). A start in which it says nothing of it within the patience is abandoned and
  // fenrir started again, up to three times: it now and then starts mute.
  ::testing::AssertionResult Start(const std::function<bool(const std::string&)>& first_words,
                                   std::chrono::milliseconds patience = kPatience);

  // Everything said since the start, in order.
  std::vector<Utterance> Said() const;
  // A mark before some key, for SaidSince.
  std::size_t Mark() const { return Said().size(); }
  std::vector<Utterance> SaidSince(std::size_t mark) const;
  // The texts said since the mark, one blank between them and runs of blanks as one.
  std::string HeardSince(std::size_t mark) const;

  // Waits until fenrir has said something since the mark.
  ::testing::AssertionResult WaitForSpeech(std::size_t mark,
                                           std::chrono::milliseconds patience = kPatience);
  // Waits until what was heard since the mark holds; the message names `what` and quotes
  // what was heard.
  ::testing::AssertionResult WaitForHeard(std::size_t mark, const std::string& what,
                                          const std::function<bool(const std::string&)>& holds,
                                          std::chrono::milliseconds patience = kPatience);

  // The program under fenrir, by its name: 0 until it runs.
  pid_t Program(const std::string& name = "dorvalis");
  // Waits until the program has acted on every key typed and waits for the next one.
  ::testing::AssertionResult WaitForProgramKeyWait(const std::string& name = "dorvalis");

  // The pane fenrir runs in: keys are typed into it as into fenrir's terminal.
  TmuxSession& Terminal() { return *tmux_; }

 private:
  void Launch();

  std::string program_;
  std::string cwd_;
  int rows_;
  std::string key_map_;
  TempDir dir_;
  int attempt_ = 0;
  std::string said_file_;  // the file of this start's utterances
  std::optional<TmuxSession> tmux_;
};

}  // namespace dorvalis::e2e
