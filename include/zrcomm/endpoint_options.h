// libzrcomm-discovery.
//
// How a host endpoint opens: its port and local address, whether it shares
// the port with the host's other programs, its receive room and batch, and
// how it logs the datagrams it refuses.
#ifndef ZRCOMM_ENDPOINT_OPTIONS_H
#define ZRCOMM_ENDPOINT_OPTIONS_H

#include <netinet/in.h>

#include <string>

#include "zrcomm/limits.h"
#include "zrcomm/roles.h"  // kZrHostPort

struct ZrEndpointOptions {
  // Devices answer the host at kZrHostPort whatever port a request left
  // from: another port receives their answers only from peers told to
  // answer there. 0 takes a free port of this endpoint's own, never
  // shared: for sending, or for peers that answer the port a request came
  // from.
  int port = kZrHostPort;  // kZrEndpointPorts
  in_addr bindAddress{};   // zero: every local address
  // On, the programs of this host that open the port all receive every
  // datagram that arrives at it: the first holds the port and passes each
  // datagram on to the others over a local socket, and when it ends one of
  // the others takes the port over (docs/integrating.md). Off, this
  // endpoint wants the port to itself: kAddressInUse when any other
  // program has it, and no other may join it.
  bool sharePort = true;
  // Who else may share the port this endpoint holds, and whose holder it
  // trusts: its own user and root, and the members of this group (a name
  // or a number). Empty: the group named by the environment variable
  // ZRCOMM_SHARE_GROUP, when set.
  std::string shareGroup;
  // Room for a burst of answers; 0 keeps the system's default (about 200 KiB,
  // which a few hundred devices answering at once overflow). While the port
  // is shared, also the room for the datagrams passed on to this endpoint.
  int receiveBufferBytes = 1 << 20;
  // Datagrams taken per call of Receive (with one system call) or of
  // ReceiveEach (with system calls of at most 64, each group judged before
  // the next is read, while the caches still hold it), kZrEndpointBatch.
  int batch = 64;
  // Off, a datagram that carries channel fields although its type has none
  // is refused before it is decoded (ZrFieldsBelongToType); on, it is
  // decoded like any other.
  bool keepForeignChannels = false;
  // The endpoint's own log lines about the datagrams it refuses, where the
  // library's lines go (zrcomm/log.h): of each kind of refusal the first at
  // once, then at most one line per this many milliseconds with how many
  // more came (the codec's lines about each are in its reason, not in the
  // log); 0 logs none.
  int refusalLogMs = 10000;
};

#endif  // ZRCOMM_ENDPOINT_OPTIONS_H
