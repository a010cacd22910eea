#pragma once
// The "About Tessavue" dialog: the program's icon, "Tessavue v<version>" and OK.
//
// UI thread only.

#include <QDialog>

class QLabel;

class AboutDlg : public QDialog {
 public:
  /// The object name of the version text.
  static constexpr char kVersionTextName[] = "versionText";

  explicit AboutDlg(QWidget* parent = nullptr);

  QLabel* VersionText() const { return mVersionText; }

 private:
  QLabel* mVersionText;
};
