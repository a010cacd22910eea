/*
 * Turns a user's server text into a host and port, then into one numeric address. ParseServerSpec
 * trims the text and splits it three ways: a bracketed address with an optional port, host:port
 * with exactly one colon, or a bare host that takes the default port. ResolveHost first tries the
 * host as a numeric address, which needs no name service. Otherwise it runs getaddrinfo on a
 * detached thread that shares a Lookup with the caller through a shared_ptr, and waits only until
 * the deadline. TcpEndpoint formats the result for the network layer.
 */
#include "client/ServerAddress.h"

#include <netdb.h>
#include <sys/socket.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "protocol/StrevaWire.h"

namespace KorStreva::Detail {

// Examples: "[::1]:7000" gives host "::1" and port 7000, "srv:80" gives "srv" and 80, and
// "fe80::1" has several colons, so it is a bare host on the default port.
std::optional<ServerSpec> ParseServerSpec(const std::string& text, std::uint16_t defaultPort,
                                          std::string& error) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) {
    error = "the server name is empty";
    return std::nullopt;
  }
  // first is not npos here, so find_last_not_of also finds a character and the length is at least
  // 1.
  std::string parsed = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  ServerSpec result;
  std::string portText;
  if (parsed.front() == '[') {
    const auto close = parsed.find(']');
    if (close == std::string::npos) {
      error = fmt::format("server \"{}\" has no closing bracket", parsed);
      return std::nullopt;
    }
    // The brackets are stripped; "[]" yields an empty host, which is rejected below.
    result.host = parsed.substr(1, close - 1);
    std::string rest = parsed.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') {
        error = fmt::format("server \"{}\" has text after its bracketed address", parsed);
        return std::nullopt;
      }
      portText = rest.substr(1);
      if (portText.empty()) {
        error = fmt::format("server \"{}\" has an empty port", parsed);
        return std::nullopt;
      }
    }
  } else if (const auto colon = parsed.find(':');
             colon != std::string::npos && parsed.find(':', colon + 1) == std::string::npos) {
    // Exactly one colon separates the host from the port; two or more colons mean an unbracketed
    // IPv6 address.
    result.host = parsed.substr(0, colon);
    portText = parsed.substr(colon + 1);
    if (portText.empty()) {
      error = fmt::format("server \"{}\" has an empty port", parsed);
      return std::nullopt;
    }
  } else {
    result.host = parsed;  // a name, an IPv4 address or a bare IPv6 address
  }
  if (result.host.empty()) {
    error = fmt::format("server \"{}\" has no host", parsed);
    return std::nullopt;
  }
  result.port = defaultPort;
  if (!portText.empty()) {
    // Values above 65535 are refused by the bound passed in, and 0 is refused next, so the cast
    // below cannot truncate.
    auto port = Wire::ParseUnsigned(portText, 65535);
    if (!port || *port == 0) {
      error = fmt::format("server \"{}\" has an invalid port", parsed);
      return std::nullopt;
    }
    result.port = static_cast<std::uint16_t>(*port);
  }
  return result;
}

namespace {

// The waiting caller and the lookup thread share this; the shared_ptr keeps it alive after
// ResolveHost gives up on a deadline.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::optional<ResolvedAddress> address;
  std::string error;
};

std::optional<ResolvedAddress> LookupNow(const std::string& host, int flags, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* list = nullptr;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &list);
  if (rc != 0) {
    error = fmt::format("cannot resolve \"{}\": {}", host, gai_strerror(rc));
    return std::nullopt;
  }
  const addrinfo* chosen = nullptr;
  // The first IPv4 entry wins at once; otherwise the first IPv6 entry is kept. A list of v6 then
  // v4 therefore yields the v4 address.
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      chosen = a;
      break;
    }
    if (a->ai_family == AF_INET6 && chosen == nullptr) chosen = a;
  }
  std::optional<ResolvedAddress> found;
  // NI_NUMERICHOST prints the address in numeric form without a reverse lookup.
  char text[NI_MAXHOST] = {};
  if (chosen == nullptr) {
    error = fmt::format("\"{}\" has no IPv4 or IPv6 address", host);
  } else if (int nrc = getnameinfo(chosen->ai_addr, chosen->ai_addrlen, text, sizeof text, nullptr,
                                   0, NI_NUMERICHOST);
             nrc != 0) {
    error = fmt::format("cannot print the address of \"{}\": {}", host, gai_strerror(nrc));
  } else {
    found = ResolvedAddress{text, chosen->ai_family == AF_INET6};
  }
  // The list is freed on every path once getaddrinfo has succeeded; only the copied text outlives
  // it.
  freeaddrinfo(list);
  return found;
}

void RunLookup(const std::shared_ptr<Lookup>& lookup, const std::string& host) {
  std::string error;
  // Flags of 0 let getaddrinfo consult the name service, which may block for a long time.
  std::optional<ResolvedAddress> found = LookupNow(host, 0, error);
  std::lock_guard lock(lookup->mutex);
  lookup->address = std::move(found);
  lookup->error = std::move(error);
  lookup->finished = true;
  // Notifying while holding the lock, with the waiter checking finished, means a wake-up that
  // comes early or late is still handled correctly.
  lookup->done.notify_all();
}

}  // namespace

std::optional<ResolvedAddress> ResolveHost(const std::string& host,
                                           std::chrono::steady_clock::time_point deadline,
                                           std::string& error) {
  // A numeric address needs no name service and cannot block.
  std::string numericError;
  // For a name, AI_NUMERICHOST fails at once; that error is discarded and the full lookup follows.
  if (auto numeric = LookupNow(host, AI_NUMERICHOST, numericError)) return numeric;
  auto lookup = std::make_shared<Lookup>();
  // getaddrinfo has no timeout of its own; a slow name service must not hold the caller.
  std::thread([lookup, host] { RunLookup(lookup, host); }).detach();
  std::unique_lock lock(lookup->mutex);
  // wait_until returns false when the deadline passes with finished still false; a deadline
  // already past still checks finished once.
  if (!lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; })) {
    error = fmt::format("resolving \"{}\" took too long", host);
    return std::nullopt;
  }
  // error is set only when no address was found.
  if (!lookup->address) error = lookup->error;
  return lookup->address;
}

std::string TcpEndpoint(const ResolvedAddress& address, std::uint16_t port) {
  // Brackets keep an IPv6 address's colons apart from the port's colon.
  return address.ipv6 ? fmt::format("tcp://[{}]:{}", address.numeric, port)
                      : fmt::format("tcp://{}:{}", address.numeric, port);
}

}  // namespace KorStreva::Detail
