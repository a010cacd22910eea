#pragma once
// The Networking menu's commands without the toolkit: connect to a server chosen in the
// connection dialog, disconnect, and reload the server's object lists.
//
// UI thread only, with no lock held (the connection dialog is modal; the boxes never wait).

#include <string>

class PlotContainer;
class StreamingClient;
class UiServices;
struct ServerObjectLists;

namespace ServerCommands {

/// "Connect To Server": the connection dialog offers `serverName`, which keeps the name typed
/// on OK. Connected: the server's objects into `objects` ("Call to get Falcora objects and
/// types failed." when they cannot be had, the lists then emptied), then every plot takes its
/// sources; not connected: the "Connection Failed" box. On every path, a cancel too, the
/// server is told the application's name last.
void Connect(UiServices& ui, StreamingClient& streams, ServerObjectLists& objects,
             PlotContainer& container, std::wstring& serverName);
/// "Disconnect From Server": the live plots drop their sources, then the connection ends. No
/// box either way.
void Disconnect(StreamingClient& streams, PlotContainer& container);
/// "Update Falcora Real Time Objects": the server's objects into `objects` (both lists empty
/// when the server does not answer); nothing is reported.
void UpdateObjects(StreamingClient& streams, ServerObjectLists& objects);

}  // namespace ServerCommands
