#include "dialogs/DisplayPlotPropertiesDlg.h"

#include <QKeyEvent>

#include "dialogs/PlotPropertiesPresenter.h"
#include "dialogs/PlotPropertiesTemplate.h"

DisplayPlotPropertiesDlg::DisplayPlotPropertiesDlg(PlotPropertiesPresenter& presenter,
                                                   QWidget* parent)
    : TemplateDialog(PlotPropertiesTemplate(), parent), mPresenter(presenter) {
  setWindowModality(Qt::ApplicationModal);
  mPresenter.Init(*this);
}

void DisplayPlotPropertiesDlg::SelectionChanged(int id) { mPresenter.OnSelChange(id); }

void DisplayPlotPropertiesDlg::Clicked(int id) { mPresenter.OnClicked(id); }

void DisplayPlotPropertiesDlg::FocusLost(int id) { mPresenter.OnKillFocus(id); }

void DisplayPlotPropertiesDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // An edit hands Enter on to the dialog: it applies the edit, and nothing closes.
      if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        mPresenter.OnEnter(FocusedId());
      }
      event->accept();
      return;
    case Qt::Key_Escape: event->accept(); return;
    default: TemplateDialog::keyPressEvent(event);
  }
}

void DisplayPlotPropertiesDlg::reject() {
  // The caption's close: the value typed last into the focused edit is applied as well.
  mPresenter.OnKillFocus(FocusedId());
  TemplateDialog::reject();
}
