/*
 * Gives each addressable control of the plot-properties dialog a fixed integer id and declares the
 * function that hands out its template. The same ids are used by the template table that places
 * the controls and by the notifications that report which control acted. Each value appears once,
 * so a notification's id names exactly one control.
 */
#pragma once
// Template 149, "Plot Properties": the plot-properties dialog's controls and their ids.

#include "dialogs/DialogTemplate.h"

/// The controls of the plot-properties dialog, by id.
namespace PlotPropertiesId {
// The three browse buttons lie apart from the run that starts at 1225, in the order data source 1,
// trigger source, data source 2.
inline constexpr int kBrowseDataSource1 = 1028;
inline constexpr int kBrowseTriggerSource = 1029;
inline constexpr int kBrowseDataSource2 = 1030;
// The ids from here up are assigned as listed, not in tab order; for example, the first two combos
// are 1225 and 1226, but the trigger combo is 1236.
inline constexpr int kDataSource1Combo = 1225;
inline constexpr int kDataSource2Combo = 1226;
inline constexpr int kNumBinsEdit = 1227;
inline constexpr int kPreTriggerTimeEdit = 1228;
inline constexpr int kPostTriggerTimeEdit = 1229;
inline constexpr int kArtifactTimeEdit = 1230;
inline constexpr int kBinTimeEdit = 1231;
inline constexpr int kEventStringEdit = 1232;
inline constexpr int kMaxTrialsEdit = 1233;
inline constexpr int kDataSource1CellCombo = 1234;
inline constexpr int kDataSource2CellCombo = 1235;
inline constexpr int kTriggerSourceCombo = 1236;
inline constexpr int kDataSource1CellsEdit = 1237;
inline constexpr int kLogXAxisCheck = 1238;
inline constexpr int kTriggerCellCombo = 1239;
inline constexpr int kDataSource2CellsEdit = 1240;
inline constexpr int kClearBeforeTriggerCheck = 1242;
inline constexpr int kTtlValueEdit = 1243;
inline constexpr int kClearDataSource1Cells = 1244;
inline constexpr int kClearDataSource2Cells = 1245;
inline constexpr int kDataSource2Label = 1246;
inline constexpr int kTtlHexEdit = 1247;
inline constexpr int kTriggerCellLabel = 1248;
inline constexpr int kDataSource1FileEdit = 1249;
inline constexpr int kDataSource1CellsLabel = 1250;
inline constexpr int kDataSource2CellsLabel = 1251;
inline constexpr int kNumBinsLabel = 1252;
inline constexpr int kMaxTrialsLabel = 1253;
inline constexpr int kPreTriggerTimeLabel = 1254;
inline constexpr int kPostTriggerTimeLabel = 1255;
inline constexpr int kArtifactTimeLabel = 1256;
inline constexpr int kBinTimeLabel = 1257;
inline constexpr int kTriggerFileEdit = 1258;
inline constexpr int kDataSource2FileEdit = 1259;
inline constexpr int kAutoScaleCheck = 1260;
inline constexpr int kUseEventStringCheck = 1262;
inline constexpr int kUseTtlCheck = 1263;
inline constexpr int kHexLabel = 1264;
inline constexpr int kTtlBitsLabel = 1265;
/// The TTL value's bit boxes: bit i is control kTtlBit0 + i, i = 0..15.
inline constexpr int kTtlBit0 = 1266;
// With 16 bits the boxes take ids 1266 to 1281, ending just below kUpdatePlotData at 1282, so
// adding a bit would collide with it.
inline constexpr int kTtlBitCount = 16;
inline constexpr int kUpdatePlotData = 1282;
inline constexpr int kTriggerSourceLabel = 1283;
}  // namespace PlotPropertiesId

/// The dialog: 353 x 268 dialog units, its controls in tab order.
const DialogTemplate& PlotPropertiesTemplate();
