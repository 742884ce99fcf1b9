// libzrcomm-discovery (this header alone, the C++ standard library only).
//
// The ranges that the discovery layer's options must lie in, as data. The
// layer checks its options against these and names them in its reasons;
// the tool's validators and help texts and the Python module read them
// here, so that each refuses exactly what the layer would refuse.
#ifndef ZRCOMM_LIMITS_H
#define ZRCOMM_LIMITS_H

// The least and the most a value may be, both allowed.
template <class T>
struct ZrRange {
  T least;
  T most;

  // False for a NaN as well.
  constexpr bool Holds(T value) const { return value >= least && value <= most; }
};

// The devices one discovery keeps at most by default
// (ZrDiscoveryOptions::maxDevices), and a book of rounds (ZrRoundLimits).
inline constexpr int kZrDefaultMaxDevices = 65536;

// A UDP port that datagrams are sent to or received on: the device port of
// a discovery or a responder (ZrDiscoveryOptions::devicePort,
// ZrResponderOptions::port), the port of a send (ZrEndpoint::SendDatagram).
inline constexpr ZrRange<int> kZrPorts{1, 65535};
// ZrEndpointOptions::port, where 0 takes a free port of the endpoint's own.
inline constexpr ZrRange<int> kZrEndpointPorts{0, 65535};
// ZrEndpointOptions::batch: datagrams taken per receive call.
inline constexpr ZrRange<int> kZrEndpointBatch{1, 1024};

// ZrDiscoveryOptions::timeoutMs: the hard deadline from Start, in ms.
inline constexpr ZrRange<int> kZrDiscoveryTimeoutMs{1, 3600000};

// ZrRetryPolicy: the sends after the first, the interval before the first
// retry in ms, the factor of each interval over the one before, and the
// part by which each is scaled up or down at random.
inline constexpr ZrRange<int> kZrRetries{0, 100};
inline constexpr ZrRange<int> kZrRetryFirstMs{1, 600000};
inline constexpr ZrRange<double> kZrRetryGrowth{1.0, 16.0};
inline constexpr ZrRange<double> kZrRetryJitter{0.0, 0.9};

// ZrConfigureOptions: the attempts after the first, and how long each
// waits for an answer, in ms.
inline constexpr ZrRange<int> kZrConfigureRetries{0, 20};
inline constexpr ZrRange<int> kZrConfigureAnswerMs{1, 600000};

// ZrResponderOptions: the reply port, where 0 is the port each request came
// from, and the window over which replies are spread, in ms.
inline constexpr ZrRange<int> kZrResponderReplyPorts{0, 65535};
inline constexpr ZrRange<int> kZrResponderSpreadMs{0, 600000};

#endif  // ZRCOMM_LIMITS_H
