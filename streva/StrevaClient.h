#pragma once
// StrevaClient: the client side of the acquisition server's streaming interface. One object
// holds at most one connection: a request channel for the server's objects, texts and
// commands, a receive thread that takes the record batches of the open streams off the
// network as they come, and a delivery thread that hands them to the registered callbacks.
//
// Memory: the batches waiting for delivery are bounded, 32 MB for each stream (with their
// bookkeeping). A program slower than its server loses the oldest waiting batches of its
// streams by a fair share (each stream loses about the same share of what it brings, so that
// none is starved), and of the other streams what lies wholly in a stretch every other stream
// lost too (so that the streams stay in step, and none loses time another still delivers: an
// event stream beside its data loses only so); the client's log counts them for each stream
// (batches, records, bytes) at most every 10 s, and what was still waiting when a stream was
// closed or the connection ended.
//
// Breaks: a server that tells its run (a number of its start) serves each opening of a stream
// apart, so that a stream closed and opened again gets nothing sent for its earlier opening.
// While the server is silent the client greets it again about every second and follows its
// streams to the port it names (a server started again on another stream port is found again
// by itself).
//
// Clocks: the server's streams share its clock, and the server tells when it began again:
// another run, in its greeting or in a batch (the server started again, or its clock went
// back). The client then tells the clock callback once, for every open stream, after every
// record received before it and before any record of the new clock; what still arrives of the
// old run is let go and counted in the log. Record times never tell a new clock: a record
// behind its stream's latest is out of order and handed on as it came. The one judgement of
// times is the stray timestamp: a lone record more than a second ahead of every stream that
// its stream comes straight back from (or that the others run on without reaching) is left
// out and counted in the log. Each connection starts every stream afresh: a stream opened
// again, or a connection made again, is no new clock and tells no gap of the time between.
//
// Gaps: whatever records of an open stream do not reach its callback (dropped for the bound,
// lost on the way as the server's batch numbers show, or missed while the connection was
// lost) are told to the gap callback, in order with the stream's records, as the stretch of
// time they may have held.
//
// Threads: every operation may be called from any thread except the delivery thread (that is,
// not from inside a callback) unless it says otherwise; the UI thread is the usual caller.
// No operation throws.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "StrevaExport.h"
#include "records/KorDataTypes.h"

namespace KorStreva {

/// A record callback. Runs on the client's delivery thread with `count` (>= 1) records of one
/// object, all of the callback's record type, and the object's name. The records and the
/// name are valid during the call only. `context` is the pointer given at registration.
template <typename Rec>
using RecordCallback = void (*)(void* context, Rec* records, int count, const wchar_t* objectName);
using SECallback = RecordCallback<KorDataTypes::SERec>;
using STCallback = RecordCallback<KorDataTypes::STRec>;
using TTCallback = RecordCallback<KorDataTypes::TTRec>;
using CSCCallback = RecordCallback<KorDataTypes::CRRec>;
using EVCallback = RecordCallback<KorDataTypes::EventRec>;

/// Why records of a stream did not reach its callback.
enum class GapReason : std::uint8_t {
  /// The program fell behind the server: records were dropped to keep memory bounded, or lost
  /// on the way.
  FellBehind = 1,
  /// The connection was lost (the server stopped or fell silent, or the program disconnected)
  /// and came back.
  ConnectionLost = 2,
};

/// A stretch of one stream whose records may not all have reached its callback: records
/// stamped from `firstTimestamp` to `lastTimestamp` (microseconds, both included) may be
/// missing. Records delivered before the gap's notice came before it, those after it after.
struct StreamGap {
  std::uint64_t firstTimestamp = 0;
  std::uint64_t lastTimestamp = 0;
  std::uint64_t droppedRecords = 0;  ///< known to be missing; 0 when not known
  GapReason reason = GapReason::FellBehind;
};

/// The gap callback: on the delivery thread, between the record callbacks of the stream
/// `objectName`, with one gap; the gap and the name are valid during the call only.
using GapCallback = void (*)(void* context, const StreamGap* gap, const wchar_t* objectName);

/// Why the server's streams start again on a new clock.
enum class ClockReason : std::uint8_t {
  /// The server told another run: it started again, or its clock went back.
  NewRun = 1,
};

/// Every open stream starts again on a new clock: what its callbacks received before belongs
/// to another stretch of time, and how much of either was missed is not known.
struct ClockStart {
  ClockReason reason = ClockReason::NewRun;
  /// The server's run now (never 0).
  std::uint64_t run = 0;
};

/// The clock callback: on the delivery thread, once for every open stream, before any record
/// of the new clock; the notice is valid during the call only.
using ClockCallback = void (*)(void* context, const ClockStart* start);

class STREVA_API StrevaClient {
 public:
  /// The bound of the batches waiting for delivery, for each stream.
  static constexpr std::size_t kDefaultMaxQueuedBytesPerStream = std::size_t{32} << 20;

  /// `maxQueuedBytesPerStream`: the bound above (tests lower it to fall behind sooner).
  explicit StrevaClient(std::size_t maxQueuedBytesPerStream = kDefaultMaxQueuedBytesPerStream);
  /// Disconnects (joining the receive thread) and closes the log.
  ~StrevaClient();
  StrevaClient(const StrevaClient&) = delete;
  StrevaClient& operator=(const StrevaClient&) = delete;

  /// Where the client logs one line per connection, stream and protocol event (appended).
  /// When the file cannot be opened there (a read-only program directory), the same file
  /// name is used under $XDG_DATA_HOME/Tessavue (default ~/.local/share/Tessavue). False
  /// when neither opens; the client then logs nothing.
  bool SetLogFileName(const std::wstring& path);

  /// Registers the callback of one record type (null removes it: batches of that type are
  /// then dropped). May be called at any time, also while streams run.
  bool SetCallbackFunctionSE(SECallback callback, void* context);
  bool SetCallbackFunctionST(STCallback callback, void* context);
  bool SetCallbackFunctionTT(TTCallback callback, void* context);
  bool SetCallbackFunctionCSC(CSCCallback callback, void* context);
  bool SetCallbackFunctionEV(EVCallback callback, void* context);
  /// Registers the gap callback (null removes it: gaps are then not told).
  bool SetCallbackFunctionGap(GapCallback callback, void* context);
  /// Registers the clock callback (null removes it: new clocks are then told only in the log).
  bool SetCallbackFunctionClock(ClockCallback callback, void* context);

  /// Connects to `server`: a computer name or an IP address, optionally followed by
  /// ":port" ("[address]:port" for IPv6); without a port the standard command port. Ends
  /// an existing connection first. Gives up after a few seconds (resolution and the
  /// server's greeting together) and returns false. Streams that are open stay counted and
  /// are subscribed again on the new connection, where each starts afresh (as after
  /// DisconnectFromServer). `reserved` is accepted and not used.
  bool ConnectToServer(const std::wstring& server, bool reserved = true);

  /// Ends the connection: the receive and delivery threads are joined, so no callback runs
  /// after this returns (a batch in delivery completes first; the waiting ones are let go).
  /// Stream counts are kept. True when a connection was open. Refused (false) from inside a
  /// callback.
  bool DisconnectFromServer();

  /// Whether the server is alive: true after a successful connect while its heartbeats
  /// arrive, false within about two seconds of the last one. A cached value: no network
  /// round trip, cheap enough for every redraw.
  bool AreWeConnected() const;

  /// The server's acquisition objects: `names` and `types` are emptied, then filled with
  /// one entry per object (entry i of `types` is the type of entry i of `names`; event
  /// objects are "EventAcqEnt"). False (both empty) when not connected or on a bad reply.
  bool GetDASObjectsAndTypes(std::vector<std::wstring>& names, std::vector<std::wstring>& types) {
    names.clear();
    types.clear();
    wchar_t** nameArray = nullptr;
    wchar_t** typeArray = nullptr;
    int count = 0;
    if (!GetDASObjectsAndTypesInternal(nameArray, typeArray, count)) return false;
    for (int i = 0; i < count; ++i) {
      names.emplace_back(nameArray[i]);
      types.emplace_back(typeArray[i]);
      FreeArray(nameArray[i]);
      FreeArray(typeArray[i]);
    }
    FreeArray(nameArray);
    FreeArray(typeArray);
    return true;
  }
  /// On true, `names` and `types` are library-owned arrays of `count` library-owned strings
  /// (every string and both arrays go back through FreeArray); on false both are null and
  /// `count` is 0.
  bool GetDASObjectsAndTypesInternal(wchar_t**& names, wchar_t**& types, int& count);

  /// Tells the server who is connected. False when not connected or refused.
  bool SetApplicationName(const std::wstring& name);

  /// The server's texts as the greeting gave them; empty while no connection was made.
  /// Cached: no network round trip. The address is the one connected to, with ":port" when
  /// the port is not the standard one, so that it can be passed to ConnectToServer again.
  std::wstring GetServerApplicationName() {
    return TakeText(&StrevaClient::GetServerApplicationNameInternal);
  }
  std::wstring GetServerPCName() { return TakeText(&StrevaClient::GetServerPCNameInternal); }
  std::wstring GetServerIPAddress() { return TakeText(&StrevaClient::GetServerIPAddressInternal); }
  /// Why the last ConnectToServer failed, in a few words ("no reply in time", "cannot
  /// resolve ..."); empty before the first connect and after one that succeeded. Cached.
  std::wstring GetLastConnectError() {
    return TakeText(&StrevaClient::GetLastConnectErrorInternal);
  }
  /// Each sets `text` to a library-owned string (release with FreeArray); always true.
  bool GetServerApplicationNameInternal(wchar_t*& text);
  bool GetServerPCNameInternal(wchar_t*& text);
  bool GetServerIPAddressInternal(wchar_t*& text);
  bool GetLastConnectErrorInternal(wchar_t*& text);

  /// Counts one more user of the object's stream; the first user subscribes to it. Batches
  /// then arrive through the callback of the object's record type. True when the
  /// subscription is live (connected), false when it waits for a connection.
  bool OpenStream(const std::wstring& objectName);
  /// Counts one user less; the last one unsubscribes and lets the waiting batches go. Never
  /// waits for a callback in flight: a batch already being delivered may finish after this
  /// returns, none starts after, and none received before the stream opens again is delivered
  /// after it (each opening starts afresh).
  /// False when the object had no open stream.
  bool CloseStream(const std::wstring& objectName);

  /// Sends one command line (such as "-GetADRange CSC1") and waits a bounded time for the
  /// reply. False, with `reply` empty, when not connected, on timeout or when the server
  /// refuses the command (its reason goes to the log).
  bool SendCommand(const std::wstring& command, std::wstring& reply) {
    reply.clear();
    wchar_t* text = nullptr;
    if (!SendCommandInternal(command, text)) return false;
    reply = text;
    FreeArray(text);
    return true;
  }
  /// On true `reply` is a library-owned string (release with FreeArray); on false null.
  bool SendCommandInternal(const std::wstring& command, wchar_t*& reply);

  /// Releases a string or an array that the library handed out. Null is ignored.
  static void FreeArray(wchar_t* text);
  static void FreeArray(wchar_t** array);

 private:
  std::wstring TakeText(bool (StrevaClient::*get)(wchar_t*&)) {
    wchar_t* text = nullptr;
    std::wstring result;
    if ((this->*get)(text) && text != nullptr) result = text;
    FreeArray(text);
    return result;
  }

  class Impl;
  std::unique_ptr<Impl> mImpl;
};

}  // namespace KorStreva
