#pragma once
// What the plot engine asks of the acquisition server's streaming client: one stream per
// acquisition object, counted per user, and text commands. The program puts the real client
// behind it (StrevaStreamingClient in the shell); tests use CountingStreamingClient.
//
// Counting: every OpenStream is one more user of the object's stream and every CloseStream
// one user less; the first user subscribes and the last one unsubscribes. A plot therefore
// opens once for each source it takes and closes once for each source it gives up, and one
// plot's change never stops another plot's data.
//
// The connection calls (connect, disconnect, the server's objects and address, the
// application name) are the shell's and the command language's; the plots never make them.
//
// Threads: any thread but the client's own delivery threads. Callers hold no plot or
// container lock across these calls (a batch in delivery holds those locks).

#include <string>
#include <vector>

class StreamingClient {
 public:
  virtual ~StreamingClient() = default;

  /// One more user of the object's stream. True when the subscription is live, false when it
  /// waits for a connection (the count is kept either way).
  virtual bool OpenStream(const std::wstring& objectName) = 0;
  /// One user less. False when the object had no open stream.
  virtual bool CloseStream(const std::wstring& objectName) = 0;
  /// Sends one command line (such as "-GetADRange CSC1") and waits a bounded time for the
  /// reply. False, with `reply` empty, when not connected, on timeout or refusal.
  virtual bool SendCommand(const std::wstring& command, std::wstring& reply) = 0;

  // ---- The connection ------------------------------------------------------------------
  /// Connects to `server`: a computer name or an address, optionally followed by ":port".
  /// Ends an existing connection first; open streams stay counted and are subscribed again.
  /// Gives up after a few seconds. True when connected.
  virtual bool ConnectToServer(const std::wstring& server) = 0;
  /// Why the last ConnectToServer failed, in a few words; empty after one that succeeded.
  virtual std::wstring GetLastConnectError() = 0;
  /// Ends the connection; no record callback runs after it returns. True when one was open.
  virtual bool DisconnectFromServer() = 0;
  /// Whether the server is alive (a cached value, cheap enough for every redraw).
  virtual bool AreWeConnected() = 0;
  /// The server's acquisition objects, parallel by index (entry i of `types` is the type of
  /// entry i of `names`). Both are emptied first; false (both empty) when not connected or
  /// on a bad reply.
  virtual bool GetDASObjectsAndTypes(std::vector<std::wstring>& names,
                                     std::vector<std::wstring>& types) = 0;
  /// Tells the server who is connected. False when not connected or refused.
  virtual bool SetApplicationName(const std::wstring& name) = 0;
  /// The address connected to, in a form ConnectToServer takes again (":port" when the port
  /// is not the standard one); empty while no connection was made.
  virtual std::wstring GetServerIPAddress() = 0;
  /// The server's application and computer names as its greeting gave them; empty while no
  /// connection was made. Like the address, cached values (no network round trip): the
  /// canvas asks for all three at every redraw.
  virtual std::wstring GetServerApplicationName() = 0;
  virtual std::wstring GetServerPCName() = 0;
};
