/*
 * Builds the Display Properties dialog's widgets by hand and moves values between them and a
 * DisplayPropertiesPresenter. The constructor lays out three group boxes and the button box, then
 * fills the controls from the presenter's Init through Show. OK runs accept, which hands the form
 * from Read to the presenter and closes the dialog only when nothing is refused. Show and Read are
 * inverses over the same controls; the colour names are kept aside so that the form Read returns
 * carries the list it was shown with. Cancel goes straight to QDialog::reject, so only an accepted
 * OK stores anything in the presenter.
 */
#include "dialogs/HistogramPropertiesDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/UiServices.h"

namespace {

QString ToQString(const std::wstring& text) { return QString::fromStdWString(text); }

// Each colour combo gets an object name so it can be found with findChild, and shows up to 20
// colours before its list scrolls.
QComboBox* ColorCombo(const char* name, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QString::fromLatin1(name));
  combo->setMaxVisibleItems(20);
  return combo;
}

}  // namespace

HistogramPropertiesDlg::HistogramPropertiesDlg(DisplayPropertiesPresenter& presenter,
                                               QWidget* parent)
    : QDialog(parent), mPresenter(presenter) {
  setWindowTitle(QStringLiteral("Display Properties"));
  setModal(true);

  auto* colors = new QGroupBox(QStringLiteral("Color Selection"), this);
  auto* colorLayout = new QVBoxLayout(colors);
  mBackgroundColorCombo = ColorCombo("backgroundColorCombo", colors);
  mForegroundColorCombo = ColorCombo("foregroundColorCombo", colors);
  mAxisColorCombo = ColorCombo("axisColorCombo", colors);
  colorLayout->addWidget(new QLabel(QStringLiteral("Background Color"), colors));
  colorLayout->addWidget(mBackgroundColorCombo);
  colorLayout->addWidget(new QLabel(QStringLiteral("Foreground Color"), colors));
  colorLayout->addWidget(mForegroundColorCombo);
  colorLayout->addWidget(new QLabel(QStringLiteral("Axis Color"), colors));
  colorLayout->addWidget(mAxisColorCombo);

  auto* options = new QGroupBox(QStringLiteral("Display Options"), this);
  auto* optionLayout = new QVBoxLayout(options);
  mShowTitleCheck = new QCheckBox(QStringLiteral("Show Title"), options);
  mShowTitleCheck->setObjectName(QStringLiteral("showTitleCheck"));
  mShowAxisLabelsCheck = new QCheckBox(QStringLiteral("Show Axis Labels"), options);
  mShowAxisLabelsCheck->setObjectName(QStringLiteral("showAxisLabelsCheck"));
  mShowStatisticsCheck = new QCheckBox(QStringLiteral("Show Statistics"), options);
  mShowStatisticsCheck->setObjectName(QStringLiteral("showStatisticsCheck"));
  optionLayout->addWidget(mShowTitleCheck);
  optionLayout->addWidget(mShowAxisLabelsCheck);
  optionLayout->addWidget(mShowStatisticsCheck);

  auto* zoom = new QGroupBox(QStringLiteral("Vertical Zoom"), this);
  auto* zoomLayout = new QGridLayout(zoom);
  mZoomMinLabel = new QLabel(QStringLiteral("Min:"), zoom);
  mZoomMaxLabel = new QLabel(QStringLiteral("Max:"), zoom);
  mZoomMinEdit = new QLineEdit(zoom);
  mZoomMinEdit->setObjectName(QStringLiteral("zoomMinEdit"));
  mZoomMaxEdit = new QLineEdit(zoom);
  mZoomMaxEdit->setObjectName(QStringLiteral("zoomMaxEdit"));
  zoomLayout->addWidget(mZoomMinLabel, 0, 0);
  zoomLayout->addWidget(mZoomMinEdit, 0, 1);
  zoomLayout->addWidget(mZoomMaxLabel, 1, 0);
  zoomLayout->addWidget(mZoomMaxEdit, 1, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // OK is the default button, so Enter in an edit goes through accept and its checks.
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &HistogramPropertiesDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &HistogramPropertiesDlg::reject);

  // Options, zoom and buttons stack in the right column; the stretch keeps the buttons at the
  // bottom when the colour column is taller.
  auto* right = new QVBoxLayout;
  right->addWidget(options);
  right->addWidget(zoom);
  right->addStretch(1);
  right->addWidget(buttons);
  auto* layout = new QGridLayout(this);
  layout->addWidget(colors, 0, 0);
  layout->addLayout(right, 0, 1);

  // Filled last, once every control that Show writes to exists.
  Show(mPresenter.Init());
}

HistogramPropertiesDlg::~HistogramPropertiesDlg() = default;

void HistogramPropertiesDlg::SetOnRefusalShown(std::function<void(QMessageBox&)> hook) {
  mOnRefusalShown = std::move(hook);
}

void HistogramPropertiesDlg::Show(const DisplayPropertiesForm& form) {
  QStringList names;
  for (const std::wstring& name : form.colorNames) names << ToQString(name);
  // All three combos get the same list, so one index means the same colour in each.
  for (QComboBox* combo : {mBackgroundColorCombo, mForegroundColorCombo, mAxisColorCombo}) {
    combo->clear();
    combo->addItems(names);
  }
  // An index of -1 leaves a combo with no current entry. Read hands it back as -1, and the
  // presenter then keeps that colour.
  mBackgroundColorCombo->setCurrentIndex(form.backgroundIndex);
  mForegroundColorCombo->setCurrentIndex(form.foregroundIndex);
  mAxisColorCombo->setCurrentIndex(form.axisIndex);
  mShowTitleCheck->setChecked(form.showTitle);
  mShowAxisLabelsCheck->setChecked(form.showAxisLabels);
  mShowStatisticsCheck->setChecked(form.showStatistics);
  mZoomMinEdit->setText(ToQString(form.zoomMin));
  mZoomMaxEdit->setText(ToQString(form.zoomMax));
  // The two labels follow their edits, so a disabled zoom is greyed as a whole.
  for (QWidget* w :
       std::initializer_list<QWidget*>{mZoomMinLabel, mZoomMaxLabel, mZoomMinEdit, mZoomMaxEdit})
    w->setEnabled(form.zoomEnabled);
  mColorNames = form.colorNames;
}

DisplayPropertiesForm HistogramPropertiesDlg::Read() const {
  DisplayPropertiesForm form;
  form.colorNames = mColorNames;
  form.backgroundIndex = mBackgroundColorCombo->currentIndex();
  form.foregroundIndex = mForegroundColorCombo->currentIndex();
  form.axisIndex = mAxisColorCombo->currentIndex();
  form.showTitle = mShowTitleCheck->isChecked();
  form.showAxisLabels = mShowAxisLabelsCheck->isChecked();
  form.showStatistics = mShowStatisticsCheck->isChecked();
  form.zoomMin = mZoomMinEdit->text().toStdWString();
  form.zoomMax = mZoomMaxEdit->text().toStdWString();
  // Taken from the minimum edit, which Show enabled or disabled together with the other three.
  form.zoomEnabled = mZoomMinEdit->isEnabled();
  return form;
}

void HistogramPropertiesDlg::accept() {
  const std::optional<DisplayPropertiesRefusal> refusal = mPresenter.Accept(Read());
  if (!refusal) {
    QDialog::accept();
    return;
  }
  // The refusal names the edit to return to; for example, a minimum not below the maximum comes
  // back on the minimum.
  QLineEdit* field =
      refusal->field == DisplayPropertiesField::ZoomMin ? mZoomMinEdit : mZoomMaxEdit;
  QMessageBox box(QMessageBox::Warning, ToQString(kFrameworkTitle), ToQString(refusal->message),
                  QMessageBox::Ok, this);
  // The hook runs before exec, while the box exists but its event loop has not started.
  if (mOnRefusalShown) mOnRefusalShown(box);
  box.exec();
  // After the box closes, the offending text is selected so typing replaces it. The dialog stays
  // open because QDialog::accept is not called.
  field->setFocus();
  field->selectAll();
}
