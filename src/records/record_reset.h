// Resets and copies that keep what can be reused: the decoder empties its
// record for every datagram, and reuses the channel nodes of the previous
// one instead of releasing them and allocating them again; the record it
// hands out goes into the nodes that the host's record already holds.
#ifndef ZRCOMM_SRC_RECORDS_RECORD_RESET_H
#define ZRCOMM_SRC_RECORDS_RECORD_RESET_H

#include "records/record_writes.h"
#include "zrcomm/records.h"

namespace zrcomm::detail {

// Zeroes every member of the record except the two channel maps, which are
// left as they are.
void ClearPlainMembers(ZrCommRequest& record);

// Gives a channel, in place, the values of a newly constructed one.
void ResetChannel(ZrChConf& channel);

// Assigns a decoder's record, whose channels' writes the table counts, to
// a host's: the result is that of ZrCommRequest's copy assignment.
void CopyDecodedRecord(ZrCommRequest& to, const ZrCommRequest& from,
                       const ChannelWriteTable& writes);

}  // namespace zrcomm::detail

#endif  // ZRCOMM_SRC_RECORDS_RECORD_RESET_H
