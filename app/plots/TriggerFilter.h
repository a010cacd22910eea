#pragma once
// The trigger filters of a plot: which records of the trigger source count as triggers.
// Spike triggers may be limited to one cell (32: every cell); event triggers count only
// while the trigger source's type is "EventAcqEnt" and may have to carry a given event
// string (exact, case counting) and TTL value.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ServerObjectLists.h"
#include "records/KorDataTypes.h"

/// The trigger cell number that lets every cell trigger.
inline constexpr int kAllCells = 32;

/// Whether the 8-bit event string field (at most 128 bytes, ended by a zero byte or by the
/// field's end) read as Latin-1 equals `text`. Allocates nothing.
bool EventStringEquals(const char* field, std::wstring_view text);

/// Whether an event record passes the filters that are on.
bool EventPassesFilters(const KorDataTypes::EventRec& record, bool useEventString,
                        std::wstring_view eventString, bool useTtlValue, uint16_t ttlValue);

/// The filters at one moment, copied out of a plot (under its lock) for a walk over a file.
struct TriggerFilter {
  std::wstring sourceType = kNoSelection;
  int cellNumber = 0;
  bool useEventString = false;
  std::wstring eventString;
  bool useTtlValue = false;
  uint16_t ttlValue = 0;

  bool IsEventSource() const { return sourceType == kEventAcqEnt; }
  bool AcceptsEvent(const KorDataTypes::EventRec& record) const {
    return EventPassesFilters(record, useEventString, eventString, useTtlValue, ttlValue);
  }
  bool AcceptsCell(uint32_t cell) const {
    return cellNumber == kAllCells || static_cast<uint32_t>(cellNumber) == cell;
  }
};
