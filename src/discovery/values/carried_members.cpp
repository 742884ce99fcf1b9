// Carried members by presence bits or by layout.
#include "zrcomm/carried_members.h"

#include <algorithm>

#include "zrcomm/layouts.h"

namespace {

// A negative bit means that the row has no presence bit. It is tested first because shifting by a
// negative count is undefined; the bit must also be below 32.
bool BitSet(uint32_t mask, int bit) {
  return bit >= 0 && (mask & (1u << bit)) != 0;
}

bool Listed(const std::vector<const ZrFieldInfo*>& rows, const ZrFieldInfo* row) {
  // The preset ids share one member: they reach it through one accessor.
  return std::any_of(rows.begin(), rows.end(), [row](const ZrFieldInfo* other) {
    return other->memberBytes == row->memberBytes;
  });
}

enum class Judge { kByPresence, kByLayout };

// The mask decides when judging by presence and the row has a bit of its own. Otherwise the layout
// rule applies: a row is carried unless it may be omitted and its member is empty.
bool Carried(const ZrFieldInfo& row, const ZrCommRequest& record, Judge judge) {
  if (judge == Judge::kByPresence && row.presenceBit >= 0) {
    return BitSet(record.fieldMask, row.presenceBit);
  }
  if (!row.omitWhenEmpty) return true;
  const unsigned char* member = row.In(record);
  // Emptiness is judged by the first byte alone.
  return member != nullptr && member[0] != 0;
}

// Appends in the order of the ids, which becomes the order of the result. Ids without a row or a
// member are skipped, as are those whose member is already listed.
void AddCarried(const uint8_t* ids, int count, const ZrCommRequest& record, Judge judge,
                std::vector<const ZrFieldInfo*>& rows) {
  for (int i = 0; i < count; ++i) {
    const ZrFieldInfo* row = ZrFindField(ids[i]);
    if (row != nullptr && row->member != nullptr && !Listed(rows, row) &&
        Carried(*row, record, judge)) {
      rows.push_back(row);
    }
  }
}

// Rows of a scope whose presence bit is set though no row already listed
// has that bit: members the layout does not send but the datagram held.
void AddUnexplained(const ZrFieldInfo* table, int count, uint32_t mask,
                    std::vector<const ZrFieldInfo*>& rows) {
  // With mask 0b1010 and a listed row on bit 3, explained is 0b1000, so bit 1 is left to account
  // for.
  uint32_t explained = 0;
  for (const ZrFieldInfo* row : rows) {
    if (row->presenceBit >= 0) explained |= 1u << row->presenceBit;
  }
  for (int i = 0; i < count; ++i) {
    const ZrFieldInfo& row = table[i];
    // The explained bits are not updated in this loop, so two rows that share a leftover bit are
    // both added if their members differ.
    if (row.member == nullptr || !BitSet(mask & ~explained, row.presenceBit) || Listed(rows, &row))
      continue;
    rows.push_back(&row);
  }
}

ZrCarriedMembers Members(const ZrCommRequest& record, Judge judge) {
  ZrCarriedMembers carried;
  carried.request.reserve(64);
  int count = 0;
  const uint8_t* header = ZrHeaderFields(&count);
  AddCarried(header, count, record, judge, carried.request);
  const ZrLayout* layout = ZrFindLayout(record.type);
  if (layout != nullptr)
    AddCarried(layout->body, layout->bodyCount, record, judge, carried.request);
  const ZrFieldInfo* requestRows = ZrRequestFields(&count);
  if (judge == Judge::kByPresence) {
    // Has to follow the header and body passes, since the rows they listed determine which bits
    // count as explained.
    AddUnexplained(requestRows, count, record.fieldMask, carried.request);
  }

  // A layout with a channel block settles the channel rows by itself. Without one, they come from
  // the mask, and then just for a record that holds channels.
  if (layout != nullptr && layout->channelBlock != nullptr) {
    AddCarried(layout->channelBlock, layout->channelBlockCount, record, judge, carried.channel);
  } else if (judge == Judge::kByPresence &&
             (!record.channels.empty() || !record.channels2.empty())) {
    const ZrFieldInfo* channelRows = ZrChannelFields(&count);
    AddUnexplained(channelRows, count, record.fieldMask, carried.channel);
  }
  return carried;
}

}  // namespace

ZrCarriedMembers ZrMembersCarried(const ZrCommRequest& record) {
  return Members(record, Judge::kByPresence);
}

ZrCarriedMembers ZrMembersSent(const ZrCommRequest& record) {
  return Members(record, Judge::kByLayout);
}

ZrCarriedMembers ZrMembersShown(const ZrCommRequest& record) {
  // A zero mask has no presence information to judge by, so the layout decides instead.
  return record.fieldMask != 0 ? ZrMembersCarried(record) : ZrMembersSent(record);
}

// Gives the body rows in layout order, whether or not a record would carry them. An unknown type
// gives an empty list.
std::vector<const ZrFieldInfo*> ZrBodyRows(int32_t type) {
  std::vector<const ZrFieldInfo*> rows;
  const ZrLayout* layout = ZrFindLayout(type);
  if (layout == nullptr) return rows;
  for (int i = 0; i < layout->bodyCount; ++i) {
    const ZrFieldInfo* row = ZrFindField(layout->body[i]);
    if (row != nullptr) rows.push_back(row);
  }
  return rows;
}

// Compares addresses, not contents, so the row must be the table's own entry; a copy of it is not
// found.
bool ZrInBody(int32_t type, const ZrFieldInfo& row) {
  const std::vector<const ZrFieldInfo*> rows = ZrBodyRows(type);
  return std::find(rows.begin(), rows.end(), &row) != rows.end();
}
