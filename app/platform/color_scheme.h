#pragma once
// Whether the system asks for dark colours. Qt 6.4 cannot report it: Windows
// reads the apps' light-theme setting and follows its change; elsewhere it is a
// plain setting that follows the user's preference.

#include <QObject>

#include <memory>

namespace quelbor {

class ColorScheme : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool prefersDark() const = 0;

signals:
    void changed();
};

class SettableColorScheme : public ColorScheme {
    Q_OBJECT
public:
    explicit SettableColorScheme(bool dark = true, QObject* parent = nullptr)
        : ColorScheme(parent)
        , _dark(dark) {}
    bool prefersDark() const override { return _dark; }
    void setPrefersDark(bool dark) {
        if (dark == _dark)
            return;
        _dark = dark;
        emit changed();
    }

private:
    bool _dark;
};

// The scheme of this platform. Elsewhere than Windows it starts dark unless the
// environment variable QUELBOR_COLOR_SCHEME is "light".
std::unique_ptr<ColorScheme> createSystemColorScheme(QObject* parent = nullptr);

} // namespace quelbor
