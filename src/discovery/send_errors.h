// Errors the system reports for a socket's sends after they returned: with
// IP_RECVERR on, an ICMP error from the far side (a port or a host
// unreachable) is queued on the socket's error queue, and the socket reads
// as failed (POLLERR, one receive that fails) until the queue is read. The
// endpoint reads it when it owns its socket, the shared reply port when the
// socket is the port's or a joiner's own.
#ifndef ZRCOMM_DISCOVERY_SEND_ERRORS_H
#define ZRCOMM_DISCOVERY_SEND_ERRORS_H

#include <zrcomm/status.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zrcomm::discovery {

// The most send errors kept until someone takes them; the rest are counted.
inline constexpr size_t kMaxSendErrors = 64;

// Turns the reporting on for a UDP socket.
ZrStatus ReportSendErrors(int fd);

// Reads `fd`'s error queue without waiting: each error into `into` while it
// holds fewer than kMaxSendErrors, the rest counted in `dropped`. Returns
// how many were read.
int DrainSendErrors(int fd, std::vector<ZrStatus>* into, uint64_t* dropped);

}  // namespace zrcomm::discovery

#endif  // ZRCOMM_DISCOVERY_SEND_ERRORS_H
