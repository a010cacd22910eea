// The program ends when asked, in every state: each case runs the whole program (RunTessavue,
// as main runs it, with its real UI services and window) in a child process of its own under
// xvfb-run, and watches it from here: what it reports through a pipe (its start, each box it
// shows, its UI thread stopping in a call that does not return) and whether it ends. The
// verdict is what the program did (it ended, with status 0 or by the signal, after nothing but
// the box's answer or the signal); the waits are guards against a hang only.
//
// Nothing of Qt runs in this process: each child builds its own application after the fork.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QEvent>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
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

constexpr char kSetup[] =
    "#Tessavue system setup file\r\n-SetNumColumns 2\r\n-AddPlot \"Kept\" Peth 1 2\r\n";

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

/// Where the child's UI thread stops in a call that does not return until this process lets
/// it go on (Program::Release), as a long load or a stuck call holds it.
enum class Stop {
  None,
  /// Once started, in a call from the event loop with the window shown.
  WhileShown,
  /// As the window gets its close event, before the close's own steps.
  AtTheClose,
  /// In the end, as the window is destroyed (after its close and the boxes of the end).
  InTheEnd,
};

/// Longer than any guard of the tests.
constexpr std::chrono::milliseconds kNever{10 * kGuardMs};

/// What the child does besides running the program.
struct Scenario {
  /// Once started: a directory stands in the place of "LastTessavue.cfg", as a user may leave
  /// it while the program runs, so that the close cannot save there.
  bool blockTheSetupFile = false;
  /// Once started: the window is closed, as the user closes it.
  bool closeTheWindow = false;
  /// Each box is answered (OK) as soon as it shows; else it waits.
  bool answerBoxes = true;
  /// Where the UI thread stops ("stopped" is reported then).
  Stop stop = Stop::None;
  /// How long a signal waits for an event loop before it ends the program without the close:
  /// unless a case is about that end, longer than any guard, so that a loop slow to take the
  /// signal on a loaded machine is not cut short.
  std::chrono::milliseconds unservedSignalLimit = kNever;
  /// The program makes a picture of its window and closes, as without a display
  /// ($TESSAVUE_SNAPSHOT, after kSnapshotDelayMs).
  bool snapshot = false;
};

constexpr char kSnapshotDelayMs[] = "300";

/// Whether the mask of signals in `line` ("ShdPnd:\t<hex>") holds `signal`.
bool MaskHolds(const std::string& line, int signal) {
  const std::size_t colon = line.find(':');
  const unsigned long long mask = std::stoull(line.substr(colon + 1), nullptr, 16);
  return ((mask >> (signal - 1)) & 1u) != 0;
}

/// The program in a child process, its program directory, state directory and temporary
/// directory in `dir`.
class Program {
 public:
  Program(const KorTest::TempDir& dir, const Scenario& scenario) {
    int fds[2];
    int control[2];
    if (pipe(fds) != 0) return;
    if (pipe(control) != 0) {
      close(fds[0]);
      close(fds[1]);
      return;
    }
    mPid = fork();
    if (mPid == 0) {
      close(fds[0]);
      close(control[1]);
      RunInChild(dir, scenario, fds[1], control[0]);
    }
    close(fds[1]);
    close(control[0]);
    mReports = fds[0];
    mControl = control[1];
  }
  ~Program() {
    if (mPid > 0 && !mStatus) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
    if (mReports >= 0) close(mReports);
    if (mControl >= 0) close(mControl);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool Started() const { return mPid > 0 && mReports >= 0; }
  void Signal(int signal) const { kill(mPid, signal); }
  /// The UI thread stopped where the scenario said goes on.
  void Release() const {
    const char go = 1;
    [[maybe_unused]] const ssize_t written = write(mControl, &go, 1);
  }
  /// Waits until `signal`, sent, is no longer pending for the child: one of its threads has
  /// taken it (so that one more of the same is not merged into it). False after the guard.
  bool WaitUntilTaken(int signal) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
    const std::string statusFile = "/proc/" + std::to_string(mPid) + "/status";
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream status(statusFile);
      bool pending = false;
      for (std::string line; std::getline(status, line);) {
        if (line.rfind("ShdPnd:", 0) == 0 || line.rfind("SigPnd:", 0) == 0) {
          pending = pending || MaskHolds(line, signal);
        }
      }
      if (!pending) return true;
      usleep(20000);
    }
    return false;
  }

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
  /// Reports "stopped", then waits for this process's word (or its end).
  static void StopUntilReleased(const std::function<void(const std::string&)>& report,
                                int control) {
    report("stopped");
    char go = 0;
    while (read(control, &go, 1) < 0 && errno == EINTR) {
    }
  }

  /// Stops the UI thread while the window gets its close event.
  class StopAtTheClose : public QObject {
   public:
    StopAtTheClose(QObject& owner, std::function<void()> stop)
        : QObject(&owner), mStop(std::move(stop)) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Close) mStop();
      return false;
    }

   private:
    std::function<void()> mStop;
  };

  /// Stops the UI thread as it is destroyed (with the window, its owner).
  class StopWhenDestroyed : public QObject {
   public:
    StopWhenDestroyed(QObject& owner, std::function<void()> stop)
        : QObject(&owner), mStop(std::move(stop)) {}
    ~StopWhenDestroyed() override { mStop(); }

   private:
    std::function<void()> mStop;
  };

  [[noreturn]] static void RunInChild(const KorTest::TempDir& dir, const Scenario& scenario,
                                      int reports, int control) {
    setenv("TESSAVUE_HOME", dir.file("home").c_str(), 1);
    setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
    setenv("TMPDIR", dir.file("tmp").c_str(), 1);
    if (scenario.snapshot) {
      setenv("TESSAVUE_SNAPSHOT", dir.file("picture.png").c_str(), 1);
      setenv("TESSAVUE_SNAPSHOT_DELAY", kSnapshotDelayMs, 1);
    }
    const auto report = [reports](const std::string& line) {
      const std::string text = line + "\n";
      [[maybe_unused]] const ssize_t written = write(reports, text.data(), text.size());
    };
    const auto stop = [report, control] { StopUntilReleased(report, control); };
    TessavueRunHooks hooks;
    hooks.unservedSignalLimit = scenario.unservedSignalLimit;
    hooks.onBoxShown = [report, scenario](QMessageBox& box) {
      QString text = box.text();
      text.replace(QStringLiteral("\r\n"), QStringLiteral("|"));
      report("box " + box.windowTitle().toStdString() + ": " + text.toStdString());
      // A box that the event loops' end closes is not finished: no report.
      QObject::connect(&box, &QDialog::finished, [report] { report("box done"); });
      if (scenario.answerBoxes) QTimer::singleShot(0, &box, [&box] { box.done(QMessageBox::Ok); });
    };
    hooks.onStarted = [report, stop, scenario, &dir](MainWindow& window) {
      if (scenario.blockTheSetupFile) {
        std::filesystem::remove(dir.file("home/LastTessavue.cfg"));
        std::filesystem::create_directory(dir.file("home/LastTessavue.cfg"));
      }
      switch (scenario.stop) {
        case Stop::None: break;
        case Stop::WhileShown: QTimer::singleShot(0, &window, stop); break;
        case Stop::AtTheClose: window.installEventFilter(new StopAtTheClose(window, stop)); break;
        case Stop::InTheEnd: new StopWhenDestroyed(window, stop); break;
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
  int mControl = -1;
  std::string mPending;
  std::optional<int> mStatus;
};

class ProgramEnd : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.file("home"));
    std::filesystem::create_directories(dir.file("tmp"));
    WriteSetup(kSetup);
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

  /// Ended by one of `expected` (their default action), not by a return from the program.
  static void ExpectEndedBy(const std::optional<int>& status, const std::vector<int>& expected) {
    ASSERT_TRUE(status) << "the program still ran " << kGuardMs << " ms later";
    ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << WEXITSTATUS(*status);
    EXPECT_NE(std::find(expected.begin(), expected.end(), WTERMSIG(*status)), expected.end())
        << "ended by signal " << WTERMSIG(*status);
  }

  /// The close wrote the setup again, whole.
  void ExpectSavedByTheClose() const {
    const std::string written = ReadFile(dir.file("home/LastTessavue.cfg"));
    EXPECT_NE(written, kSetup) << "not written again";
    EXPECT_TRUE(IsWholeSetup(written)) << written;
    EXPECT_NE(written.find("-AddPlot \"Kept\" Peth 1 2\r\n"), std::string::npos) << written;
  }

  /// Nothing wrote the setup.
  void ExpectNotSaved() const { EXPECT_EQ(ReadFile(dir.file("home/LastTessavue.cfg")), kSetup); }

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

// A picture of a start that failed, made without a display ($TESSAVUE_SNAPSHOT, as the README
// makes one): nobody answers the start-up's boxes, and once the picture is saved the window
// closes and the program ends. What the boxes said is in the log, and the failed start keeps
// what it keeps when a user answers them: a whole setup as ".bak", anything else as
// ".partial.bak" beside the whole one kept before, and the close writes what ran of it,
// marked partial. Once the boxes were shown again after the window had closed and waited for
// an answer for ever.
struct FailedStartCase {
  const char* name;
  /// "LastTessavue.cfg" as the program finds it; its last line fails.
  std::string setup;
  /// Where the failed start keeps it.
  const char* keptAs;
  /// What the other copy holds after the start (there before it, left alone); empty: none.
  std::string otherCopy;
  friend void PrintTo(const FailedStartCase& c, std::ostream* out) { *out << c.name; }
};

constexpr char kFailingLines[] = "-SetNumColumns 2\r\n-SetNumBins \"Nobody\" 5\r\n";

class ProgramEndAfterAPicture : public ProgramEnd,
                                public testing::WithParamInterface<FailedStartCase> {};

TEST_P(ProgramEndAfterAPicture, OfAFailedStartEndsWithNobodyThereToAnswerItsBoxes) {
  const FailedStartCase& c = GetParam();
  WriteSetup(c.setup);
  const char* otherName = std::string_view(c.keptAs) == ".bak" ? ".partial.bak" : ".bak";
  const std::filesystem::path kept = dir.file(std::string("home/LastTessavue.cfg") + c.keptAs);
  const std::filesystem::path other = dir.file(std::string("home/LastTessavue.cfg") + otherName);
  if (!c.otherCopy.empty()) std::ofstream(other, std::ios::binary) << c.otherCopy;

  Program program(dir, {.answerBoxes = false, .snapshot = true});
  ASSERT_TRUE(program.Started());
  ASSERT_EQ(program.NextReport(), "started");
  const std::optional<int> status = program.WaitForTheEnd();
  ASSERT_TRUE(status) << "the program still ran " << kGuardMs << " ms later";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  EXPECT_GT(std::filesystem::file_size(dir.file("picture.png")), 0u);

  EXPECT_EQ(ReadFile(kept), c.setup);
  if (c.otherCopy.empty()) {
    EXPECT_FALSE(std::filesystem::exists(other)) << other;
  } else {
    EXPECT_EQ(ReadFile(other), c.otherCopy);
  }
  const std::string written = ReadFile(dir.file("home/LastTessavue.cfg"));
  EXPECT_TRUE(IsPartialSetup(written)) << written;
  EXPECT_NE(written.find("-SetNumColumns 2\r\n"), std::string::npos) << written;

  // Every box of the start, shown or still waiting when the window closed, is in the log,
  // with the copy it names.
  const std::string log = ReadFile(dir.file("home/Tessavue Log File.txt"));
  for (const std::string& text :
       {std::string("There was an error processing your configuration file."),
        "Tessavue did not run all of its saved setup, so it keeps a copy of it:  " +
            kept.string()}) {
    EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Setups, ProgramEndAfterAPicture,
    testing::Values(
        FailedStartCase{"AWholeSetup",
                        std::string("#Tessavue system setup file\r\n") + kFailingLines, ".bak", ""},
        FailedStartCase{"APartialSetupBesideAWholeOne",
                        std::string("#Tessavue system setup file\r\n#Partial setup: from an "
                                    "earlier start\r\n") +
                            kFailingLines,
                        ".partial.bak", kSetup},
        FailedStartCase{"ASetupOfTheUsersOwn", kFailingLines, ".partial.bak", ""}),
    [](const testing::TestParamInfo<FailedStartCase>& p) { return std::string(p.param.name); });

std::string SignalName(int signal) { return signal == SIGTERM ? "Sigterm" : "Sigint"; }

// The UI thread is held in a call that does not return (a long load, a stuck call), so the
// event loop cannot close the window: a termination signal ends the program all the same,
// by that signal, once the loop has left it untaken for a while; nothing is saved (the setup
// file keeps the last one the program wrote). Once the signal waited for the loop for ever.
class ProgramEndWhileStuck : public ProgramEnd, public testing::WithParamInterface<int> {};

TEST_P(ProgramEndWhileStuck, ASignalEndsTheProgramWithoutTheClose) {
  const int signal = GetParam();
  Program program(dir, {.stop = Stop::WhileShown, .unservedSignalLimit = kUnservedSignalLimit});
  ASSERT_TRUE(program.Started());
  ASSERT_EQ(program.NextReport(), "started");
  ASSERT_EQ(program.NextReport(), "stopped");
  program.Signal(signal);
  ExpectEndedBy(program.WaitForTheEnd(), {signal});
  ExpectNotSaved();
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramEndWhileStuck, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& p) { return SignalName(p.param); });

// A second termination signal ends the program at once, whatever the first is waiting for:
// here the UI thread is stuck and the first would wait longer than the test does
// (Scenario::unservedSignalLimit).
class ProgramEndOnASecondSignal : public ProgramEnd,
                                  public testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(ProgramEndOnASecondSignal, EndsTheProgramWhileTheUiThreadIsStuck) {
  const auto [first, second] = GetParam();
  Program program(dir, {.stop = Stop::WhileShown});
  ASSERT_TRUE(program.Started());
  ASSERT_EQ(program.NextReport(), "started");
  ASSERT_EQ(program.NextReport(), "stopped");
  program.Signal(first);
  ASSERT_TRUE(program.WaitUntilTaken(first));
  program.Signal(second);
  // Two threads may take the two at once; either one then ends the program.
  ExpectEndedBy(program.WaitForTheEnd(), {first, second});
  ExpectNotSaved();
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramEndOnASecondSignal,
                         testing::Values(std::pair{SIGTERM, SIGTERM}, std::pair{SIGINT, SIGTERM},
                                         std::pair{SIGTERM, SIGINT}),
                         [](const testing::TestParamInfo<std::pair<int, int>>& p) {
                           return SignalName(p.param.first) + "Then" + SignalName(p.param.second);
                         });

// A signal that comes while the UI thread is busy for a time waits for the event loop: once the
// loop runs again the program closes the normal way and saves the setup, also when the busy
// call is the user's own close (that close runs once, and the signal then only ends the
// program).
struct BusyCase {
  const char* name;
  Stop stop;
  bool closeTheWindow;
  friend void PrintTo(const BusyCase& busy, std::ostream* out) { *out << busy.name; }
};

class ProgramEndAfterBusy : public ProgramEnd, public testing::WithParamInterface<BusyCase> {};

TEST_P(ProgramEndAfterBusy, ASignalClosesTheWindowOnceTheLoopRuns) {
  const BusyCase& busy = GetParam();
  Program program(dir,
                  {.closeTheWindow = busy.closeTheWindow, .answerBoxes = false, .stop = busy.stop});
  ASSERT_TRUE(program.Started());
  ASSERT_EQ(program.NextReport(), "started");
  ASSERT_EQ(program.NextReport(), "stopped");
  program.Signal(SIGTERM);
  ASSERT_TRUE(program.WaitUntilTaken(SIGTERM));
  program.Release();
  ExpectEndedNormally(program.WaitForTheEnd());
  EXPECT_EQ(program.NextReport(), std::nullopt);  // no box, no second stop at a close
  ExpectSavedByTheClose();
}

INSTANTIATE_TEST_SUITE_P(States, ProgramEndAfterBusy,
                         testing::Values(BusyCase{"WindowShown", Stop::WhileShown, false},
                                         BusyCase{"UsersClose", Stop::AtTheClose, true}),
                         [](const testing::TestParamInfo<BusyCase>& p) {
                           return std::string(p.param.name);
                         });

// The window has closed and saved, and the program is being destroyed when a call there does
// not return: SIGTERM ends the program at once (nothing is left to save). Once the signal only
// reached a pipe that nobody read any more.
TEST_F(ProgramEnd, ASigtermEndsTheProgramStuckInItsEnd) {
  Program program(dir, {.closeTheWindow = true, .stop = Stop::InTheEnd});
  ASSERT_TRUE(program.Started());
  ASSERT_EQ(program.NextReport(), "started");
  ASSERT_EQ(program.NextReport(), "stopped");
  program.Signal(SIGTERM);
  ExpectEndedBy(program.WaitForTheEnd(), {SIGTERM});
  ExpectSavedByTheClose();
}

}  // namespace
