// The request-level rows of the field catalogue, written once. Each row is
// ROW(id, encoding, member of ZrCommRequest, presence bit or -1, sent only
// when its text is not empty). The table that tools read (request_fields.cpp)
// and the per-id code of the decoder and the encoder are all expanded from
// this one list, so a wire fact changes in one place.
#ifndef ZRCOMM_SRC_RECORDS_REQUEST_FIELD_LIST_H
#define ZRCOMM_SRC_RECORDS_REQUEST_FIELD_LIST_H

// clang-format off
#define ZR_REQUEST_FIELD_LIST(ROW)          \
  ROW(1, kValue, type, 0, false)            \
  ROW(3, kRaw, field03, 2, false)           \
  ROW(4, kRaw, field04, 1, false)           \
  ROW(5, kText, field05, 3, false)          \
  ROW(6, kFlag, field06, 4, false)          \
  ROW(7, kRaw, field07, 5, false)           \
  ROW(8, kRaw, field08, 6, false)           \
  ROW(9, kRaw, field09, 7, false)           \
  ROW(10, kRaw, field10, 8, false)          \
  ROW(11, kTextCleared, field11, 9, false)  \
  ROW(12, kRaw, field12, 10, false)         \
  ROW(13, kText, field13, 11, false)        \
  ROW(14, kRaw, field14, 12, false)         \
  ROW(15, kValue, field15, 13, false)       \
  ROW(16, kRaw, field16, 14, false)         \
  ROW(17, kRaw, field17, 15, false)         \
  ROW(18, kText, field18, 16, false)        \
  ROW(19, kValue, field19, 17, false)       \
  ROW(20, kValue, field20, 18, false)       \
  ROW(21, kText, field21, 19, false)        \
  ROW(27, kValue, field27, 24, false)       \
  ROW(28, kValue, field28, 25, false)       \
  ROW(29, kValue, field29, 26, false)       \
  ROW(30, kValue, field30, 27, false)       \
  ROW(31, kText, field31, 28, false)        \
  ROW(32, kRaw, srcAddr, 29, false)         \
  ROW(35, kBytes, field35, -1, false)       \
  ROW(36, kValue, field36, -1, false)       \
  ROW(37, kValue, field37, -1, false)       \
  ROW(38, kValue, field38, -1, false)       \
  ROW(40, kText, field40, -1, false)        \
  ROW(41, kText, field41, -1, false)        \
  ROW(49, kText, field49, -1, false)        \
  ROW(50, kValue, field50, -1, false)       \
  ROW(54, kText, field54, -1, false)        \
  ROW(55, kShortValue, field55, -1, false)  \
  ROW(56, kShortValue, field56, -1, false)  \
  ROW(57, kShortValue, field57, -1, false)  \
  ROW(58, kText, field58, -1, false)        \
  ROW(60, kValue, field60, 17, false) /* shares the bit of field 19 */ \
  ROW(61, kValue, field61, -1, false)       \
  ROW(62, kShortValue, field62, -1, false)  \
  ROW(63, kText, field63, -1, false)        \
  ROW(64, kValue, field64, -1, false)       \
  ROW(66, kText, field66, -1, false)        \
  ROW(67, kText, field67, -1, false)        \
  ROW(68, kText, field68, -1, false)        \
  ROW(69, kText, field69, -1, false)        \
  ROW(70, kShortValue, field70, -1, false)  \
  ROW(74, kValue, field74, -1, false)       \
  ROW(75, kText, field75, -1, false)        \
  ROW(80, kText, field80, -1, false)        \
  ROW(81, kText, field81, -1, true)
// clang-format on

#endif  // ZRCOMM_SRC_RECORDS_REQUEST_FIELD_LIST_H
