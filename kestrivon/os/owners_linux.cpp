// Socket owners from /proc: /proc/net/{tcp,udp} give the socket inode of a
// local port, /proc/<pid>/fd the process holding it, /proc/<pid>/exe its
// executable.

#include "kestrivon/os/lower_case.h"
#include "kestrivon/os/owners.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace kestrivon {

namespace {

// Returns the first nonzero inode listed for the port. A table that cannot be opened makes getline
// fail at once, which also ends in 0.
std::uint64_t inodeOf(const char* table, std::uint16_t port) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string sl, local, remote, st, queues, timer, retr, uid, timeout;
        std::uint64_t inode = 0;
        // The inode is the tenth blank-separated field; the two queue sizes are joined by a colon
        // and count as one, as do the timer's two values. Lines that do not parse this far are
        // skipped.
        if (!(s >> sl >> local >> remote >> st >> queues >> timer >> retr >> uid >> timeout >> inode))
            continue;
        auto colon = local.find(':');
        if (colon == std::string::npos)
            continue;
        // Address and port are hexadecimal: "0100007F:1F90" gives 0x1F90, port 8080.
        unsigned long p = std::strtoul(local.c_str() + colon + 1, nullptr, 16);
        // A row with inode 0 leads to no descriptor, so the scan goes on to later rows with the
        // same port.
        if (p == port && inode)
            return inode;
    }
    return 0;
}

// Compares the descriptor links of each numeric directory in /proc with "socket:[inode]". When
// several processes share the socket, the first one listed is returned.
std::uint32_t pidOfInode(std::uint64_t inode) {
    std::string want = "socket:[" + std::to_string(inode) + "]";
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return 0;
    std::uint32_t found = 0;
    while (auto* e = ::readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0])))
            continue;
        std::string fdDir = std::string("/proc/") + e->d_name + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        // The process may have exited since readdir, or its descriptors may be closed to this
        // user; the search goes on with the others.
        if (!fds)
            continue;
        while (auto* f = ::readdir(fds)) {
            if (f->d_name[0] == '.')
                continue;
            // The longest wanted text is 8 + 20 + 1 = 29 characters, so a target cut at 63 cannot
            // match by mistake. readlink adds no terminator, hence the explicit length below.
            char target[64];
            ssize_t n = ::readlink((fdDir + "/" + f->d_name).c_str(), target, sizeof target - 1);
            if (n <= 0)
                continue;
            if (std::string_view(target, std::size_t(n)) == want) {
                found = std::uint32_t(std::strtoul(e->d_name, nullptr, 10));
                // Leaves the inner loop only, so that fds is still closed; the test of found then
                // ends the outer one.
                break;
            }
        }
        ::closedir(fds);
        if (found)
            break;
    }
    ::closedir(proc);
    return found;
}

class ProcOwners final : public SocketOwners {
public:
    std::uint32_t pidOf(std::uint8_t proto, std::uint16_t port) override {
        const char* table = proto == protoTcp   ? "/proc/net/tcp"
                            : proto == protoUdp ? "/proc/net/udp"
                                                : nullptr;
        if (!table)
            return 0;
        std::uint64_t inode = inodeOf(table, port);
        return inode ? pidOfInode(inode) : 0;
    }

    std::uint64_t startTime(std::uint32_t pid) override {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The command name may hold blanks and parentheses: fields follow the last ')'.
        auto close = stat.rfind(')');
        if (close == std::string::npos)
            return 0;
        // Skips the parenthesis and the blank after it, so the first token read is field 3, which
        // is why the count starts there. Field 22 is the start time in clock ticks since boot.
        std::istringstream s(stat.substr(close + 2));
        std::string field;
        for (int i = 3; i <= 22; ++i) {
            if (!(s >> field))
                return 0;
            if (i == 22)
                return std::strtoull(field.c_str(), nullptr, 10);
        }
        return 0;
    }

    std::string exeName(std::uint32_t pid) override {
        char path[4096];
        ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), path, sizeof path - 1);
        if (n <= 0)
            return {};
        std::string full(path, std::size_t(n));
        // The kernel appends this 10-character suffix when the running file has been unlinked, as
        // after an update: "/opt/game (deleted)" becomes "/opt/game" and keeps its usual name.
        if (full.ends_with(" (deleted)"))
            full.resize(full.size() - 10);
        auto cut = full.find_last_of('/');
        std::string base = cut == std::string::npos ? full : full.substr(cut + 1);
        return lowerName(base);
    }
};

} // namespace

std::unique_ptr<SocketOwners> systemSocketOwners() {
    return std::make_unique<ProcOwners>();
}

} // namespace kestrivon
