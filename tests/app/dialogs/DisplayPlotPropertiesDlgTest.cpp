// Runs under xvfb-run: the real plot-properties dialog, shown and driven through its widgets,
// over recording settings and over the real container with a peri-event histogram. Set
// KOR_SAVE_FRAMES=<dir> to keep a picture of each dialog opened.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "PlotPropertiesFakes.h"
#include "container/PlotContainer.h"
#include "dialogs/DisplayPlotPropertiesDlg.h"
#include "dialogs/PlotPropertiesPresenter.h"
#include "plots/PlotType.h"
#include "shell/QtUiServices.h"
#include "support/plots/PlotTestWorld.h"
#include "support/qt/QtTestSuite.h"

namespace {

using namespace PlotPropertiesId;

template <typename Widget>
Widget* ControlOf(QDialog& dialog, int id) {
  auto* widget = dialog.findChild<Widget*>(QStringLiteral("control%1").arg(id));
  EXPECT_NE(widget, nullptr) << "control " << id;
  return widget;
}

void Type(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

void SaveIfAsked(QWidget& dialog) {
  const char* dir = std::getenv("KOR_SAVE_FRAMES");
  if (dir == nullptr) return;
  dialog.grab().save(QString::fromStdString(
      std::string(dir) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
      ".png"));
}

class DisplayPlotPropertiesDlgTest : public KorTest::QtTestSuite {
 protected:
  DisplayPlotPropertiesDlgTest() {
    objects.Replace({L"SE1", L"Events"}, {L"SEScAcqEnt", L"EventAcqEnt"});
  }

  /// Shows the dialog on `type` over the fake settings plot, runs `steps` once it is up, then
  /// waits until it is closed (by the steps) or closes it.
  void Run(int type, const std::function<void(DisplayPlotPropertiesDlg&)>& steps) {
    PlotPropertiesPresenter presenter(fake.container, objects, ui);
    presenter.SetPlotInfo(L"Plot", type < PethFile, type);
    DisplayPlotPropertiesDlg dialog(presenter);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QApplication::setActiveWindow(&dialog);
    QTest::qWait(20);
    SaveIfAsked(dialog);
    steps(dialog);
    if (dialog.isVisible()) dialog.close();
  }

  KorTest::FakeSettingsWorld fake;
  KorTest::FakeSettings& settings = fake.settings;
  ServerObjectLists objects;
  RecordingUiServices ui;
};

TEST_F(DisplayPlotPropertiesDlgTest, OpeningCallsNoSetterAndShowsThePlotsValues) {
  settings.dataSource1 = L"SE1";
  settings.numBins = 64;
  Run(Peth, [&](DisplayPlotPropertiesDlg& dialog) {
    EXPECT_TRUE(settings.Setters().empty()) << settings.Setters().front();
    auto* source = ControlOf<QComboBox>(dialog, kDataSource1Combo);
    EXPECT_EQ(source->currentText(), QStringLiteral("SE1"));
    EXPECT_FALSE(source->isEditable());
    EXPECT_TRUE(source->hasFocus());
    EXPECT_EQ(ControlOf<QLineEdit>(dialog, kNumBinsEdit)->text(), QStringLiteral("64"));
    EXPECT_FALSE(ControlOf<QPushButton>(dialog, kUpdatePlotData)->isVisible());
    EXPECT_FALSE(ControlOf<QLineEdit>(dialog, kDataSource1FileEdit)->isVisible());
    EXPECT_FALSE(ControlOf<QLineEdit>(dialog, kBinTimeEdit)->isEnabled());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Plot Properties"));
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
    // The three "..." buttons, "Clear" and "Update Plot Data" are never default buttons.
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
      EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
    }
  });
  EXPECT_TRUE(settings.Setters().empty()) << settings.Setters().front();
}

TEST_F(DisplayPlotPropertiesDlgTest, EnterAppliesTheEditAndKeepsTheDialogOpen) {
  Run(Peth, [&](DisplayPlotPropertiesDlg& dialog) {
    auto* bins = ControlOf<QLineEdit>(dialog, kNumBinsEdit);
    Type(bins, QStringLiteral("40"));
    QTest::keyClick(bins, Qt::Key_Return);
    EXPECT_EQ(settings.Setters(), std::vector<std::string>{"SetNumBins 40"});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(bins->hasFocus());
    QTest::keyClick(bins, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    // Enter on a list or a button applies nothing and closes nothing either.
    for (QWidget* control :
         {static_cast<QWidget*>(ControlOf<QComboBox>(dialog, kDataSource1Combo)),
          static_cast<QWidget*>(ControlOf<QPushButton>(dialog, kClearDataSource1Cells))}) {
      control->setFocus();
      settings.calls.clear();
      QTest::keyClick(control, Qt::Key_Return);
      EXPECT_TRUE(settings.calls.empty()) << settings.calls.front();
      EXPECT_TRUE(dialog.isVisible());
    }
  });
}

TEST_F(DisplayPlotPropertiesDlgTest, ClosingAppliesTheFocusedEditAndLeavingAnEditAppliesIt) {
  Run(Peth, [&](DisplayPlotPropertiesDlg& dialog) {
    Type(ControlOf<QLineEdit>(dialog, kPreTriggerTimeEdit), QStringLiteral("20000"));
    // The focus moves on: the edit it left is applied.
    ControlOf<QLineEdit>(dialog, kPostTriggerTimeEdit)->setFocus();
    Type(ControlOf<QLineEdit>(dialog, kPostTriggerTimeEdit), QStringLiteral("30000"));
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
  });
  const std::vector<std::string> setters = settings.Setters();
  ASSERT_FALSE(setters.empty());
  EXPECT_EQ(setters.front(), "SetPreTriggerTime 20000");
  EXPECT_EQ(setters.back(), "SetPostTriggerTime 30000");
}

TEST_F(DisplayPlotPropertiesDlgTest, ClicksAndPicksReachTheSettings) {
  settings.triggerType = kEventAcqEnt;
  settings.triggerSource = L"Events";
  Run(Peth, [&](DisplayPlotPropertiesDlg& dialog) {
    auto* useTtl = ControlOf<QCheckBox>(dialog, kUseTtlCheck);
    ASSERT_TRUE(useTtl->isEnabled());
    QTest::mouseClick(useTtl, Qt::LeftButton, {}, QPoint(4, useTtl->height() / 2));
    auto* bit1 = ControlOf<QCheckBox>(dialog, kTtlBit0 + 1);
    ASSERT_TRUE(bit1->isEnabled());
    QTest::mouseClick(bit1, Qt::LeftButton, {}, bit1->rect().center());
    EXPECT_EQ(ControlOf<QLineEdit>(dialog, kTtlHexEdit)->text(), QStringLiteral("0x0002"));
    // A cell picked from the list (activated, as a user's pick is).
    auto* cells = ControlOf<QComboBox>(dialog, kDataSource1CellCombo);
    cells->setCurrentIndex(3);
    emit cells->activated(3);
    EXPECT_EQ(ControlOf<QLineEdit>(dialog, kDataSource1CellsEdit)->text(), QStringLiteral("3 "));
  });
  EXPECT_EQ(settings.Setters(),
            (std::vector<std::string>{"SetTriggerUseTTLValue 1", "SetTriggerTTLValue 2",
                                      "SetDataSource1CellNumbers [3;]"}));
}

TEST_F(DisplayPlotPropertiesDlgTest, DigitsOnlyFieldsRefuseLetters) {
  Run(Peth, [&](DisplayPlotPropertiesDlg& dialog) {
    auto* bins = ControlOf<QLineEdit>(dialog, kNumBinsEdit);
    Type(bins, QStringLiteral("4a0"));
    EXPECT_EQ(bins->text(), QStringLiteral("40"));
    EXPECT_TRUE(ControlOf<QLineEdit>(dialog, kDataSource1CellsEdit)->isReadOnly());
  });
}

// The whole road: the dialog opened through the Qt UI services for a plot of the real
// container, a setting changed in its widgets, and the plot's setup line holds it.
TEST_F(DisplayPlotPropertiesDlgTest, AChangeInTheRealDialogReachesThePlotAndItsSetupLine) {
  KorTest::PlotTestWorld world;
  world.serverObjects.Replace({L"SE1", L"Events"}, {L"SEScAcqEnt", L"EventAcqEnt"});
  QtUiServices qtUi;
  PlotContainer container(world.Services());
  ASSERT_EQ(container.AddPlot(L"Live", Peth, 1, 1), 0);
  qtUi.SetPlotPropertiesSources(&container, &world.serverObjects);
  qint64 openMs = -1;
  QElapsedTimer opening;
  bool ran = false;
  qtUi.SetOnDialogShown([&](QDialog& dialog) {
    QTimer::singleShot(0, &dialog, [&] {
      openMs = opening.elapsed();  // built, filled and shown
      auto* trigger = ControlOf<QComboBox>(dialog, kTriggerSourceCombo);
      trigger->setCurrentIndex(1);
      emit trigger->activated(1);
      auto* bins = ControlOf<QLineEdit>(dialog, kNumBinsEdit);
      Type(bins, QStringLiteral("40"));
      dialog.close();
      ran = true;
    });
  });
  opening.start();
  qtUi.ShowPlotProperties(L"Live", true, Peth);
  EXPECT_TRUE(ran);
  RecordProperty("open_ms", static_cast<int>(openMs));
  std::printf("plot-properties dialog built, filled and shown in %lld ms\n",
              static_cast<long long>(openMs));
  EXPECT_LT(openMs, 60000);  // a guard against a hang; the figure is kept above
  const std::wstring setup = container.GetSetupCommands();
  EXPECT_NE(setup.find(L"-SetNumBins \"Live\" 40"), std::wstring::npos)
      << Korvantis::Text::WideToUtf8(setup);
  EXPECT_NE(setup.find(L"-SetTriggerSource \"Live\" \"Events\""), std::wstring::npos)
      << Korvantis::Text::WideToUtf8(setup);
  EXPECT_TRUE(world.ErrorMessages().empty());
  // Without a container nothing opens.
  qtUi.SetPlotPropertiesSources(nullptr, nullptr);
  ran = false;
  qtUi.ShowPlotProperties(L"Live", true, Peth);
  EXPECT_FALSE(ran);
}

}  // namespace
