/*
 * Builds a modal, fixed-size dialog with the program icon on the left spanning both rows. On the
 * right are the version text from ConfigFileProcessor::kVersion and, below it, an OK button that
 * accepts.
 */
#include "shell/AboutDlg.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "commands/ConfigFileProcessor.h"
#include "shell/ProgramIcon.h"

AboutDlg::AboutDlg(QWidget* parent) : QDialog(parent), mVersionText(new QLabel(this)) {
  setWindowTitle(QStringLiteral("About Tessavue"));
  setModal(true);
  auto* icon = new QLabel(this);
  icon->setPixmap(ProgramIcon().pixmap(32, 32));
  // The object name lets the version label be found by kVersionTextName.
  mVersionText->setObjectName(QLatin1String(kVersionTextName));
  mVersionText->setText(
      QString::fromStdWString(fmt::format(L"Tessavue v{}", ConfigFileProcessor::kVersion)));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* layout = new QGridLayout(this);
  layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  layout->addWidget(mVersionText, 0, 1);
  layout->addWidget(buttons, 1, 1, Qt::AlignRight);
  layout->setHorizontalSpacing(16);
  // With a fixed size, the dialog takes the layout's size and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}
