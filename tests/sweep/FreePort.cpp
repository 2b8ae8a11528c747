// Prints TCP ports on the loopback interface that are free just now, one per argument count:
// the kernel picks each by a bind to port 0. The Slurm cluster test gives them to its daemons.
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1;
    std::vector<int> sockets; // all held open until the end, so the ports differ
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return 1;
        std::printf("%d\n", ntohs(address.sin_port));
        sockets.push_back(fd);
    }
    for (int fd : sockets)
        ::close(fd);
    return 0;
}
