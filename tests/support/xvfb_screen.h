#pragma once
// The screen as the X server holds it: Xvfb keeps its frame buffer as an XWD
// file (32 bits a pixel, ZPixmap) in the folder given with -fbdir.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>
#include <QtEndian>

namespace quelbor::test {

inline QImage xvfbScreen(const QString& fbdir) {
    QFile f(fbdir + "/Xvfb_screen0");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    if (all.size() < 100)
        return {};
    const auto word = [&](int i) { return qFromBigEndian<quint32>(all.constData() + 4 * i); };
    const quint32 headerSize = word(0), width = word(4), height = word(5), bitsPerPixel = word(11),
                  bytesPerLine = word(12), colours = word(19);
    const qsizetype start = qsizetype(headerSize) + qsizetype(colours) * 12;
    if (bitsPerPixel != 32 || start + qsizetype(bytesPerLine) * height > all.size())
        return {};
    return QImage(reinterpret_cast<const uchar*>(all.constData() + start), int(width), int(height),
                  int(bytesPerLine), QImage::Format_RGB32)
        .copy();
}

} // namespace quelbor::test
