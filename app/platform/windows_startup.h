#pragma once
// Starting with the user's session: on Windows the current user's Run value
// "QuelborDNS"; elsewhere the XDG autostart entry quelbor_dns.desktop. Both
// start the program hidden ("--minimised") by its full path in the system's
// own form.

#include <QString>

namespace quelbor {

struct WindowsStartup {
    // Whether the entry names `program`, compared without letter case. False,
    // with a "startup: " line, when it cannot be read.
    static bool isEnabled(const QString& program);
    // Writes or removes the entry; false, with a "startup: " line, when refused.
    static bool setEnabled(bool on, const QString& program);
    // Where the entry lives here (the autostart file; the key path on Windows).
    static QString location();
};

} // namespace quelbor
