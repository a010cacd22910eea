/*
 * Routes each source's take and release to its own HeldStream, all sharing one client and one
 * object list; destruction releases whatever is still held.
 */
#include "plots/LiveSources.h"

#include "platform/ServerObjectLists.h"

LiveSources::~LiveSources() { ReleaseAll(); }

void LiveSources::ReleaseAll() {
  mDataSource2.Release(mClient);
  mDataSource1.Release(mClient);
  mTriggerSource.Release(mClient);
}

bool LiveSources::IsListed(const std::wstring& object) const {
  return object != kNoSelection && mLists.IndexOf(object) >= 0;
}

void LiveSources::TakeDataSource1(const std::wstring& object) {
  mDataSource1.Take(object, mLists, mClient);
}

void LiveSources::TakeDataSource2(const std::wstring& object) {
  mDataSource2.Take(object, mLists, mClient);
}

std::wstring LiveSources::TakeTriggerSource(const std::wstring& object) {
  const int index = mTriggerSource.Take(object, mLists, mClient);
  // The type is read at the index Take found, so it belongs to the first list entry named
  // `object`.
  return index >= 0 ? mLists.ServerObjectTypes[index] : std::wstring(kNoSelection);
}
