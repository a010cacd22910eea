/*
 * Adapts the streaming client's callbacks to the plot container. The record callbacks go straight
 * to the container's own functions, while the gap and clock callbacks are translated into the
 * container's types here. Each registration passes the container as its context pointer.
 */
#include "shell/StrevaCallbacks.h"

#include <string>

#include "StrevaClient.h"
#include "container/PlotContainer.h"

namespace {

void OnStreamGap(void* context, const KorStreva::StreamGap* gap, const wchar_t* objectName) {
  if (gap == nullptr) return;
  StreamGap told;
  told.first = gap->firstTimestamp;
  told.last = gap->lastTimestamp;
  told.droppedRecords = gap->droppedRecords;
  // Every reason other than ConnectionLost is counted as falling behind.
  told.reason = gap->reason == KorStreva::GapReason::ConnectionLost
                    ? StreamGapReason::ConnectionLost
                    : StreamGapReason::FellBehind;
  // The context is the container registered below. A null object name becomes an empty one.
  static_cast<PlotContainer*>(context)->AddStreamGap(
      told, objectName ? std::wstring(objectName) : std::wstring());
}

void OnNewClock(void* context, const KorStreva::ClockStart* start) {
  if (start == nullptr) return;
  NewClock told;
  told.run = start->run;
  static_cast<PlotContainer*>(context)->StartOnNewClock(told);
}

}  // namespace

void AttachStrevaCallbacks(KorStreva::StrevaClient& client, PlotContainer& container) {
  client.SetCallbackFunctionSE(&PlotContainer::StrevaCallbackSE, &container);
  client.SetCallbackFunctionST(&PlotContainer::StrevaCallbackST, &container);
  client.SetCallbackFunctionTT(&PlotContainer::StrevaCallbackTT, &container);
  client.SetCallbackFunctionCSC(&PlotContainer::StrevaCallbackCSC, &container);
  client.SetCallbackFunctionEV(&PlotContainer::StrevaCallbackEV, &container);
  client.SetCallbackFunctionGap(&OnStreamGap, &container);
  client.SetCallbackFunctionClock(&OnNewClock, &container);
}
