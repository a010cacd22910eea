#pragma once
// The Qt view of every plot's "Display Properties" dialog: three colour combos, three check
// boxes and the two vertical-zoom edits, OK (the default button) and Cancel. Its rules live in
// the presenter; OK hands the controls' values to DisplayPropertiesPresenter::Accept and closes
// only when they are accepted, otherwise it shows why and keeps the dialog open on the field.
// UI thread only.

#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "dialogs/DisplayPropertiesPresenter.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;

class HistogramPropertiesDlg : public QDialog {
 public:
  /// `presenter` (not owned) must outlive the dialog; the controls show its Init().
  explicit HistogramPropertiesDlg(DisplayPropertiesPresenter& presenter, QWidget* parent = nullptr);
  ~HistogramPropertiesDlg() override;

  /// Called with each refusal box just before it is shown (tests dismiss it).
  void SetOnRefusalShown(std::function<void(QMessageBox&)> hook);

  void accept() override;

 private:
  void Show(const DisplayPropertiesForm& form);
  DisplayPropertiesForm Read() const;

  DisplayPropertiesPresenter& mPresenter;
  std::vector<std::wstring> mColorNames;
  QComboBox* mBackgroundColorCombo = nullptr;
  QComboBox* mForegroundColorCombo = nullptr;
  QComboBox* mAxisColorCombo = nullptr;
  QCheckBox* mShowTitleCheck = nullptr;
  QCheckBox* mShowAxisLabelsCheck = nullptr;
  QCheckBox* mShowStatisticsCheck = nullptr;
  QLabel* mZoomMinLabel = nullptr;
  QLabel* mZoomMaxLabel = nullptr;
  QLineEdit* mZoomMinEdit = nullptr;
  QLineEdit* mZoomMaxEdit = nullptr;
  std::function<void(QMessageBox&)> mOnRefusalShown;
};
