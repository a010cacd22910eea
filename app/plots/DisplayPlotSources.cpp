// Where a live plot's records come from: its sources' names and panel lines, the streams
// held for them (LiveSources), and reconnection. A File kind's sources are its FileSources.

#include <utility>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "log/LogFile.h"
#include "log/LogLevel.h"
#include "platform/StreamingClient.h"
#include "plots/DisplayPlot.h"

std::wstring FileNameOfPath(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// ---- Live sources ---------------------------------------------------------------------------

int DisplayPlot::SetStrevaDataSource1(const std::wstring& name) {
  {
    std::lock_guard lock(mLock);
    if (name == mDataSource1) return 0;
  }
  // The client calls run without the plot lock: a batch in delivery holds it.
  mLiveSources.TakeDataSource1(name);
  {
    std::lock_guard lock(mLock);
    mDataSource1 = name;
    SetPropertyLocked(kDataSource1Property, name);
    OnDataSource1ChangedLocked();
  }
  ClearData();
  NoteUnlistedSource(L"DisplayPlot::SetStrevaDataSource1", L"data source 1", name);
  return 0;
}

int DisplayPlot::SetStrevaTriggerSource(const std::wstring& name) {
  {
    std::lock_guard lock(mLock);
    if (name == mTriggerSource) return 0;
  }
  std::wstring type = mLiveSources.TakeTriggerSource(name);
  {
    std::lock_guard lock(mLock);
    mTriggerSource = name;
    mTriggerFilter.sourceType = std::move(type);
    SetPropertyLocked(kTriggerSourceProperty, name);
    UpdatePropertiesText();
  }
  ClearData();
  NoteUnlistedSource(L"DisplayPlot::SetStrevaTriggerSource", L"trigger source", name);
  return 0;
}

void DisplayPlot::NoteUnlistedSource(const wchar_t* operation, const wchar_t* role,
                                     const std::wstring& object) {
  if (object == kNoSelection || mLiveSources.IsListed(object)) return;
  StreamingClient& client = mLiveSources.Client();
  if (!client.AreWeConnected()) return;  // no server to ask yet: the connection will tell
  mLog.Log(LogLevel::NOTICE,
           fmt::format(L"{}() - The server {} does not list the object {}; the plot {} keeps it "
                       L"as its {} and waits for a server that offers it.",
                       operation, client.GetServerIPAddress(), object, GetPlotName(), role));
}

int DisplayPlot::ConnectDataSources() {
  if (!mIsLive) return SetDataSource1(GetDataSource1());
  std::wstring source;
  std::wstring trigger;
  {
    std::lock_guard lock(mLock);
    source = mDataSource1;
    trigger = mTriggerSource;
  }
  // Sources set while disconnected (or on another server) get their streams now; a source
  // the new server does not list gives its stream up.
  mLiveSources.TakeDataSource1(source);
  std::wstring type = mLiveSources.TakeTriggerSource(trigger);
  {
    std::lock_guard lock(mLock);
    mTriggerFilter.sourceType = std::move(type);
    UpdatePropertiesText();
    OnConnectedLocked();
  }
  NoteUnlistedSource(L"DisplayPlot::ConnectDataSources", L"data source 1", source);
  if (HasTriggerPlotType(mPlotType)) {
    NoteUnlistedSource(L"DisplayPlot::ConnectDataSources", L"trigger source", trigger);
  }
  return 0;
}

void DisplayPlot::DisconnectDataSources() {
  if (mIsLive) mLiveSources.ReleaseAll();
}
