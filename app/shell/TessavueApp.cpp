/*
 * Builds and shows the main window and connects the UI services to it and to the context.
 */
#include "shell/TessavueApp.h"

#include "shell/MainWindow.h"
#include "shell/QtUiServices.h"
#include "shell/TessavueContext.h"

TessavueApp::TessavueApp(TessavueContext& context, QtUiServices* qtUi)
    : mContext(context), mQtUi(qtUi) {}

TessavueApp::~TessavueApp() {
  if (mQtUi) {
    // Cleared here, because the window itself is deleted with its member after this body.
    mQtUi->SetParentWidget(nullptr);
    mQtUi->SetPlotPropertiesSources(nullptr, nullptr);
  }
}

bool TessavueApp::InitInstance() {
  mMainWindow = std::make_unique<MainWindow>(mContext);
  if (mQtUi) {
    // Set before InitWindow, so boxes shown during set-up already have the window as owner.
    mQtUi->SetParentWidget(mMainWindow.get());
    mQtUi->SetPlotPropertiesSources(&mContext.plotContainer, &mContext.serverObjects);
  }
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
