// Runs under xvfb-run: real Qt message boxes are shown and dismissed.
#include "shell/QtUiServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "support/qt/QtTestSuite.h"

namespace {

struct ShownBox {
  QString title, text;
  QMessageBox::Icon icon;
  bool visible;
};

class QtUiServicesTest : public KorTest::QtTestSuite {
 protected:
  void SetUp() override {
    // Each box is recorded and dismissed from inside its own modal loop.
    ui.SetOnBoxShown([this](QMessageBox& box) {
      QTimer::singleShot(0, &box, [this, &box] {
        shown.push_back({box.windowTitle(), box.text(), box.icon(), box.isVisible()});
        box.accept();
      });
    });
  }

  // Lets the event loop run until `count` boxes were shown, or 60 s passed (a guard against a
  // hang, generous for a sanitizer on a loaded machine).
  void ProcessUntilShown(std::size_t count) {
    QElapsedTimer timer;
    timer.start();
    while (shown.size() < count && timer.elapsed() < 60000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QCoreApplication::processEvents();
  }

  QtUiServices ui;
  std::vector<ShownBox> shown;
};

TEST_F(QtUiServicesTest, BoxOnTheUiThreadAppearsOnceControlIsBackInTheEventLoop) {
  ui.ShowMessage(L"Tessavue failed to save to: \r\n\r\n/x.cfg",
                 L"Save Current Settings to File Failed", MessageIcon::Error);
  ui.ShowMessage(L"plain");
  EXPECT_TRUE(shown.empty());  // nothing shown inside the caller
  ProcessUntilShown(2);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0].visible);
  EXPECT_EQ(shown[0].title, QStringLiteral("Save Current Settings to File Failed"));
  EXPECT_EQ(shown[0].text, QStringLiteral("Tessavue failed to save to: \r\n\r\n/x.cfg"));
  EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
  EXPECT_EQ(shown[1].title, QStringLiteral("Tessavue"));
  EXPECT_EQ(shown[1].icon, QMessageBox::NoIcon);
}

// A worker asks for boxes while the UI thread is busy (here: waiting for the worker). It must
// return without the UI thread's help, and its storm becomes one box.
TEST_F(QtUiServicesTest, WorkerReturnsAtOnceAndAStormIsMerged) {
  auto worker = std::async(std::launch::async, [this] {
    for (int i = 0; i < 100; ++i) ui.ShowMessage(L"ring buffer overflow");
  });
  ASSERT_EQ(worker.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_TRUE(shown.empty());
  ProcessUntilShown(1);
  QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text,
            QStringLiteral("ring buffer overflow\n\n(The same message came 99 more times while "
                           "this box was waiting.)"));
}

// The question is modal on the caller's (UI) thread and answers with the button pressed.
TEST_F(QtUiServicesTest, QuestionAnswersWithTheButtonPressed) {
  for (QMessageBox::StandardButton pressed : {QMessageBox::Yes, QMessageBox::No}) {
    ui.SetOnBoxShown([this, pressed](QMessageBox& box) {
      QTimer::singleShot(0, &box, [this, &box, pressed] {
        shown.push_back({box.windowTitle(), box.text(), box.icon(), box.isVisible()});
        box.button(pressed)->click();
      });
    });
    EXPECT_EQ(ui.AskYesNo(L"Write horizontally?"), pressed == QMessageBox::Yes);
  }
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0].visible);
  EXPECT_EQ(shown[0].title, QStringLiteral("Tessavue"));
  EXPECT_EQ(shown[0].text, QStringLiteral("Write horizontally?"));
  EXPECT_EQ(shown[0].icon, QMessageBox::Question);
}

TEST(QtFileFilter, FrameworkFiltersInQtForm) {
  const std::vector<std::pair<std::wstring, QString>> cases = {
      {L"Text Files (*.txt)|*.txt|All Files (*.*)|*.*||",
       QStringLiteral("Text Files (*.txt) (*.txt);;All Files (*.*) (*)")},
      {L"Korvantis CSC Files(*.qcs*)|*.qcs*|All Files (*.*)|*.*||",
       QStringLiteral("Korvantis CSC Files(*.qcs*) (*.qcs*);;All Files (*.*) (*)")},
      {L"Configuration Files (*.cfg)|*.cfg|",
       QStringLiteral("Configuration Files (*.cfg) (*.cfg)")},
      {L"Two|*.a;*.b||", QStringLiteral("Two (*.a *.b)")},
  };
  for (const auto& [filter, expected] : cases) {
    SCOPED_TRACE(QString::fromStdWString(filter).toStdString());
    EXPECT_EQ(ToQtFileFilter(filter), expected);
  }
  EXPECT_EQ(ToDefaultSuffix(L"*.txt"), QStringLiteral("txt"));
  EXPECT_EQ(ToDefaultSuffix(L".bmp"), QStringLiteral("bmp"));
  EXPECT_EQ(ToDefaultSuffix(L".q*"), QString());
}

}  // namespace
