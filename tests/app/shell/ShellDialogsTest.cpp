// Runs under xvfb-run: the connection and about dialogs as QtUiServices shows them.
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "shell/AboutDlg.h"
#include "shell/NetworkingDlg.h"
#include "shell/QtUiServices.h"
#include "support/qt/QtTestSuite.h"

namespace {

// Fixture whose tests drive real dialogs through a hook that QtUiServices calls when it shows one.
class ShellDialogsTest : public KorTest::QtTestSuite {
 protected:
  /// Runs `act` on the dialog once its modal loop runs.
  void OnDialog(std::function<void(QDialog&)> act) {
    // The zero-delay timer queues act until the dialog's own modal loop handles events. Because
    // the dialog is its context, the timer is dropped if the dialog goes away first.
    ui.SetOnDialogShown([act](QDialog& dialog) {
      QTimer::singleShot(0, &dialog, [act, &dialog] { act(dialog); });
    });
  }

  QtUiServices ui;
};

// Filled inside the dialog's callback and checked after AskServerName returns.
struct Seen {
  QString title;
  QString label;
  QString offered;
  bool focused = false;
};

TEST_F(ShellDialogsTest, ConnectionDialogOffersTheNameAndOkTakesWhatWasTyped) {
  Seen seen;
  OnDialog([&seen](QDialog& dialog) {
    auto* edit = dialog.findChild<QLineEdit*>(QLatin1String(NetworkingDlg::kServerNameEditName));
    ASSERT_NE(edit, nullptr);
    seen.title = dialog.windowTitle();
    seen.label = dialog.findChild<QLabel*>()->text();
    seen.offered = edit->text();
    // The window's focus child (without a window manager the window itself is not active).
    seen.focused = dialog.focusWidget() == edit;
    edit->setText(QStringLiteral("rig-7:26090"));
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  // The starting name is what the edit should offer, and Ok replaces it with the typed text.
  std::wstring name = L"this-pc";
  EXPECT_TRUE(ui.AskServerName(name));
  EXPECT_EQ(seen.title, QStringLiteral("Connection Properties"));
  EXPECT_EQ(seen.label, QStringLiteral("Computer Name or IP Address"));
  EXPECT_EQ(seen.offered, QStringLiteral("this-pc"));
  EXPECT_TRUE(seen.focused);
  EXPECT_EQ(name, L"rig-7:26090");
}

TEST_F(ShellDialogsTest, CancelKeepsTheName) {
  OnDialog([](QDialog& dialog) {
    dialog.findChild<QLineEdit*>()->setText(QStringLiteral("typed but cancelled"));
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
  });
  // Cancel must leave this name as it was, whatever was typed.
  std::wstring name = L"192.168.1.20";
  EXPECT_FALSE(ui.AskServerName(name));
  EXPECT_EQ(name, L"192.168.1.20");
}

TEST_F(ShellDialogsTest, AboutShowsTheVersion) {
  QString title;
  QString text;
  bool icon = false;
  OnDialog([&](QDialog& dialog) {
    title = dialog.windowTitle();
    text = dialog.findChild<QLabel*>(QLatin1String(AboutDlg::kVersionTextName))->text();
    // The icon counts as shown if any label in the dialog carries a pixmap.
    for (QLabel* label : dialog.findChildren<QLabel*>()) icon = icon || !label->pixmap().isNull();
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  ui.ShowAbout();
  EXPECT_EQ(title, QStringLiteral("About Tessavue"));
  EXPECT_EQ(text, QStringLiteral("Tessavue v1.2.0"));
  EXPECT_TRUE(icon);
}

}  // namespace
