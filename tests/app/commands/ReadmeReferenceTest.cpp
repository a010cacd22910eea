// The README's reference of the command language against the interpreter: every command in
// its order, every kind keyword with its number, and its examples run on a grid of real plots.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CommandTestWorld.h"
#include "plots/PlotKinds.h"
#include "support/RecordFixtures.h"
#include "text/KorText.h"

namespace {

using KorTest::CommandTestWorld;

// The README's section "Command language reference", to the next section; empty when none.
std::string ReferenceSection() {
  std::ifstream in(README_PATH, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string readme = text.str();
  const std::string heading = "\n## Command language reference\n";
  const std::size_t start = readme.find(heading);
  if (start == std::string::npos) return {};
  const std::size_t end = readme.find("\n## ", start + heading.size());
  return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first word between backticks of the table rows that begin with `prefix`.
std::vector<std::string> TableWords(const std::string& section, const std::string& prefix) {
  std::vector<std::string> words;
  for (const std::string& line : Lines(section)) {
    if (line.rfind(prefix, 0) != 0) continue;
    const std::size_t open = line.find('`');
    const std::size_t close = line.find('`', open + 1);
    words.push_back(line.substr(open + 1, close - open - 1));
  }
  return words;
}

// The code lines (indented by four spaces) of `section` after `from` and before `to`, without
// their indent, ended by LF.
std::string CodeBetween(const std::string& section, const std::string& from,
                        const std::string& to) {
  const std::size_t start = section.find(from);
  if (start == std::string::npos) return {};
  const std::size_t end = to.empty() ? std::string::npos : section.find(to, start);
  std::string code;
  for (const std::string& line : Lines(section.substr(start, end - start))) {
    if (line.rfind("    ", 0) == 0) code += line.substr(4) + "\n";
  }
  return code;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Runs `script` as a file of the world, the examples' recordings written where its
// "/data/session3" names them.
int RunScript(CommandTestWorld& w, const std::string& script) {
  const std::filesystem::path data = w.world.dir.file("session3");
  std::filesystem::create_directories(data);
  KorTest::RecordFileBuilder()
      .Add(KorTest::SERecord(100000, 1))
      .Add(KorTest::SERecord(150000, 2))
      .Add(KorTest::SERecord(400000, 1))
      .Write(data / "Spikes.qse");
  KorTest::RecordFileBuilder()
      .Add(KorTest::EventRecord(300000, 2, "Tone on"))
      .Write(data / "Events.qev");
  KorTest::RecordFileBuilder()
      .Add(KorTest::CRRecord(250000))
      .Add(KorTest::CRRecord(266000))
      .Write(data / "Csc.qcs");
  const std::wstring file =
      w.WriteFile("script.cfg", ReplaceAll(script, "/data/session3", data.string()));
  return w.scripts.ProcessFile(file);
}

std::string FirstError(const CommandTestWorld& w) {
  return w.Errors().empty() ? "" : Korvantis::Text::WideToUtf8(w.Errors().front());
}

TEST(ReadmeReference, ListsEveryCommandInTheInterpretersOrder) {
  std::vector<std::string> expected;
  for (const wchar_t* word : CommandProcessor::CommandWords()) {
    expected.push_back(Korvantis::Text::WideToUtf8(word));
  }
  EXPECT_EQ(TableWords(ReferenceSection(), "| `-"), expected);
}

TEST(ReadmeReference, ListsEveryKindWithItsNumber) {
  std::vector<std::string> expected;
  std::vector<std::string> listed;
  for (const PlotKindInfo& kind : kPlotKinds) {
    expected.push_back(Korvantis::Text::WideToUtf8(kind.keyword) + " " + std::to_string(kind.type));
  }
  for (const std::string& line : Lines(ReferenceSection())) {
    // "| `Keyword` | number | ...": the kinds' rows, the commands' begin with "| `-".
    if (line.rfind("| `", 0) != 0 || line.rfind("| `-", 0) == 0) continue;
    const std::size_t close = line.find('`', 3);
    const std::size_t numberStart = line.find("| ", close) + 2;
    listed.push_back(line.substr(3, close - 3) + " " +
                     line.substr(numberStart, line.find(' ', numberStart) - numberStart));
  }
  EXPECT_EQ(listed, expected);
}

TEST(ReadmeReference, TheExampleOfEachKindRunsWhole) {
  const std::string examples = CodeBetween(ReferenceSection(), "One example of each", "");
  CommandTestWorld w(CommandTestWorld::Plots::Real);
  ASSERT_EQ(RunScript(w, "-SetNumRows 2\n-SetNumColumns 7\n" + examples), 0) << FirstError(w);
  EXPECT_EQ(FirstError(w), "");
  // One plot of each kind, each made by its example.
  for (const PlotKindInfo& kind : kPlotKinds) {
    int type = -1;
    EXPECT_EQ(w.container.GetPlotType(kind.keyword, type), 0)
        << Korvantis::Text::WideToUtf8(kind.keyword);
    EXPECT_EQ(type, kind.type);
  }
  EXPECT_EQ(w.container.GetNumPlots(), static_cast<int>(kPlotKinds.size()));
}

TEST(ReadmeReference, TheVariablesExampleRunsWhole) {
  const std::string example = CodeBetween(ReferenceSection(), "**Variables.**", "**Commands**");
  ASSERT_NE(example, "");
  CommandTestWorld w(CommandTestWorld::Plots::Real);
  ASSERT_EQ(RunScript(w, example), 0) << FirstError(w);
  EXPECT_EQ(FirstError(w), "");
  EXPECT_EQ(w.container.GetNumPlots(), 2);
}

}  // namespace
