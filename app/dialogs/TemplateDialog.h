#pragma once
// A Qt dialog built from a DialogTemplate: one widget per control, placed where the template
// puts it, the dialog units taken from the dialog's font (x and width in quarters of its
// average character width, y and height in eighths of its height). It is the presenters'
// DialogControls, by control id, and hands its controls' notifications to the overridable
// handlers below:
//   a combo's entry picked by the user (QComboBox::activated, so filling or selecting from
//   code notifies nothing)                                       -> SelectionChanged(id);
//   a button or check box clicked by the user (clicked, not toggled) -> Clicked(id);
//   an edit losing the keyboard focus (not to a pop-up menu)       -> FocusLost(id).
// Combos are not editable; push buttons are never default buttons, so Enter clicks nothing;
// edits marked digits-only take digits with an optional leading minus (the dialog itself
// writes negative values).
//
// UI thread only.

#include <map>
#include <string>
#include <vector>

#include <QDialog>

#include "dialogs/DialogControls.h"
#include "dialogs/DialogTemplate.h"

class TemplateDialog : public QDialog, public DialogControls {
 public:
  TemplateDialog(const DialogTemplate& dialogTemplate, QWidget* parent = nullptr);
  ~TemplateDialog() override;

  /// The widget of control `id`, or null.
  QWidget* Control(int id) const;
  /// The id of the control `widget` is or lies in; kNoControlId when none.
  int IdOf(const QWidget* widget) const;
  /// The id of the control with the keyboard focus; kNoControlId when none.
  int FocusedId() const;

  void SetEnabled(int id, bool enabled) override;
  void SetVisible(int id, bool visible) override;
  void SetText(int id, const std::wstring& text) override;
  std::wstring GetText(int id) const override;
  void SetChecked(int id, bool checked) override;
  bool IsChecked(int id) const override;
  void SetItems(int id, const std::vector<std::wstring>& items) override;
  void SetCurrentIndex(int id, int index) override;
  int GetCurrentIndex(int id) const override;
  void SetFocus(int id) override;

 protected:
  virtual void SelectionChanged(int /*id*/) {}
  virtual void Clicked(int /*id*/) {}
  virtual void FocusLost(int /*id*/) {}

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AddControl(const ControlTemplate& control, int charWidth, int charHeight);

  std::map<int, QWidget*> mControls;
};
