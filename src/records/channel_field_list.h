// The channel rows of the field catalogue, written once. Each row is
// ROW(id, encoding, member of ZrChConf, presence bit or -1, false); the map
// switch, which fills no member, is MAP_SWITCH(id). The table that tools
// read (channel_fields.cpp) and the per-id code of the decoder and the
// encoder are all expanded from this one list.
#ifndef ZRCOMM_SRC_RECORDS_CHANNEL_FIELD_LIST_H
#define ZRCOMM_SRC_RECORDS_CHANNEL_FIELD_LIST_H

// clang-format off
#define ZR_CHANNEL_FIELD_LIST(ROW, MAP_SWITCH)  \
  ROW(23, kValue, field23, 20, false)           \
  ROW(24, kText, field24, 21, false)            \
  ROW(25, kValue, field25, 22, false)           \
  ROW(26, kText, field26, 23, false)            \
  ROW(33, kFlag, field33, 30, false)            \
  ROW(39, kFlag, field39, -1, false)            \
  ROW(42, kPresetPiece, presets, -1, false)     \
  ROW(43, kText, field43, -1, false)            \
  ROW(44, kText, field44, -1, false)            \
  ROW(45, kFlag4, field45, -1, false)           \
  ROW(46, kValue, field46, -1, false)           \
  ROW(47, kValue, field47, -1, false)           \
  ROW(48, kText, field48, -1, false)            \
  ROW(51, kValue, field51, -1, false)           \
  ROW(52, kText, field52, -1, false)            \
  ROW(53, kValue, field53, -1, false)           \
  MAP_SWITCH(59)                                \
  ROW(65, kFlag4, field65, -1, false)           \
  ROW(72, kValue, field72, -1, false)           \
  ROW(73, kFlag4, field73, -1, false)           \
  ROW(76, kValue, field76, -1, false)           \
  ROW(77, kPresetPiece, presets, -1, false)     \
  ROW(78, kPresetPiece, presets, -1, false)     \
  ROW(79, kPresetPiece, presets, -1, false)
// clang-format on

#endif  // ZRCOMM_SRC_RECORDS_CHANNEL_FIELD_LIST_H
