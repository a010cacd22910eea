/*
 * Wires the shared context into the main window. The window holds a client widget with two scroll
 * bars and the drawing surface, the context-menu and drag controllers, the mouse filter, the menu
 * bar and a redraw timer. Layout is done by hand in OnSize, which the client's resize drives.
 * Scroll state lives in the context's view state and is recomputed from the grid's current extent
 * on every update. InitWindow must follow construction to start the timer and the session;
 * closeEvent closes the session and runs the closed callback once.
 */
#include "shell/MainWindow.h"

#include <QCloseEvent>
#include <QResizeEvent>
#include <QScrollBar>

#include "render/KColor.h"
#include "shell/CanvasWidget.h"
#include "shell/ContextMenu.h"
#include "shell/DragController.h"
#include "shell/GridGeometry.h"
#include "shell/GridMouse.h"
#include "shell/MainMenu.h"
#include "shell/ProgramIcon.h"
#include "shell/ScrollBarActions.h"
#include "shell/TessavueContext.h"

/// The client area: tells the window its size; the window places the children itself.
class MainWindow::Client : public QWidget {
 public:
  // The client reports every resize to the window, which then places the bars and surface.
  Client(MainWindow& window) : QWidget(&window), mWindow(window) {}

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    mWindow.OnSize(event->size().width(), event->size().height());
  }

 private:
  MainWindow& mWindow;
};

// Each child takes pieces built before it: the bars and the surface use mClient as parent, and
// GridMouse takes *mDrag and *mSurface.
MainWindow::MainWindow(TessavueContext& context, QWidget* parent)
    : QMainWindow(parent),
      mContext(context),
      mClient(new Client(*this)),
      mHorizontalBar(new QScrollBar(Qt::Horizontal, mClient)),
      mVerticalBar(new QScrollBar(Qt::Vertical, mClient)),
      mSurface(new CanvasWidget(context.canvas, context.plotOpenGl, context.ui, mClient)),
      mContextMenu(std::make_unique<ContextMenuController>(context.plotContainer, context.canvas)),
      mDrag(std::make_unique<DragController>(context.canvas, context.plotContainer)),
      mMouse(new GridMouse(*this, *mDrag, *mSurface)) {
  setWindowTitle(QStringLiteral("Korvantis Tessavue"));
  BuildMainMenu(*this);
  setWindowIcon(ProgramIcon());
  setCentralWidget(mClient);
  // Placed by the first resize; until then the whole range is one page at position 0.
  for (QScrollBar* bar : {mHorizontalBar, mVerticalBar}) {
    bar->setFocusPolicy(Qt::NoFocus);
    ShowScrollBarSetting(*bar, {});
  }
  connect(mHorizontalBar, &QAbstractSlider::actionTriggered, this,
          [this](int action) { OnScrollBarAction(true, action); });
  connect(mVerticalBar, &QAbstractSlider::actionTriggered, this,
          [this](int action) { OnScrollBarAction(false, action); });
  mTimer.setInterval(kRedrawIntervalMs);
  connect(&mTimer, &QTimer::timeout, this, [this] { OnTimer(); });
  // This resize reaches OnSize through the client's resize event, which places the children for
  // the first time.
  resize(kInitialWidth, kInitialHeight);
}

MainWindow::~MainWindow() = default;

QWidget* MainWindow::ClientArea() const { return mClient; }

int MainWindow::InitWindow() {
  ViewState& view = mContext.viewState;
  ResetViewState(view);
  view.mainWindow = this;
  // The color table reports its color count into the view state.
  mContext.colorTable.GetNumColors(view.colorCount);
  mTimer.start();
  // The session is optional until here, so OnTimer and closeEvent skip it if InitWindow has not
  // run.
  mSession.emplace(mContext, OpenProgramDirectory(mContext.ui));
  mSession->Start();
  // The saved setup may have changed the grid: the bars follow it at the first resize.
  return 0;
}

void MainWindow::OnSize(int clientWidth, int clientHeight) {
  ViewState& view = mContext.viewState;
  // When ApplyClientSize returns false, nothing is placed or updated.
  if (!ScrollModel::ApplyClientSize(view, clientWidth, clientHeight)) return;
  const int band = ScrollModel::kBarThickness;
  mHorizontalBar->setGeometry(0, 0, clientWidth, band);
  // The vertical bar runs down the right edge, below the horizontal bar's band, for the view's
  // height.
  mVerticalBar->setGeometry(clientWidth - band, band, band, view.height);
  mSurface->setGeometry(0, band, view.width, view.height);
  UpdateHorizontalScrollBar();
  UpdateVerticalScrollBar();
}

void MainWindow::UpdateHorizontalScrollBar() {
  // The geometry is rebuilt from the container on each update, so the extent always reflects the
  // grid as it is now.
  const int64_t extent = GridGeometry::FromContainer(mContext.plotContainer).ExtentX();
  ShowScrollBarSetting(*mHorizontalBar, ScrollModel::UpdateHorizontal(mContext.viewState, extent));
}

void MainWindow::UpdateVerticalScrollBar() {
  const int64_t extent = GridGeometry::FromContainer(mContext.plotContainer).ExtentY();
  ShowScrollBarSetting(*mVerticalBar,
                       ScrollModel::UpdateVertical(mContext.viewState, extent,
                                                   mContext.canvas.GetStatusStripHeight()));
}

void MainWindow::OnHScroll(ScrollModel::ScrollCode code, int thumb) {
  const int64_t extent = GridGeometry::FromContainer(mContext.plotContainer).ExtentX();
  // A horizontal scroll that changes nothing skips the update and redraw; a vertical scroll always
  // does both.
  if (!ScrollModel::ScrollHorizontally(mContext.viewState, code, thumb, extent)) return;
  UpdateHorizontalScrollBar();
  OnRedraw();
}

void MainWindow::OnVScroll(ScrollModel::ScrollCode code, int thumb) {
  const int64_t extent = GridGeometry::FromContainer(mContext.plotContainer).ExtentY();
  ScrollModel::ScrollVertically(mContext.viewState, code, thumb, extent,
                                mContext.canvas.GetStatusStripHeight());
  UpdateVerticalScrollBar();
  OnRedraw();
}

void MainWindow::OnScrollBarAction(bool horizontal, int action) {
  const std::optional<ScrollModel::ScrollCode> code = ScrollCodeOfSliderAction(action);
  if (!code) return;
  QScrollBar* bar = horizontal ? mHorizontalBar : mVerticalBar;
  // The bar has moved its slider already; the handler sets the position the view gives.
  const int thumb = bar->sliderPosition();
  if (horizontal) {
    OnHScroll(*code, thumb);
  } else {
    OnVScroll(*code, thumb);
  }
  // The bar's value is the view's (an update has set it); a line left at the left edge
  // updates nothing, and this puts the slider back too.
  bar->setSliderPosition(bar->value());
}

// Each tick runs both of the session's checks, then requests a frame, so the display refreshes
// every kRedrawIntervalMs.
void MainWindow::OnTimer() {
  if (mSession) {
    mSession->Watch().Check();
    mSession->GapWatch().Check();
  }
  OnRedraw();
}

void MainWindow::OnRedraw() { mSurface->RequestFrame(); }

void MainWindow::closeEvent(QCloseEvent* event) {
  if (mSession) mSession->Close();
  mTimer.stop();
  event->accept();
  // std::exchange clears the callback before calling it, so a second close event cannot run it
  // again.
  if (mOnClosed) std::exchange(mOnClosed, nullptr)();
}
