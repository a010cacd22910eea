#include "shell/ServerCommands.h"

#include <vector>

#include "commands/CommandProcessor.h"
#include "container/PlotContainer.h"
#include "platform/ServerObjectLists.h"
#include "platform/StreamingClient.h"
#include "platform/UiServices.h"

namespace ServerCommands {

void Connect(UiServices& ui, StreamingClient& streams, ServerObjectLists& objects,
             PlotContainer& container, std::wstring& serverName) {
  if (ui.AskServerName(serverName)) {
    if (streams.ConnectToServer(serverName)) {
      std::vector<std::wstring> names;
      std::vector<std::wstring> types;
      if (streams.GetDASObjectsAndTypes(names, types)) {
        objects.Replace(names, types);
      } else {
        // The lists described another server (or none): this one's objects are unknown.
        objects.Clear();
        ui.ShowMessage(L"Call to get Falcora objects and types failed.");
      }
      container.ConnectDataSources();
    } else {
      ui.ShowMessage(L"Connection Failed");
    }
  }
  streams.SetApplicationName(CommandProcessor::kApplicationName);
}

void Disconnect(StreamingClient& streams, PlotContainer& container) {
  container.DisconnectDataSources();
  streams.DisconnectFromServer();
}

void UpdateObjects(StreamingClient& streams, ServerObjectLists& objects) {
  std::vector<std::wstring> names;
  std::vector<std::wstring> types;
  streams.GetDASObjectsAndTypes(names, types);
  objects.Replace(names, types);
}

}  // namespace ServerCommands
