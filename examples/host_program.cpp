// Finds every device on every interface, prints one line per device, then
// renames one (the device at ADDRESS, else the first found) and tells
// whether the device confirmed it, wherever its address is: the change and
// the confirmation go through the interface the device answered on. Exits 0
// only when it confirmed.
//   host_program NEW_NAME [ADDRESS]
#include <zrcomm/configure.h>
#include <zrcomm/discovery.h>
#include <zrcomm/identity.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return std::fprintf(stderr, "usage: host_program NEW_NAME [ADDRESS]\n"), 2;
  ZrEndpoint endpoint;  // UDP 19998, where the devices answer
  ZrStatus status = endpoint.Open();
  ZrDiscovery discovery(endpoint, ZrDiscoveryOptions{});  // every interface, 3 s
  if (status) status = discovery.Run();
  if (!status) return std::fprintf(stderr, "%s\n", status.reason.c_str()), 1;

  const ZrDevice* chosen = nullptr;
  for (const ZrDevice& device : discovery.Devices()) {
    const std::string address = ZrAddressText(device.reaches[0].address);
    std::printf("%-15s %s %-8s %.128s\n", address.c_str(), ZrIdentityText(device.identity).c_str(),
                device.reaches[0].interfaceName.c_str(), device.Record().field11);
    if (chosen == nullptr && (argc < 3 || address == argv[2])) chosen = &device;
  }
  std::printf("%zu devices\n", discovery.Devices().size());
  if (chosen == nullptr) return std::fprintf(stderr, "no device to rename\n"), 1;

  ZrCommRequest changes;  // only the members named below are sent changed
  std::snprintf(changes.field11, sizeof changes.field11, "%s", argv[1]);
  ZrConfigureOptions options;
  options.sendUnreadAsRecorded = true;  // field38, which devices never report: as recorded
  const ZrConfigureResult result =
      ZrConfigure(endpoint, *chosen, changes, {kZrNameFieldId}, options);
  std::printf("%s: %s\n", ZrConfigureOutcomeText(result.outcome),
              result.status.ok() ? argv[1] : result.status.reason.c_str());
  return result.outcome == ZrConfigureOutcome::kConfirmed ? 0 : 1;
}
