// Writes the seed scripts of the config_script fuzz target into the folder named by argv[1]:
// a saved setup as the program writes it, variables with every operator, and comments,
// quotes and line ends of every kind.

#include <fstream>
#include <string>

namespace {

// Opens in binary mode so the "\r\n" and bare "\n" line ends reach the script reader unchanged;
// the unnamed stream flushes and closes at the end of the statement, and a failed open goes
// unreported.
void Write(const std::string& dir, const char* name, const std::string& text) {
  std::ofstream(dir + "/" + name, std::ios::binary) << text;
}

}  // namespace

int main(int argc, char** argv) {
  // Without a folder argument nothing is written and 2 is returned.
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  // Follows the layout of a saved setup: comment header lines, then "#Plot creation and setup."
  // and the grid and one Peth plot's sources, trigger and bins, with "//" and "#" inside a quoted
  // event string.
  Write(dir, "saved_setup.cfg",
        "#Tessavue system setup file\r\n#Generated using Tessavue v1.2.0\r\n"
        "#File Generation Date: 2024-03-07 09:05:03\r\n\r\n#Tessavue Setup\r\n\r\n"
        "#Streva Setup\r\n-ConnectToServer 10.0.0.5:4000\r\n\r\n#Plot creation and setup.\r\n"
        "-SetNumRows 2\r\n-SetRowHeight 1 300\r\n-SetRowHeight 2 257\r\n-SetNumColumns 1\r\n"
        "-SetColumnWidth 1 500\r\n\r\n-AddPlot \"Peth #1\" Peth 1 1\r\n"
        "-SetDataSource1 \"Peth #1\" \"SE1\"\r\n-SetDataSource1CellNumbers \"Peth #1\" 1 3 \r\n"
        "-SetTriggerSource \"Peth #1\" \"Events\"\r\n-SetTriggerCellNumber \"Peth #1\" 32 \r\n"
        "-SetTriggerUseEventString \"Peth #1\" True\r\n"
        "-SetTriggerEventString \"Peth #1\" \"Stim // #2\"\r\n"
        "-SetTriggerUseTTLValue \"Peth #1\" False\r\n-SetTriggerTTLValue \"Peth #1\" 4 \r\n"
        "-SetClearPlotBeforeTrigger \"Peth #1\" False\r\n-SetNumBins \"Peth #1\" 50 \r\n"
        "-SetPreTriggerTime \"Peth #1\" 20000 \r\n-SetPostTriggerTime \"Peth #1\" 50000 \r\n"
        "-SetArtifactTime \"Peth #1\" 0 \r\n\r\n");
  // Variables set with each operator, division by zero included, copied from another variable,
  // then substituted into command arguments.
  Write(dir, "variables.cfg",
        "%rows = 3\n%w = 250\n%w += 2.5\n%w *= 2\n%name = \"my plot\"\n%name := x\n%copy = %rows\n"
        "%z = 0\n%z /= 0\n-SetNumRows %rows\n-SetNumColumns %copy\n-SetColumnWidth 1 %w\n"
        "-AddPlot %name peth 1 1\n-SetNumBins %name %w\n-SetVerticalZoom %name -1 %z\n");
  // Indented comments, blank lines, trailing "//" and "#" comments, mixed letter case, '#' inside
  // quotes, a stray quote, an unterminated name, "-Break" in two spellings and an unknown command.
  Write(dir, "odd_lines.cfg",
        "  # comment\n\t// comment\n\n   \n-SetNumRows 2 // two\r\n-setnumcolumns 2#two\r\n"
        "-AddPlot \"a # b\" PETH 2 2\n-SetTriggerEventString \"a # b\" x\"y\n-Break  # go on\n"
        "-SetTriggerTTLValue \"a # b\" 70000\n-AddPlot \"unterminated Peth 1 1\n-BREAK\n-Bogus\n");
  return 0;
}
