#pragma once
// The Qt view of the "Plot Properties" dialog: template 149 as a TemplateDialog, its rules in
// PlotPropertiesPresenter, which fills it when it is built. It has no OK or Cancel: every
// control applies at once. Enter applies the focused edit and keeps the dialog open; Escape
// does nothing; closing it from its caption applies the focused edit first (nothing is
// undone). Application-modal, so no menu command runs while it is open.
//
// UI thread only.

#include "dialogs/TemplateDialog.h"

class PlotPropertiesPresenter;

class DisplayPlotPropertiesDlg : public TemplateDialog {
 public:
  /// `presenter` (not owned, its plot set) must outlive the dialog; it fills the controls now.
  explicit DisplayPlotPropertiesDlg(PlotPropertiesPresenter& presenter, QWidget* parent = nullptr);

  void reject() override;

 protected:
  void SelectionChanged(int id) override;
  void Clicked(int id) override;
  void FocusLost(int id) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  PlotPropertiesPresenter& mPresenter;
};
