#include "app/platform/elevation_folder.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace quelbor {

// Here root stands for SYSTEM and the group root for the administrators.
PathRights readPathRights(const QString& path) {
    PathRights r;
    r.path = path;
    struct stat s {};
    if (::lstat(QFile::encodeName(path).constData(), &s) != 0) {
        r.absent = errno == ENOENT;
        return r;
    }
    r.read = true;
    r.owner = s.st_uid == 0 ? AccessEntry::Who::system : AccessEntry::Who::other;
    r.entries << AccessEntry{r.owner, (s.st_mode & S_IWUSR) != 0, false}
              << AccessEntry{s.st_gid == 0 ? AccessEntry::Who::administrators : AccessEntry::Who::other,
                             (s.st_mode & S_IWGRP) != 0, false}
              << AccessEntry{AccessEntry::Who::other, (s.st_mode & S_IWOTH) != 0, false};
    return r;
}

} // namespace quelbor
