// The web interface's request handling on any input, as one connection
// would send it: the head's limits, the access checks, the routes with
// their queries and JSON bodies. In an input, @TOKEN@ stands for the
// session's token and @TICKET@ for a ticket just given out, so that the
// fuzzer reaches past the access checks. Every answer must be a whole HTTP
// response; none may set a cookie; without the token or a ticket, only the
// page's own script and style sheet may be served.
#include <zrcomm/change_log.h>
#include <zrcomm/endpoint.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "capture/packet_log.h"
#include "display/device_rows.h"
#include "profile/profile.h"
#include "quiet_log.h"
#include "tool_support.h"
#include "ui/access.h"
#include "ui/device_book.h"
#include "ui/request_head.h"
#include "ui/session_loop.h"
#include "ui/web_server.h"

namespace {

using zrfuzz::Fail;

// A session with a few devices in its book and nothing on the network: the
// endpoint is never opened and the loop never runs, so that a setting
// asked for ends at once, and the book is closed, so that an event stream
// ends at once.
struct Session {
  zrtool::Profile profile = zrtool::ParseProfile(zrtool::DefaultProfileText(), "default");
  ZrEndpoint endpoint;
  zrtool::Targets targets;
  zrtool::DeviceBook book{profile, zrtool::ChooseColumns(profile, "", false),
                          ZrRoundLimits{ZrRoundLimits{}.capacity, 2, zrtool::kBookForgetAfter}};
  ZrChangeLog changes;  // closed: a setting is recorded nowhere
  zrtool::SessionLoop loop{endpoint, book, targets, zrtool::SessionTiming{}, changes};
  zrtool::PacketLog capture;
  zrtool::WebServer server{book, loop, profile, capture};

  Session() {
    for (unsigned char last = 1; last <= 3; ++last) {
      ZrDevice device;
      device.identity = {0x02, 0x5a, 0xc6, 0x12, 0x01, last};
      ZrCommRequest record;
      record.type = 2;
      device.answer.Pack(record);
      book.Seen(device);
    }
    book.EndRound();
    book.Close();
    loop.Stop();
    server.Route("127.0.0.1", 8719);
  }
};

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string NewTicket(Session& session) {
  const std::string answer = session.server.Answer(
      "POST /api/ticket HTTP/1.1\r\nHost: 127.0.0.1:8719\r\nOrigin: http://127.0.0.1:8719\r\n" +
      std::string(zrtool::kTokenHeader) + ": " + session.server.Token() +
      "\r\nContent-Length: 0\r\n\r\n");
  const size_t at = answer.find("\"ticket\":\"");
  if (at == std::string::npos) Fail("no ticket was given: " + answer.substr(0, 200));
  return answer.substr(at + 10, 32);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Session* session = [] {
    QuietLog();
    return new Session();
  }();
  std::string request(reinterpret_cast<const char*>(data), size);
  const bool secret =
      request.find("@TOKEN@") != std::string::npos || request.find("@TICKET@") != std::string::npos;
  ReplaceAll(request, "@TOKEN@", session->server.Token());
  if (request.find("@TICKET@") != std::string::npos) {
    ReplaceAll(request, "@TICKET@", NewTicket(*session));
  }

  const std::string answer = session->server.Answer(request);
  if (answer.compare(0, 9, "HTTP/1.1 ") != 0 || answer.size() < 12 ||
      answer.find("\r\n\r\n") == std::string::npos) {
    Fail("the answer is no HTTP response: " + answer.substr(0, 200));
  }
  const std::string head = answer.substr(0, answer.find("\r\n\r\n"));
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("\r\nset-cookie:") != std::string::npos) Fail("an answer sets a cookie");
  const int status = std::stoi(answer.substr(9, 3));
  if (!secret && status >= 200 && status < 300) {
    zrtool::RequestHead parsed{zrtool::HeadLimits{}};
    parsed.Take(request.data(), request.size());
    if (!zrtool::IsPublicAsset(parsed.Path())) {
      Fail("served without the token: " + request.substr(0, 200));
    }
  }
  return 0;
}
