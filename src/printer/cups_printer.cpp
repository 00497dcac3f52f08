#include "printer/cups_printer.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "system/child_signals.h"
#include "text/cp437.h"

namespace dorvalis {
namespace {

constexpr const char* kLibraryName = "libcups.so.2";
constexpr const char* kJobTitle = "Dorvalis listing";
constexpr const char* kDocumentName = "listing";
// What CUPS reports as the make and model of a queue without a driver, one that hands a job's
// bytes to the device unchanged (lpadmin -m raw, or a queue set up with no PPD).
constexpr const char* kRawQueueModel = "Local Raw Printer";

// The libcups functions used, bound by name when the library is loaded.
struct CupsApi {
  decltype(&::cupsServer) server;
  decltype(&::ippPort) ipp_port;
  decltype(&::cupsEncryption) encryption;
  decltype(&::httpConnect2) connect;
  decltype(&::httpSetTimeout) set_timeout;
  decltype(&::httpReconnect2) reconnect;
  decltype(&::httpError) error;
  decltype(&::httpClose) close;
  decltype(&::cupsGetNamedDest) get_named_dest;
  decltype(&::cupsFreeDests) free_dests;
  decltype(&::cupsGetOption) get_option;
  decltype(&::cupsCreateJob) create_job;
  decltype(&::cupsStartDocument) start_document;
  decltype(&::cupsWriteRequestData) write_request_data;
  decltype(&::cupsFinishDocument) finish_document;
  decltype(&::cupsCancelJob2) cancel_job;
  decltype(&::cupsLastError) last_error;
  decltype(&::cupsLastErrorString) last_error_string;
};

template <typename Function>
bool Bind(void* library, const char* name, Function& slot, std::string* cause) {
  slot = reinterpret_cast<Function>(dlsym(library, name));
  if (slot == nullptr) {
    *cause = std::string(kLibraryName) + " has no " + name;
    return false;
  }
  return true;
}

bool BindAll(void* library, CupsApi& api, std::string* cause) {
  return Bind(library, "cupsServer", api.server, cause) &&
         Bind(library, "ippPort", api.ipp_port, cause) &&
         Bind(library, "cupsEncryption", api.encryption, cause) &&
         Bind(library, "httpConnect2", api.connect, cause) &&
         Bind(library, "httpSetTimeout", api.set_timeout, cause) &&
         Bind(library, "httpReconnect2", api.reconnect, cause) &&
         Bind(library, "httpError", api.error, cause) &&
         Bind(library, "httpClose", api.close, cause) &&
         Bind(library, "cupsGetNamedDest", api.get_named_dest, cause) &&
         Bind(library, "cupsFreeDests", api.free_dests, cause) &&
         Bind(library, "cupsGetOption", api.get_option, cause) &&
         Bind(library, "cupsCreateJob", api.create_job, cause) &&
         Bind(library, "cupsStartDocument", api.start_document, cause) &&
         Bind(library, "cupsWriteRequestData", api.write_request_data, cause) &&
         Bind(library, "cupsFinishDocument", api.finish_document, cause) &&
         Bind(library, "cupsCancelJob2", api.cancel_job, cause) &&
         Bind(library, "cupsLastError", api.last_error, cause) &&
         Bind(library, "cupsLastErrorString", api.last_error_string, cause);
}

// Words short enough for the prompt line: the system's text repeats the library's name and
// what was tried before its reason.
std::string LoadFailure(const char* why) {
  std::string_view text = why != nullptr ? why : "";
  if (text.empty() || text.find("No such file or directory") != std::string_view::npos)
    return std::string(kLibraryName) + " is not installed";
  return std::string(kLibraryName) + " cannot be loaded: " +
         std::string(
             text.substr(text.rfind(": ") == std::string_view::npos ? 0 : text.rfind(": ") + 2));
}

// A system's reason as the tail of a sentence: "Connection refused" as "connection refused".
std::string Lowered(std::string text) {
  if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && !(text[1] >= 'A' && text[1] <= 'Z'))
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

// Loads libcups once and keeps it in *cups; a failed load is tried again on the next call.
bool LoadCups(const CupsApi** cups, std::string* cause) {
  static std::mutex mutex;
  static std::optional<CupsApi> loaded;
  std::lock_guard lock(mutex);
  if (!loaded) {
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      *cause = LoadFailure(dlerror());
      return false;
    }
    CupsApi api{};
    if (!BindAll(library, api, cause)) {
      dlclose(library);
      return false;
    }
    loaded = api;
  }
  *cups = &*loaded;
  return true;
}

// The print system's words for its last failure, or `what` with the status code.
std::string LastError(const CupsApi& cups, const char* what) {
  const char* text = cups.last_error_string();
  if (text != nullptr && *text != '\0') return text;
  char code[16];
  std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(cups.last_error()));
  return std::string(what) + " (status " + code + ")";
}

bool Failed(ipp_status_t status) {
  return status > IPP_STATUS_OK_CONFLICTING;
}

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// One connection attempt to `address`, waiting until `deadline`: 0 when it connects, else why
// it does not.
int ConnectError(const sockaddr* address, socklen_t length, int family,
                 Clock::time_point deadline) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  int error = ::connect(fd, address, length) == 0 ? 0 : errno;
  if (error == EINPROGRESS) {
    pollfd ready{fd, POLLOUT, 0};
    int n;
    do {
      n = ::poll(&ready, 1, MillisecondsLeft(deadline));
    } while (n < 0 && errno == EINTR);
    socklen_t size = sizeof error;
    if (n < 0) {
      error = errno;
    } else if (n == 0) {
      error = ETIMEDOUT;
    } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
      error = errno;
    }
  }
  ::close(fd);
  return error;
}

int UnixSocketError(const std::string& path, Clock::time_point deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return ENAMETOOLONG;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return ConnectError(reinterpret_cast<const sockaddr*>(&address), sizeof address, AF_UNIX,
                      deadline);
}

// An address of a family this machine cannot use says nothing about the scheduler.
bool SaysNothingAboutTheServer(int error) {
  return error == EAFNOSUPPORT || error == EADDRNOTAVAIL || error == ENETUNREACH;
}

// The error of the first address of `host` that says something, 0 when one connects or the
// name does not resolve.
int NetworkError(std::string host, int port, Clock::time_point deadline) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* addresses = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &addresses) != 0) return 0;
  int found = 0;
  for (const addrinfo* a = addresses; a != nullptr; a = a->ai_next) {
    const int error = ConnectError(a->ai_addr, a->ai_addrlen, a->ai_family, deadline);
    if (error == 0) {
      found = 0;
      break;
    }
    if (found == 0 || (SaysNothingAboutTheServer(found) && !SaysNothingAboutTheServer(error)))
      found = error;
  }
  ::freeaddrinfo(addresses);
  return found;
}

// Why connecting to the scheduler fails. libcups reports every address failing at once as
// "Host is down", for a refused connection and a missing socket alike, so one more plain
// attempt names the cause; 0 when that attempt connects.
int WhyConnectionFails(const std::string& host, int port, double timeout_seconds) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(timeout_seconds));
  if (!host.empty() && host[0] == '/') return UnixSocketError(host, deadline);
  return NetworkError(host, port, deadline);
}

// Gives up at once when a call has waited the connection's timeout, and notes that it did.
int GiveUp(http_t*, void* timed_out) {
  *static_cast<bool*>(timed_out) = true;
  return 0;
}

// A connection to the scheduler whose every call waits at most the timeout; closed on
// destruction. It is created first and connected second: the connect error is then the
// connection's own (httpConnect2's clean-up overwrites errno when it connects and fails).
class Connection {
 public:
  Connection(const CupsApi& cups, double timeout_seconds)
      : cups_(cups), timeout_seconds_(timeout_seconds) {
    http_ = cups.connect(cups.server(), cups.ipp_port(), nullptr, AF_UNSPEC, cups.encryption(), 1,
                         0, nullptr);
    if (http_ == nullptr) {
      cause_ = "no print scheduler: " + Lowered(LastError(cups, "unknown server"));
      return;
    }
    if (cups.reconnect(http_, static_cast<int>(timeout_seconds * 1000.0), nullptr) != 0) {
      int error = cups.error(http_);
      if (error == EHOSTDOWN) {
        const int cause = WhyConnectionFails(cups.server(), cups.ipp_port(), timeout_seconds);
        if (cause != 0) error = cause;
      }
      cause_ =
          "no print scheduler: " + Lowered(error != 0 ? std::strerror(error) : "connection failed");
      return;
    }
    cups.set_timeout(http_, timeout_seconds, GiveUp, &timed_out_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (http_ != nullptr) cups_.close(http_);
  }

  bool connected() const { return cause_.empty(); }
  http_t* get() const { return http_; }
  // Why the connection, or the last call made on it, failed.
  std::string Cause(const char* what) const {
    if (!cause_.empty()) return cause_;
    if (timed_out_) return TimeoutCause();
    return LastError(cups_, what);
  }

 private:
  std::string TimeoutCause() const {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", timeout_seconds_);
    return std::string("the print scheduler did not answer within ") + seconds + " s";
  }

  const CupsApi& cups_;
  const double timeout_seconds_;
  http_t* http_ = nullptr;
  bool timed_out_ = false;
  std::string cause_;
};

// The default destination, freed on destruction.
class Destination {
 public:
  Destination(const CupsApi& cups, http_t* http)
      : cups_(cups), dest_(cups.get_named_dest(http, nullptr, nullptr)) {}
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;
  ~Destination() {
    if (dest_ != nullptr) cups_.free_dests(1, dest_);
  }

  bool found() const { return dest_ != nullptr; }
  const char* name() const { return dest_->name; }
  // A raw queue passes the job's bytes to the device; any other converts the text it gets.
  bool raw() const {
    const char* model =
        cups_.get_option("printer-make-and-model", dest_->num_options, dest_->options);
    return model != nullptr && std::strcmp(model, kRawQueueModel) == 0;
  }

 private:
  const CupsApi& cups_;
  cups_dest_t* dest_;
};

// The listing as UTF-8: each cell as the glyph the screen shows for it, the lines still ended
// by CR LF (a title holds no CR, so every CR LF is a line end).
std::string ListingInUtf8(std::string_view job) {
  std::string text;
  text.reserve(job.size() + job.size() / 2);
  for (;;) {
    const std::size_t end = job.find("\r\n");
    text += Cp437ToUtf8(job.substr(0, end));
    if (end == std::string_view::npos) return text;
    text += "\r\n";
    job.remove_prefix(end + 2);
  }
}

// Sends the job's bytes as the single document of job `job_id`.
bool SendDocument(const CupsApi& cups, const Connection& connection, const char* queue, int job_id,
                  const std::string& job, std::string* cause) {
  http_t* http = connection.get();
  const char* failure = nullptr;
  if (cups.start_document(http, queue, job_id, kDocumentName, CUPS_FORMAT_TEXT, 1) !=
      HTTP_STATUS_CONTINUE)
    failure = "the print system did not take the listing";
  else if (!job.empty() &&
           cups.write_request_data(http, job.data(), job.size()) != HTTP_STATUS_CONTINUE)
    failure = "the print system stopped taking the listing";
  else if (Failed(cups.finish_document(http, queue)))
    failure = "the print system did not finish the listing";
  if (failure == nullptr) return true;
  *cause = connection.Cause(failure);
  return false;
}

PrintOutcome NotPrinted(std::string cause) {
  return PrintOutcome{false, std::move(cause)};
}

}  // namespace

PrintOutcome SubmitToPrintSystem(const std::string& job, double timeout_seconds) {
  std::string cause;
  const CupsApi* cups = nullptr;
  if (!LoadCups(&cups, &cause)) return NotPrinted(cause);

  SigpipeBlock no_sigpipe;
  Connection connection(*cups, timeout_seconds);
  if (!connection.connected()) return NotPrinted(connection.Cause(""));

  Destination destination(*cups, connection.get());
  if (!destination.found()) return NotPrinted(connection.Cause("no default destination"));

  const int job_id = cups->create_job(connection.get(), destination.name(), kJobTitle, 0, nullptr);
  if (job_id <= 0) return NotPrinted(connection.Cause("the print system refused the job"));

  const std::string document = destination.raw() ? job : ListingInUtf8(job);
  if (!SendDocument(*cups, connection, destination.name(), job_id, document, &cause)) {
    // Best effort, so that a job without its document does not wait in the queue.
    cups->cancel_job(connection.get(), destination.name(), job_id, 0);
    return NotPrinted(cause);
  }
  return PrintOutcome{true, {}};
}

}  // namespace dorvalis
