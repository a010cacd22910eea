/*
 * Builds a fixed-size Qt dialog from a DialogTemplate and serves it by control id. The constructor
 * measures one character cell in the dialog's 8-point font. AddControl uses that cell to turn each
 * template rectangle into pixels, creates the widget, connects its signal or event filter to the
 * protected handlers, and records it in mControls. Every accessor finds the widget through Control
 * and acts only when qobject_cast gives the kind it needs. A wrong or unknown id is therefore
 * ignored: getters return empty, false or -1.
 */
#include "dialogs/TemplateDialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

namespace {

QString ToQString(const wchar_t* text) { return QString::fromWCharArray(text); }

// Digits, with an optional leading minus.
class DigitsValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // Checks the whole string on every edit and never answers Intermediate. "-", "-12" and the empty
  // string are Acceptable, while "1-2", "+3" or a non-ASCII digit make the edit refuse the
  // keystroke.
  State validate(QString& input, int& /*pos*/) const override {
    for (qsizetype i = 0; i < input.size(); ++i) {
      const QChar c = input[i];
      if (!(c.isDigit() && c.unicode() < 0x80) && !(i == 0 && c == QLatin1Char('-'))) {
        return Invalid;
      }
    }
    return Acceptable;
  }
};

}  // namespace

TemplateDialog::TemplateDialog(const DialogTemplate& dialogTemplate, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(ToQString(dialogTemplate.caption));
  // The dialog font of the template (8 points); the dialog units follow it.
  QFont dialogFont = font();
  dialogFont.setPointSize(8);
  setFont(dialogFont);
  const QFontMetrics metrics(dialogFont);
  const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // Gives the average advance of the 52 letters, rounded to nearest: advance/26 is twice the
  // average, and +1 then /2 rounds it. A 312-pixel alphabet gives 312/26 = 12 and (12+1)/2 = 6
  // pixels.
  const int charWidth = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
  const int charHeight = metrics.height();
  // Integer division truncates: a 200 by 100 unit dialog with a 6 by 13 pixel cell is 200*6/4 =
  // 300 by 100*13/8 = 162 pixels.
  setFixedSize(dialogTemplate.width * charWidth / 4, dialogTemplate.height * charHeight / 8);
  for (const ControlTemplate& control : dialogTemplate.controls) {
    AddControl(control, charWidth, charHeight);
  }
}

TemplateDialog::~TemplateDialog() = default;

void TemplateDialog::AddControl(const ControlTemplate& control, int charWidth, int charHeight) {
  const QString caption = ToQString(control.caption);
  const int id = control.id;
  QWidget* widget = nullptr;
  switch (control.kind) {
    case ControlKind::GroupBox: widget = new QGroupBox(caption, this); break;
    case ControlKind::Label: widget = new QLabel(caption, this); break;
    case ControlKind::Edit: {
      auto* edit = new QLineEdit(caption, this);
      edit->setReadOnly((control.flags & ControlFlag::kReadOnly) != 0);
      if ((control.flags & ControlFlag::kDigitsOnly) != 0) {
        edit->setValidator(new DigitsValidator(edit));
      }
      edit->installEventFilter(this);
      widget = edit;
      break;
    }
    case ControlKind::ComboBox: {
      auto* combo = new QComboBox(this);
      combo->setEditable(false);
      combo->setMaxVisibleItems(20);
      connect(combo, &QComboBox::activated, this, [this, id] { SelectionChanged(id); });
      widget = combo;
      break;
    }
    case ControlKind::PushButton: {
      auto* button = new QPushButton(caption, this);
      button->setAutoDefault(false);
      button->setDefault(false);
      connect(button, &QAbstractButton::clicked, this, [this, id] { Clicked(id); });
      widget = button;
      break;
    }
    case ControlKind::CheckBox: {
      auto* check = new QCheckBox(caption, this);
      connect(check, &QAbstractButton::clicked, this, [this, id] { Clicked(id); });
      widget = check;
      break;
    }
  }
  // Position and size use the same conversion as the dialog size: x = 10 with a 6-pixel cell is 15
  // pixels, and y = 20 with a 13-pixel cell is 260/8 = 32.
  QRect rect(control.x * charWidth / 4, control.y * charHeight / 8, control.width * charWidth / 4,
             control.height * charHeight / 8);
  if (control.kind == ControlKind::ComboBox) {
    // The template's height includes the dropped-down list.
    rect.setHeight(widget->sizeHint().height());
  } else if (control.kind == ControlKind::CheckBox && caption.isEmpty()) {
    // expandedTo takes the larger value in each dimension, so a template too small for the bare
    // indicator grows and a larger one is kept.
    rect.setSize(rect.size().expandedTo(widget->minimumSizeHint()));
  }
  widget->setGeometry(rect);
  // Lowering puts the group box below every sibling, whatever the template order, so it never
  // covers the controls drawn inside its area.
  if (control.kind == ControlKind::GroupBox) widget->lower();
  // A control with kNoControlId cannot be reached by id. A repeated id replaces the earlier entry,
  // so lookups find only the last widget created with it.
  if (id != kNoControlId) {
    widget->setObjectName(QStringLiteral("control%1").arg(id));
    mControls[id] = widget;
  }
}

QWidget* TemplateDialog::Control(int id) const {
  const auto found = mControls.find(id);
  return found == mControls.end() ? nullptr : found->second;
}

int TemplateDialog::IdOf(const QWidget* widget) const {
  // Walks up the parents until the dialog, so a widget nested inside a control maps to that
  // control's id. The cost is depth times the number of controls.
  for (; widget != nullptr && widget != this; widget = widget->parentWidget()) {
    for (const auto& [id, control] : mControls) {
      if (control == widget) return id;
    }
  }
  return kNoControlId;
}

int TemplateDialog::FocusedId() const { return IdOf(focusWidget()); }

bool TemplateDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    const auto* focus = static_cast<QFocusEvent*>(event);
    // A context menu over the edit takes the focus only for a moment.
    if (focus->reason() != Qt::PopupFocusReason) {
      const int id = IdOf(qobject_cast<QWidget*>(watched));
      if (id != kNoControlId) FocusLost(id);
    }
  }
  // The event is never consumed here, so the edit still handles its own FocusOut.
  return QDialog::eventFilter(watched, event);
}

void TemplateDialog::SetEnabled(int id, bool enabled) {
  if (QWidget* widget = Control(id)) widget->setEnabled(enabled);
}

void TemplateDialog::SetVisible(int id, bool visible) {
  if (QWidget* widget = Control(id)) widget->setVisible(visible);
}

void TemplateDialog::SetText(int id, const std::wstring& text) {
  const QString value = QString::fromStdWString(text);
  QWidget* widget = Control(id);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(value);
    edit->setCursorPosition(0);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(value);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(value);
  }
}

std::wstring TemplateDialog::GetText(int id) const {
  QWidget* widget = Control(id);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdWString();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdWString();
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText().toStdWString();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdWString();
  return {};
}

void TemplateDialog::SetChecked(int id, bool checked) {
  if (auto* button = qobject_cast<QAbstractButton*>(Control(id))) button->setChecked(checked);
}

bool TemplateDialog::IsChecked(int id) const {
  const auto* button = qobject_cast<QAbstractButton*>(Control(id));
  return button != nullptr && button->isChecked();
}

void TemplateDialog::SetItems(int id, const std::vector<std::wstring>& items) {
  auto* combo = qobject_cast<QComboBox*>(Control(id));
  if (combo == nullptr) return;
  QStringList entries;
  for (const std::wstring& item : items) entries << QString::fromStdWString(item);
  combo->clear();
  combo->addItems(entries);
  // Clears the selection after refilling. activated fires only for the user, so no handler runs,
  // and GetCurrentIndex reports -1 until an entry is picked or set.
  combo->setCurrentIndex(-1);
}

void TemplateDialog::SetCurrentIndex(int id, int index) {
  if (auto* combo = qobject_cast<QComboBox*>(Control(id))) combo->setCurrentIndex(index);
}

int TemplateDialog::GetCurrentIndex(int id) const {
  const auto* combo = qobject_cast<QComboBox*>(Control(id));
  return combo == nullptr ? -1 : combo->currentIndex();
}

void TemplateDialog::SetFocus(int id) {
  // OtherFocusReason is not the popup reason, so an edit losing the focus this way still reports
  // FocusLost.
  if (QWidget* widget = Control(id)) widget->setFocus(Qt::OtherFocusReason);
}
