// A process that is not the desktop program but holds its instance lock and
// listens on its socket without ever answering: what a take-over must never
// end. Usage: foreign_holder <lock file> <socket path>; prints "ready".
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int lock = ::open(argv[1], O_RDWR | O_CREAT, 0600);
  if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) return 1;
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, argv[2], sizeof(address.sun_path) - 1);
  ::unlink(argv[2]);
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return 1;
  if (::listen(listener, 4) != 0) return 1;
  std::puts("ready");
  std::fflush(stdout);
  while (true) ::pause();
}
