/*
 * Reads and raises RLIMIT_NOFILE, mapping RLIM_INFINITY to noFileLimit, and counts open
 * descriptors by listing /proc/self/fd.
 */
#include "kestrivon/os/file_limit.h"

#include <dirent.h>
#include <sys/resource.h>

namespace kestrivon {

namespace {

std::uint64_t asLimit(rlim_t v) {
    return v == RLIM_INFINITY ? noFileLimit : std::uint64_t(v);
}

} // namespace

std::uint64_t raiseFileLimit() {
    rlimit rl{};
    if (::getrlimit(RLIMIT_NOFILE, &rl) != 0)
        return fileLimit();
    if (rl.rlim_cur != rl.rlim_max) {
        rlimit up = rl;
        up.rlim_cur = rl.rlim_max;
        // A refused raise falls through and reports the old soft limit.
        if (::setrlimit(RLIMIT_NOFILE, &up) == 0)
            return asLimit(up.rlim_cur);
    }
    return asLimit(rl.rlim_cur);
}

std::uint64_t fileLimit() {
    rlimit rl{};
    if (::getrlimit(RLIMIT_NOFILE, &rl) != 0)
        return noFileLimit;
    return asLimit(rl.rlim_cur);
}

std::uint64_t filesInUse() {
    DIR* d = ::opendir("/proc/self/fd");
    if (!d)
        return 0;
    std::uint64_t n = 0;
    // Skips "." and "..". With 0, 1, 2 open and the directory on 3, n is 4 and the result 3.
    while (const dirent* e = ::readdir(d))
        if (e->d_name[0] != '.')
            ++n;
    ::closedir(d);
    return n > 0 ? n - 1 : 0; // the directory's own descriptor
}

} // namespace kestrivon
