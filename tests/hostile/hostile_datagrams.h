// Datagrams that hostile or broken peers send, made from the codec's own
// well-formed ones.
#ifndef ZRCOMM_TESTS_HOSTILE_HOSTILE_DATAGRAMS_H
#define ZRCOMM_TESTS_HOSTILE_HOSTILE_DATAGRAMS_H

#include <zrcomm/records.h>

#include <cstddef>
#include <vector>

namespace hostile {

using Bytes = std::vector<unsigned char>;

// An information reply whose identity ends in `number`.
ZrCommRequest Reply(unsigned number);

// The reply's datagram with channel-closing fields (25) up to about `size`
// bytes before its checksum, which still matches: it decodes into thousands
// of channels.
Bytes PaddedWithChannels(const ZrCommRequest& reply, size_t size);

// The reply's datagram followed by unrecognised fields up to `size` bytes,
// longer than a datagram may be.
Bytes Oversized(const ZrCommRequest& reply, size_t size);

}  // namespace hostile

#endif  // ZRCOMM_TESTS_HOSTILE_HOSTILE_DATAGRAMS_H
