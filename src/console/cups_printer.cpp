#include "console/cups_printer.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "console/child_signals.h"

namespace dorvalis {
namespace {

constexpr const char* kLibraryName = "libcups.so.2";
constexpr const char* kJobTitle = "Dorvalis listing";
constexpr const char* kDocumentName = "listing";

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
  decltype(&::cupsCreateJob) create_job;
  decltype(&::cupsStartDocument) start_document;
  decltype(&::cupsWriteRequestData) write_request_data;
  decltype(&::cupsFinishDocument) finish_document;
  decltype(&::cupsCancelJob2) cancel_job;
  decltype(&::cupsLastError) last_error;
  decltype(&::cupsLastErrorString) last_error_string;
};

template <typename Function>
bool Bind(void* library, const char* name, Function& slot, std::string& cause) {
  slot = reinterpret_cast<Function>(dlsym(library, name));
  if (slot == nullptr) {
    cause = std::string(kLibraryName) + " has no " + name;
    return false;
  }
  return true;
}

bool BindAll(void* library, CupsApi& api, std::string& cause) {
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
         Bind(library, "cupsCreateJob", api.create_job, cause) &&
         Bind(library, "cupsStartDocument", api.start_document, cause) &&
         Bind(library, "cupsWriteRequestData", api.write_request_data, cause) &&
         Bind(library, "cupsFinishDocument", api.finish_document, cause) &&
         Bind(library, "cupsCancelJob2", api.cancel_job, cause) &&
         Bind(library, "cupsLastError", api.last_error, cause) &&
         Bind(library, "cupsLastErrorString", api.last_error_string, cause);
}

// Loads libcups once and keeps it; a failed load is tried again on the next call.
const CupsApi* LoadCups(std::string& cause) {
  static std::mutex mutex;
  static std::optional<CupsApi> loaded;
  std::lock_guard lock(mutex);
  if (loaded) return &*loaded;
  void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    cause = std::string("the print system library ") + kLibraryName + " is not available" +
            (why != nullptr ? std::string(": ") + why : std::string());
    return nullptr;
  }
  CupsApi api{};
  if (!BindAll(library, api, cause)) {
    dlclose(library);
    return nullptr;
  }
  loaded = api;
  return &*loaded;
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
      : cups_(cups), server_(ServerName(cups)), timeout_seconds_(timeout_seconds) {
    http_ = cups.connect(cups.server(), cups.ipp_port(), nullptr, AF_UNSPEC, cups.encryption(), 1,
                         0, nullptr);
    if (http_ == nullptr) {
      cause_ =
          "cannot find the print system at " + server_ + ": " + LastError(cups, "unknown server");
      return;
    }
    if (cups.reconnect(http_, static_cast<int>(timeout_seconds * 1000.0), nullptr) != 0) {
      int error = cups.error(http_);
      // libcups says "Host is down" for a local socket that is not there; the socket's own
      // error says what is wrong.
      struct stat socket_status {};
      if (!server_.empty() && server_[0] == '/' && ::stat(server_.c_str(), &socket_status) != 0)
        error = errno;
      cause_ = "cannot connect to the print system at " + server_ + ": " +
               (error != 0 ? std::strerror(error) : "connection failed");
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
  static std::string ServerName(const CupsApi& cups) {
    const char* server = cups.server();
    return server != nullptr ? server : "(no server)";
  }

  std::string TimeoutCause() const {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", timeout_seconds_);
    return "the print system at " + server_ + " did not answer within " + seconds + " s";
  }

  const CupsApi& cups_;
  const std::string server_;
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

 private:
  const CupsApi& cups_;
  cups_dest_t* dest_;
};

// Sends the job's bytes as the single document of job `job_id`; empty when it went through.
std::string SendDocument(const CupsApi& cups, const Connection& connection, const char* queue,
                         int job_id, const std::string& job) {
  http_t* http = connection.get();
  if (cups.start_document(http, queue, job_id, kDocumentName, CUPS_FORMAT_TEXT, 1) !=
      HTTP_STATUS_CONTINUE) {
    return connection.Cause("the print system did not take the listing");
  }
  if (!job.empty() &&
      cups.write_request_data(http, job.data(), job.size()) != HTTP_STATUS_CONTINUE) {
    return connection.Cause("the print system stopped taking the listing");
  }
  if (Failed(cups.finish_document(http, queue))) {
    return connection.Cause("the print system did not finish the listing");
  }
  return {};
}

PrintOutcome NotPrinted(std::string cause) {
  return PrintOutcome{false, std::move(cause)};
}

}  // namespace

PrintOutcome SubmitToPrintSystem(const std::string& job, double timeout_seconds) {
  std::string cause;
  const CupsApi* cups = LoadCups(cause);
  if (cups == nullptr) return NotPrinted(cause);

  SigpipeBlock no_sigpipe;
  Connection connection(*cups, timeout_seconds);
  if (!connection.connected()) return NotPrinted(connection.Cause(""));

  Destination destination(*cups, connection.get());
  if (!destination.found()) return NotPrinted(connection.Cause("no default destination"));

  const int job_id = cups->create_job(connection.get(), destination.name(), kJobTitle, 0, nullptr);
  if (job_id <= 0) return NotPrinted(connection.Cause("the print system refused the job"));

  cause = SendDocument(*cups, connection, destination.name(), job_id, job);
  if (!cause.empty()) {
    // Best effort, so that a job without its document does not wait in the queue.
    cups->cancel_job(connection.get(), destination.name(), job_id, 0);
    return NotPrinted(cause);
  }
  return PrintOutcome{true, {}};
}

}  // namespace dorvalis
