// Naming the program that holds a port: /proc/net/udp gives the socket's
// inode and owner, and the process whose descriptors include that socket
// holds it. Another user's processes are hidden from an unprivileged look;
// the error then says whose the socket is and how to see more.
#include "port_user.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "zrcomm/interfaces.h"

namespace {

bool IsNumber(const char* text) {
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

// The process one of whose descriptors is the socket `inode`; 0 if none we
// may look at.
pid_t ProcessHolding(unsigned long inode) {
  const std::string wanted = "socket:[" + std::to_string(inode) + "]";
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return 0;
  pid_t found = 0;
  while (found == 0) {
    const dirent* process = readdir(processes);
    if (process == nullptr) break;
    if (!IsNumber(process->d_name)) continue;
    const std::string fds = std::string("/proc/") + process->d_name + "/fd";
    DIR* descriptors = opendir(fds.c_str());
    if (descriptors == nullptr) continue;
    while (const dirent* fd = readdir(descriptors)) {
      char target[64] = {};
      const std::string link = fds + "/" + fd->d_name;
      const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
      if (length > 0 && wanted == std::string(target, static_cast<size_t>(length))) {
        found = static_cast<pid_t>(std::stol(process->d_name));
        break;
      }
    }
    closedir(descriptors);
  }
  closedir(processes);
  return found;
}

}  // namespace

ZrPortUser ZrFindPortUser(uint16_t port, in_addr address) {
  ZrPortUser user;
  FILE* table = fopen("/proc/net/udp", "re");
  if (table == nullptr) return user;
  char line[512];
  unsigned long inode = 0;
  // The first line names the columns.
  if (fgets(line, sizeof line, table) != nullptr) {
    while (fgets(line, sizeof line, table) != nullptr) {
      unsigned localAddress = 0;
      unsigned localPort = 0;
      unsigned uid = 0;
      unsigned long socketInode = 0;
      if (sscanf(line, " %*u: %8X:%4X %*X:%*X %*X %*X:%*X %*X:%*X %*X %u %*d %lu", &localAddress,
                 &localPort, &uid, &socketInode) != 4) {
        continue;
      }
      // The address is the kernel's 32-bit word, printed as this machine
      // stores it: the same bytes as s_addr.
      if (localPort != port) continue;
      if (address.s_addr != 0 && localAddress != 0 && localAddress != address.s_addr) continue;
      user.socketFound = true;
      user.uid = static_cast<uid_t>(uid);
      inode = socketInode;
      break;
    }
  }
  fclose(table);
  if (!user.socketFound || inode == 0) return user;
  user.pid = ProcessHolding(inode);
  if (user.pid != 0) {
    std::ifstream comm("/proc/" + std::to_string(user.pid) + "/comm");
    std::getline(comm, user.program);
  }
  return user;
}

ZrStatus ZrBindFailure(int error, int port, in_addr address, bool shared) {
  const std::string where = "UDP port " + std::to_string(port) +
                            (address.s_addr != 0 ? " on " + ZrAddressText(address) : std::string());
  if (error != EADDRINUSE) {
    return ZrStatus::Error(ZrErrc::kSystem, "cannot bind " + where + ": " + strerror(error), error);
  }
  const ZrPortUser user = ZrFindPortUser(static_cast<uint16_t>(port), address);
  std::string who;
  if (user.pid != 0) {
    who = ", '" + user.program + "' (pid " + std::to_string(user.pid) + ")";
  } else if (user.socketFound) {
    who = ", a program of uid " + std::to_string(user.uid) +
          " that this user may not look at (as root, `ss -ulpn 'sport = :" + std::to_string(port) +
          "'` names it)";
  }
  const std::string advice =
      shared ? ", which does not share it (a program outside zrcomm, or one that keeps the port to "
               "itself): stop that program, or use another port"
             : "; this program asked for the port to itself (sharePort off): let it share the "
               "port, stop the other program, or use another port";
  return ZrStatus::Error(ZrErrc::kAddressInUse,
                         where + " is in use by another program" + who + advice, error);
}
