#pragma once
// The build settings the core reads (channel, version, build number).

#include <QString>

namespace quelbor::build {

QString channelText();
QString version();
QString buildNumber();

}  // namespace quelbor::build
