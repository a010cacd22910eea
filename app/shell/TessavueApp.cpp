#include "shell/TessavueApp.h"

#include "shell/MainWindow.h"
#include "shell/QtUiServices.h"

TessavueApp::TessavueApp(TessavueContext& context, QtUiServices* qtUi)
    : mContext(context), mQtUi(qtUi) {}

TessavueApp::~TessavueApp() {
  if (mQtUi) mQtUi->SetParentWidget(nullptr);
}

bool TessavueApp::InitInstance() {
  mMainWindow = std::make_unique<MainWindow>(mContext);
  if (mQtUi) mQtUi->SetParentWidget(mMainWindow.get());
  if (mMainWindow->InitWindow() != 0) {
    mMainWindow.reset();
    return false;
  }
  mMainWindow->show();
  mMainWindow->raise();
  mMainWindow->activateWindow();
  mMainWindow->setCursor(Qt::ArrowCursor);
  return true;
}
