/*
 * Carries out the Networking menu's three server commands on the objects in Targets. Connect asks
 * for a name, connects, refreshes the object lists and lets the plots attach. Disconnect detaches
 * the plots before it ends the connection. UpdateObjects reloads the lists without checking
 * whether the call succeeded.
 */
#include "shell/ServerCommands.h"

#include <vector>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "commands/CommandProcessor.h"
#include "commands/SetupServer.h"
#include "container/PlotContainer.h"
#include "log/LogFile.h"
#include "log/LogLevel.h"
#include "platform/ServerObjectLists.h"
#include "platform/StreamingClient.h"
#include "platform/UiServices.h"

namespace ServerCommands {

void Connect(const Targets& targets, std::wstring& serverName) {
  UiServices& ui = targets.ui;
  StreamingClient& streams = targets.streams;
  // A cancelled dialog skips everything down to the application name below.
  if (ui.AskServerName(serverName)) {
    if (streams.ConnectToServer(serverName)) {
      targets.setupServer.name = serverName;
      std::vector<std::wstring> names;
      std::vector<std::wstring> types;
      if (streams.GetDASObjectsAndTypes(names, types)) {
        targets.objects.Replace(names, types);
      } else {
        // The lists described another server (or none): this one's objects are unknown.
        targets.objects.Clear();
        ui.ShowMessage(L"Call to get Falcora objects and types failed.");
      }
      // Runs whether or not the lists could be had, once the connection exists.
      targets.container.ConnectDataSources();
    } else {
      const std::wstring reason = streams.GetLastConnectError();
      // An empty reason is logged as "no reason given"; the box gets the reason as it came.
      targets.log.Log(LogLevel::WARNING,
                      fmt::format(L"ServerCommands::Connect() - Connection Failed, the server {} "
                                  L"could not be reached: {}.",
                                  serverName, reason.empty() ? L"no reason given" : reason));
      ui.ShowMessage(ConnectionFailedText(serverName, reason));
    }
  }
  streams.SetApplicationName(CommandProcessor::kApplicationName);
}

void Disconnect(const Targets& targets) {
  // The plots drop their streams while the connection still stands; only then does it end.
  targets.container.DisconnectDataSources();
  targets.streams.DisconnectFromServer();
  targets.setupServer.name.clear();
}

void UpdateObjects(const Targets& targets) {
  std::vector<std::wstring> names;
  std::vector<std::wstring> types;
  // The result is not checked. Both vectors start empty, so a call that fills nothing leaves both
  // lists empty after Replace.
  targets.streams.GetDASObjectsAndTypes(names, types);
  targets.objects.Replace(names, types);
}

}  // namespace ServerCommands
