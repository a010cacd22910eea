#pragma once
// Turns what a user typed as the server ("host", "host:port", "[v6 address]:port") into a
// numeric address and port, resolving names within a deadline.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace KorStreva::Detail {

struct ServerSpec {
  std::string host;  ///< name or numeric address, without brackets
  std::uint16_t port = 0;
};

/// Splits and checks the text (blanks around it are ignored). Nothing, with `error` set,
/// for an empty host or a port that is not 1..65535.
std::optional<ServerSpec> ParseServerSpec(const std::string& text, std::uint16_t defaultPort,
                                          std::string& error);

struct ResolvedAddress {
  std::string numeric;  ///< as getnameinfo prints it
  bool ipv6 = false;
};

/// Resolves `host` (IPv4 preferred). Waits at most until `deadline`: a lookup that takes
/// longer is abandoned (it finishes on a detached thread that owns its own state).
std::optional<ResolvedAddress> ResolveHost(const std::string& host,
                                           std::chrono::steady_clock::time_point deadline,
                                           std::string& error);

/// "tcp://address:port", brackets around an IPv6 address.
std::string TcpEndpoint(const ResolvedAddress& address, std::uint16_t port);

}  // namespace KorStreva::Detail
