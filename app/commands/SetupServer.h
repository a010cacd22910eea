#pragma once
// The server the program's setup connects to: the one a script's "-ConnectToServer" named
// (reached or not) or the one the connect command of the menu reached; none before either,
// and none after the user disconnected. The setup writer writes its connection line while
// this server is not reached, so that a setup saved while the server is down or lost still
// connects once it is up again.
//
// Plain value; UI thread only.

#include <string>

struct SetupServer {
  /// As the script or the connection dialog gave it (a computer name or an address with an
  /// optional ":port"); empty for none.
  std::wstring name;
};
