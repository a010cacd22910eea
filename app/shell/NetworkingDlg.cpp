/*
 * Builds the connection dialog: a label bound to a line edit above OK and Cancel buttons wired to
 * accept and reject, at a fixed size. The caller fills the field before exec and reads it back
 * after an accepted OK. Each time the dialog appears, showEvent moves the keyboard focus into the
 * field.
 */
#include "shell/NetworkingDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

NetworkingDlg::NetworkingDlg(QWidget* parent)
    : QDialog(parent), mServerNameEdit(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("Connection Properties"));
  setModal(true);
  auto* label = new QLabel(QStringLiteral("Computer Name or IP Address"), this);
  // The fixed object name lets code find the field by name.
  mServerNameEdit->setObjectName(QLatin1String(kServerNameEditName));
  mServerNameEdit->setMinimumWidth(200);
  label->setBuddy(mServerNameEdit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(mServerNameEdit);
  layout->addWidget(buttons);
  // SetFixedSize keeps the dialog at its layout's size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void NetworkingDlg::SetServerName(const std::wstring& name) {
  mServerNameEdit->setText(QString::fromStdWString(name));
}

std::wstring NetworkingDlg::GetServerName() const { return mServerNameEdit->text().toStdWString(); }

void NetworkingDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Focus is set after the base showEvent, so it lands on the field once the dialog is shown.
  mServerNameEdit->setFocus(Qt::OtherFocusReason);
}
