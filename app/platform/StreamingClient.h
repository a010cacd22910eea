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
// Threads: any thread but the client's own delivery threads. Callers hold no plot or
// container lock across these calls (a batch in delivery holds those locks).

#include <string>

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
};
