// Runs under xvfb-run: the real dialog is shown and driven through its widgets.
#include "dialogs/HistogramPropertiesDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <cstdlib>

#include <gtest/gtest.h>

#include "render/KColor.h"
#include "shell/QtUiServices.h"
#include "support/qt/QtTestSuite.h"

namespace {

class HistogramPropertiesDlgTest : public KorTest::QtTestSuite {};

// Zoom is enabled, so the zoom edits accept input.
DisplayProperties Overlay() {
  DisplayProperties p;
  p.mForegroundColor = 0x00FF00;
  p.mZoomMin = -32767;
  p.mZoomMax = 32767;
  p.mZoomEnabled = true;
  return p;
}

// Selecting all first makes the typed text replace what the edit holds.
void Type(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

TEST_F(HistogramPropertiesDlgTest, ColourAndZoomSetThroughTheWidgetsThenEnter) {
  QtUiServices ui;
  bool ran = false;
  ui.SetOnDialogShown([&ran](QDialog& dialog) {
    // ShowDisplayProperties returns only once the dialog closes, so the steps are queued on its
    // event loop to run after it is shown.
    QTimer::singleShot(0, &dialog, [&ran, &dialog] {
      auto* foreground = dialog.findChild<QComboBox*>(QStringLiteral("foregroundColorCombo"));
      auto* min = dialog.findChild<QLineEdit*>(QStringLiteral("zoomMinEdit"));
      auto* max = dialog.findChild<QLineEdit*>(QStringLiteral("zoomMaxEdit"));
      // A failed ASSERT here returns from the lambda only.
      ASSERT_TRUE(foreground && min && max);
      EXPECT_EQ(foreground->currentText(), QStringLiteral("Lime"));
      EXPECT_EQ(foreground->count(), 81);
      EXPECT_TRUE(min->isEnabled());
      foreground->setCurrentIndex(foreground->findText(QStringLiteral("Crimson")));
      Type(min, QStringLiteral("-500"));
      Type(max, QStringLiteral("4095"));
      QTest::keyClick(max, Qt::Key_Return);  // the default button: OK
      ran = true;
    });
  });
  DisplayProperties p = Overlay();
  EXPECT_TRUE(ui.ShowDisplayProperties(p));
  EXPECT_TRUE(ran);
  // The "Crimson" entry of the table.
  EXPECT_EQ(p.mForegroundColor, 0x3C14DCu);
  EXPECT_EQ(p.mZoomMin, -500);
  EXPECT_EQ(p.mZoomMax, 4095);
}

TEST_F(HistogramPropertiesDlgTest, RefusedZoomKeepsTheDialogOpenAndCancelChangesNothing) {
  KColor colors;
  const DisplayProperties before = Overlay();
  DisplayPropertiesPresenter presenter(before, colors);
  HistogramPropertiesDlg dialog(presenter);
  QString refusal;
  // The refusal box is modal too; its text is read and the box accepted from a queued call.
  dialog.SetOnRefusalShown([&refusal](QMessageBox& box) {
    QTimer::singleShot(0, &box, [&refusal, &box] {
      refusal = box.text();
      box.accept();
    });
  });
  // Queued before exec, so it runs inside the dialog's own loop.
  QTimer::singleShot(0, &dialog, [&dialog] {
    auto* min = dialog.findChild<QLineEdit*>(QStringLiteral("zoomMinEdit"));
    auto* background = dialog.findChild<QComboBox*>(QStringLiteral("backgroundColorCombo"));
    ASSERT_TRUE(min && background);
    background->setCurrentIndex(0);
    // 40000 is not below the maximum of 32767, so the presenter refuses with kMinNotBelowMax.
    Type(min, QStringLiteral("40000"));  // not below the maximum
    QTest::keyClick(min, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());  // still open after the refusal box
    // Rejected after the background was also changed; the presenter must still hold the original
    // values.
    dialog.reject();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_EQ(refusal.toStdWString(), DisplayPropertiesPresenter::kMinNotBelowMax);
  EXPECT_EQ(presenter.Result(), before);
}

TEST_F(HistogramPropertiesDlgTest, HistogramPlotsGetDisabledZoomFields) {
  KColor colors;
  // Default properties leave the zoom disabled, yet its fields still show -2048.
  DisplayPropertiesPresenter presenter(DisplayProperties{}, colors);
  HistogramPropertiesDlg dialog(presenter);
  auto* min = dialog.findChild<QLineEdit*>(QStringLiteral("zoomMinEdit"));
  auto* max = dialog.findChild<QLineEdit*>(QStringLiteral("zoomMaxEdit"));
  ASSERT_TRUE(min && max);
  EXPECT_FALSE(min->isEnabled());
  EXPECT_FALSE(max->isEnabled());
  EXPECT_EQ(min->text(), QStringLiteral("-2048"));
  // Set KOR_SAVE_FRAMES=<dir> to look at the dialog.
  if (const char* dir = std::getenv("KOR_SAVE_FRAMES"); dir != nullptr) {
    dialog.show();
    QTest::qWait(50);
    dialog.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/DisplayProperties.png"));
  }
}

}  // namespace
