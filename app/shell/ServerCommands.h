#pragma once
// The Networking menu's commands without the toolkit: connect to a server chosen in the
// connection dialog, disconnect, and reload the server's object lists.
//
// UI thread only, with no lock held (the connection dialog is modal; the boxes never wait).

#include <string>

class LogFile;
class PlotContainer;
class StreamingClient;
class UiServices;
struct ServerObjectLists;
struct SetupServer;

namespace ServerCommands {

/// What the commands act on; none owned.
struct Targets {
  UiServices& ui;
  StreamingClient& streams;
  ServerObjectLists& objects;
  PlotContainer& container;
  LogFile& log;
  SetupServer& setupServer;
};

/// "Connect To Server": the connection dialog offers `serverName`, which keeps the name typed
/// on OK. Connected: the name becomes the setup's server, the server's objects go into the
/// lists ("Call to get Falcora objects and types failed." when they cannot be had, the lists
/// then emptied), then every plot takes its sources; not connected: the "Connection Failed"
/// box and a WARNING line with the client's reason (the setup's server stays). On every path,
/// a cancel too, the server is told the application's name last.
void Connect(const Targets& targets, std::wstring& serverName);
/// "Disconnect From Server": the live plots close their streams and keep their sources (they
/// wait, as when no server was reached at start; Connect attaches them again), then the
/// connection ends and the setup names no server. No box either way.
void Disconnect(const Targets& targets);
/// "Update Falcora Real Time Objects": the server's objects into the lists (both empty when
/// the server does not answer); nothing is reported.
void UpdateObjects(const Targets& targets);

}  // namespace ServerCommands
