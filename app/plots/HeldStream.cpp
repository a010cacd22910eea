/*
 * Tracks the one stream a plot source holds: Take closes any other held stream before opening a
 * listed object's, and Release closes it and forgets the name.
 */
#include "plots/HeldStream.h"

#include "platform/ServerObjectLists.h"
#include "platform/StreamingClient.h"

int HeldStream::Take(const std::wstring& object, const ServerObjectLists& lists,
                     StreamingClient& client) {
  const int index = object == kNoSelection ? -1 : lists.IndexOf(object);
  // A held object that the lists no longer name falls through and is released.
  if (mHeld && index >= 0 && mObject == object) return index;
  Release(client);
  if (index >= 0) {
    client.OpenStream(object);
    mObject = object;
    mHeld = true;
  }
  return index;
}

void HeldStream::Release(StreamingClient& client) {
  if (!mHeld) return;
  client.CloseStream(mObject);
  mObject.clear();
  mHeld = false;
}
