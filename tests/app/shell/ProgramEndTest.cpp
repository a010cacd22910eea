// The program ends when asked, in every state: each case runs the whole program (RunTessavue,
// as main runs it, with its real UI services and window) in a child process of its own under
// xvfb-run, and watches it from here: what it reports through a pipe (its start, each box it
// shows) and whether it ends. The verdict is what the program did (it ended, with status 0,
// after nothing but the box's answer or the signal); the waits are guards against a hang only.
//
// Nothing of Qt runs in this process: each child builds its own application after the fork.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "commands/ConfigFileProcessor.h"
#include "shell/MainWindow.h"
#include "shell/TessavueMain.h"
#include "support/TempDir.h"

namespace {

/// How long a wait for what the program must do may take before the test calls it a hang:
/// generous for a sanitizer on a loaded machine (a wait that passes returns at once).
constexpr int kGuardMs = 60000;

constexpr char kSaveFailedTitle[] = "Save Current Settings to File Failed";

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

/// What the child does besides running the program.
struct Scenario {
  /// Once started: a directory stands in the place of "LastTessavue.cfg", as a user may leave
  /// it while the program runs, so that the close cannot save there.
  bool blockTheSetupFile = false;
  /// Once started: the window is closed, as the user closes it.
  bool closeTheWindow = false;
  /// Each box is answered (OK) as soon as it shows; else it waits.
  bool answerBoxes = true;
};

/// The program in a child process, its program directory, state directory and temporary
/// directory in `dir`.
class Program {
 public:
  Program(const KorTest::TempDir& dir, const Scenario& scenario) {
    int fds[2];
    if (pipe(fds) != 0) return;
    mPid = fork();
    if (mPid == 0) {
      close(fds[0]);
      RunInChild(dir, scenario, fds[1]);
    }
    close(fds[1]);
    mReports = fds[0];
  }
  ~Program() {
    if (mPid > 0 && !mStatus) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
    if (mReports >= 0) close(mReports);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool Started() const { return mPid > 0 && mReports >= 0; }
  void Signal(int signal) const { kill(mPid, signal); }

  /// The next report of the child ("started"; "box <title>: <text>" with its line ends as
  /// '|' as a box shows, "box done" as it is answered or closes by itself); nothing when the
  /// child reports nothing more (it ended) or the guard passed.
  std::optional<std::string> NextReport() {
    for (;;) {
      const std::size_t end = mPending.find('\n');
      if (end != std::string::npos) {
        std::string line = mPending.substr(0, end);
        mPending.erase(0, end + 1);
        return line;
      }
      pollfd wait{mReports, POLLIN, 0};
      if (poll(&wait, 1, kGuardMs) <= 0) return std::nullopt;
      char buffer[4096];
      const ssize_t got = read(mReports, buffer, sizeof buffer);
      if (got <= 0) return std::nullopt;
      mPending.append(buffer, static_cast<std::size_t>(got));
    }
  }
  /// The next report that is a box; nothing as above.
  std::optional<std::string> NextBox() {
    for (std::optional<std::string> report; (report = NextReport());) {
      if (report->rfind("box ", 0) == 0 && *report != "box done") return report;
    }
    return std::nullopt;
  }

  /// The child's wait status once it has ended by itself; nothing when it still runs after
  /// the guard (it is then killed).
  std::optional<int> WaitForTheEnd() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(mPid, &status, WNOHANG) == mPid) return mStatus = status;
      usleep(20000);
    }
    return std::nullopt;
  }

 private:
  [[noreturn]] static void RunInChild(const KorTest::TempDir& dir, const Scenario& scenario,
                                      int reports) {
    setenv("TESSAVUE_HOME", dir.file("home").c_str(), 1);
    setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
    setenv("TMPDIR", dir.file("tmp").c_str(), 1);
    const auto report = [reports](const std::string& line) {
      const std::string text = line + "\n";
      [[maybe_unused]] const ssize_t written = write(reports, text.data(), text.size());
    };
    TessavueRunHooks hooks;
    hooks.onBoxShown = [report, scenario](QMessageBox& box) {
      QString text = box.text();
      text.replace(QStringLiteral("\r\n"), QStringLiteral("|"));
      report("box " + box.windowTitle().toStdString() + ": " + text.toStdString());
      // A box that the event loops' end closes is not finished: no report.
      QObject::connect(&box, &QDialog::finished, [report] { report("box done"); });
      if (scenario.answerBoxes) QTimer::singleShot(0, &box, [&box] { box.done(QMessageBox::Ok); });
    };
    hooks.onStarted = [report, scenario, &dir](MainWindow& window) {
      if (scenario.blockTheSetupFile) {
        std::filesystem::remove(dir.file("home/LastTessavue.cfg"));
        std::filesystem::create_directory(dir.file("home/LastTessavue.cfg"));
      }
      if (scenario.closeTheWindow) QTimer::singleShot(0, &window, [&window] { window.close(); });
      report("started");
    };
    char name[] = "Tessavue";
    char* argv[] = {name, nullptr};
    const int result = RunTessavue(1, argv, hooks);
    close(reports);
    _exit(result);
  }

  pid_t mPid = -1;
  int mReports = -1;
  std::string mPending;
  std::optional<int> mStatus;
};

class ProgramEnd : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.file("home"));
    std::filesystem::create_directories(dir.file("tmp"));
    WriteSetup("#Tessavue system setup file\r\n-SetNumColumns 2\r\n-AddPlot \"Kept\" Peth 1 2\r\n");
  }

  void WriteSetup(const std::string& text) const {
    std::ofstream(dir.file("home/LastTessavue.cfg"), std::ios::binary) << text;
  }

  /// The box of the save that failed at close names the file, the reason and where the setup
  /// went (the user's state directory, made for the purpose: it outlasts a restart), and that
  /// file holds the setup whole, for the user alone.
  void ExpectTheFailedSaveBox(const std::optional<std::string>& box) const {
    ASSERT_TRUE(box) << "no box";
    const std::string failed = std::string("box ") + kSaveFailedTitle +
                               ": Tessavue failed to save to: ||" +
                               dir.file("home/LastTessavue.cfg").string() +
                               "||Reason: Is a directory.||The setup of this session is saved "
                               "instead as:||";
    ASSERT_EQ(box->rfind(failed, 0), 0u) << *box;
    const std::string rescue =
        box->substr(failed.size(), box->find("||", failed.size()) - failed.size());
    EXPECT_EQ(std::filesystem::path(rescue).parent_path(), dir.file("state/tessavue"));
    EXPECT_EQ(std::filesystem::status(rescue).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string setup = ReadFile(rescue);
    EXPECT_TRUE(IsWholeSetup(setup)) << setup;
    EXPECT_NE(setup.find("-AddPlot \"Kept\" Peth 1 2\r\n"), std::string::npos) << setup;
  }

  static void ExpectEndedNormally(const std::optional<int>& status) {
    ASSERT_TRUE(status) << "the program still ran " << kGuardMs << " ms later";
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }

  KorTest::TempDir dir;
};

// The user closes the window, the save fails: the box says so and where the setup is, and the
// program ends once it is answered. Once the process stayed in its event loop without a
// window, and only SIGKILL ended it.
TEST_F(ProgramEnd, ASaveThatFailsWhenTheWindowClosesEndsAfterItsBox) {
  Program program(dir, {.blockTheSetupFile = true, .closeTheWindow = true});
  ASSERT_TRUE(program.Started());
  ASSERT_EQ(program.NextReport(), "started");
  ExpectTheFailedSaveBox(program.NextBox());
  EXPECT_EQ(program.NextReport(), "box done");
  ExpectEndedNormally(program.WaitForTheEnd());
  EXPECT_EQ(program.NextReport(), std::nullopt);  // no other box came
}

// While that box waits for its answer, SIGTERM ends the program. Once it did nothing.
TEST_F(ProgramEnd, ASigtermEndsTheProgramWhileTheFailedSaveBoxWaits) {
  Program program(dir, {.blockTheSetupFile = true, .closeTheWindow = true, .answerBoxes = false});
  ASSERT_TRUE(program.Started());
  ASSERT_EQ(program.NextReport(), "started");
  ExpectTheFailedSaveBox(program.NextBox());
  program.Signal(SIGTERM);
  ExpectEndedNormally(program.WaitForTheEnd());
  EXPECT_EQ(program.NextReport(), std::nullopt);  // ended by the signal, not by an answer
}

// The close by SIGTERM, with nobody there to answer: the box of the failed save shows, closes
// by itself, and the program ends.
TEST_F(ProgramEnd, ASaveThatFailsOnSigtermShowsItsBoxAndEnds) {
  Program program(dir, {.blockTheSetupFile = true, .answerBoxes = false});
  ASSERT_TRUE(program.Started());
  ASSERT_EQ(program.NextReport(), "started");
  program.Signal(SIGTERM);
  ExpectTheFailedSaveBox(program.NextBox());
  EXPECT_EQ(program.NextReport(), "box done");
  ExpectEndedNormally(program.WaitForTheEnd());
}

// A box of the start-up waits (the setup stopped at a line): SIGTERM closes the window all the
// same, the setup is saved, and the program ends without waiting for an answer.
TEST_F(ProgramEnd, ASigtermEndsTheProgramWhileAStartUpBoxWaits) {
  WriteSetup("#Tessavue system setup file\r\n-SetNumColumns 2\r\n-SetNumBins \"Nobody\" 5\r\n");
  Program program(dir, {.answerBoxes = false});
  ASSERT_TRUE(program.Started());
  ASSERT_EQ(program.NextReport(), "started");
  ASSERT_TRUE(program.NextBox());
  program.Signal(SIGTERM);
  ExpectEndedNormally(program.WaitForTheEnd());
  const std::string written = ReadFile(dir.file("home/LastTessavue.cfg"));
  EXPECT_TRUE(IsPartialSetup(written)) << written;
  EXPECT_NE(written.find("-SetNumColumns 2\r\n"), std::string::npos) << written;
}

}  // namespace
