/*
 * Runs the start and close steps that need no window, over the shared context. Start names the log
 * files, wires the streaming callbacks into the plot container, offers this computer's name, runs
 * the saved setup and then calls FollowSetup. Close runs once: it saves the setup, detaches the
 * plots, waits and disconnects. ComputerName and OpenProgramDirectory serve the window's set-up.
 */
#include "shell/ShellSession.h"

#include <unistd.h>

#include <array>
#include <thread>
#include <utility>

#include "platform/ProgramDirectory.h"
#include "platform/UiServices.h"
#include "shell/StrevaCallbacks.h"
#include "shell/TessavueContext.h"
#include "text/KorText.h"

ShellSession::ShellSession(TessavueContext& context, std::wstring programDirectory)
    : mContext(context),
      mProgramDirectory(std::move(programDirectory)),
      mWatch(context.streamingClient, context.log),
      mGapWatch(context.plotContainer.GapTally(), context.log) {}

int ShellSession::Start() {
  mContext.log.SetLogFilename(mProgramDirectory + L"/" + kLogFileName);
  // The client falls back to a directory of its own when this one is read-only.
  mContext.strevaClient.SetLogFileName(mProgramDirectory + L"/" + kClientLogFileName);
  // The callbacks are registered before the saved setup runs.
  AttachStrevaCallbacks(mContext.strevaClient, mContext.plotContainer);
  mServerName = ComputerName();
  const int result = mContext.configFileProcessor.RunStartupScript(mProgramDirectory);
  FollowSetup();
  return result;
}

void ShellSession::FollowSetup() {
  // A setup that names no server keeps the name offered so far.
  if (!mContext.setupServer.name.empty()) mServerName = mContext.setupServer.name;
  mWatch.Accept();
}

int ShellSession::Close() {
  if (mClosed) return 0;
  // Set first, so every later call returns 0 without repeating a step.
  mClosed = true;
  const int saved = mContext.configFileProcessor.SaveSetupAtClose(mProgramDirectory);
  mContext.plotContainer.DisconnectDataSources();
  // Lets the server see the streams go before the connection does.
  std::this_thread::sleep_for(kCloseWait);
  mContext.streamingClient.DisconnectFromServer();
  return saved;
}

std::wstring ComputerName() {
  std::array<char, 256> name{};
  // Passing one byte less than the zeroed buffer keeps a terminating zero even when the name is
  // cut short. A failing call gives an empty name.
  if (gethostname(name.data(), name.size() - 1) != 0) return {};
  std::wstring wide = Korvantis::Text::Utf8ToWide(name.data());
  if (wide.size() > ShellSession::kMaxComputerName) wide.resize(ShellSession::kMaxComputerName);
  return wide;
}

std::wstring OpenProgramDirectory(UiServices& ui) {
  // A directory that exists or could be created is returned without a box.
  if (std::optional<std::wstring> dir = ProgramDirectory()) return *dir;
  const std::wstring path = ResolveProgramDirectory(ProgramDirectoryInputs::FromProcess());
  ui.ShowMessage(
      L"Tessavue cannot create its program directory, so it keeps no log and saves "
      L"no setup there: \r\n\r\n" +
          path,
      kFrameworkTitle, MessageIcon::Error);
  return path;
}
