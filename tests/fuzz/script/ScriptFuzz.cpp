// A configuration script from any bytes, run the way the script processor runs one: the line
// reader (line ends, lengths, kinds, comments, variables and their substitution) hands every
// command line to the interpreter, which drives a plot container of live peri-event plots over
// fakes. Two commands are left out because they reach outside the run: running another file
// (which could be a terminal or a pipe) and moving the log (which creates files anywhere).
// Every input must finish without a crash, a leak or unbounded growth.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "api/KorFileIO.h"
#include "commands/CommandProcessor.h"
#include "commands/CommandWords.h"
#include "commands/ConfigFileProcessor.h"
#include "commands/FormatCmdLine.h"
#include "commands/SetupServer.h"
#include "container/PlotContainer.h"
#include "log/LogFile.h"
#include "platform/CountingStreamingClient.h"
#include "platform/RecordingUiServices.h"
#include "platform/ServerObjectLists.h"
#include "plots/DisplayPlotPeth.h"
#include "render/RecordingPrimitives.h"
#include "text/KorText.h"

namespace {

const std::string& ScriptPath() {
  static const std::string path = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kor-script-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern + "/input.cfg";
  }();
  return path;
}

bool LeftOut(const std::wstring& line) {
  std::vector<std::wstring> words;
  SplitCommandWords(line, words);
  return !words.empty() && (Korvantis::Text::EqualsNoCase(words[0], L"-ProcessConfigurationFile") ||
                            Korvantis::Text::EqualsNoCase(words[0], L"-SetLogFile"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::FILE* file = std::fopen(ScriptPath().c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  RecordingUiServices ui;
  LogFile log(&ui);                    // never opened: entries are dropped
  static Korvantis::KorFileIO fileIO;  // its 2048-entry table is costly to build; no file is opened
  CountingStreamingClient streams;
  streams.SetConnectResult(data != nullptr && size > 0 && (data[0] & 1) != 0);
  streams.SetServerObjects({L"SE1", L"TT1", L"Events"},
                           {L"SEScAcqEnt", L"TTScAcqEnt", L"EventAcqEnt"});
  RecordingPrimitives gl;
  ServerObjectLists serverObjects;
  PlotRegistry registry;
  registry.Register<DisplayPlotPeth>(Peth);
  PlotContainer container(PlotServices{log, fileIO, streams, ui, gl, serverObjects}, registry);
  // Wired to each other as the program's context wires them.
  struct Interpreter {
    Interpreter(LogFile& l, UiServices& u, PlotContainer& c, StreamingClient& s,
                ServerObjectLists& o)
        : scripts(l, u, commands, c, s, server), commands(l, u, c, s, o, scripts, server) {}
    SetupServer server;
    ConfigFileProcessor scripts;
    CommandProcessor commands;
  } interpreter(log, ui, container, streams, serverObjects);
  CommandProcessor& commands = interpreter.commands;

  FormatCmdLine reader(log);
  reader.SetLineKindEnabled(FormatCmdLine::kCommandLine, true);
  if (reader.OpenFileCfg(Korvantis::Text::Utf8ToWide(ScriptPath())) != 0) std::abort();
  for (;;) {
    std::wstring line;
    int number = 0;
    bool endOfFile = false;
    if (reader.GetNextLine(line, number, endOfFile) != 0 || endOfFile) break;
    if (number <= 0) std::abort();
    if (Korvantis::Text::EqualsNoCase(line, L"-Break")) break;
    if (LeftOut(line)) continue;
    std::wstring reply;
    commands.ProcessCommandString(line, reply);
  }
  // The setup is always writable text.
  const std::wstring setup = container.GetSetupCommands();
  if (setup.rfind(L"#Plot creation and setup.\r\n", 0) != 0) std::abort();
  return 0;
}
