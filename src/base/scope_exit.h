#pragma once
// Runs a clean-up when the scope ends, however it ends. The clean-up may raise a failure of
// its own; while another failure is already on its way up, that one goes on and the
// clean-up's is dropped, as the first failure is the cause.
#include <exception>
#include <utility>

namespace dorvalis {

template <typename CleanUp>
class ScopeExit {
 public:
  explicit ScopeExit(CleanUp clean_up) : clean_up_(std::move(clean_up)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() noexcept(false) {
    if (std::uncaught_exceptions() == failures_at_start_) {
      clean_up_();
      return;
    }
    try {
      clean_up_();
    } catch (...) {
    }
  }

 private:
  CleanUp clean_up_;
  int failures_at_start_ = std::uncaught_exceptions();
};

}  // namespace dorvalis
