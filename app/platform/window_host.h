#pragma once
// The window manager seam of the one frameless application window: geometry,
// states, showing and hiding, and the end of a user's resize or move.

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <optional>

namespace quelbor {

class WindowHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QSizeF size() const = 0;
    virtual QPointF position() const = 0;
    virtual bool isMaximized() const = 0;
    virtual bool isMinimized() const = 0;
    virtual bool isVisible() const = 0;

    virtual void setSize(QSizeF size) = 0;
    virtual void setMinimumSize(QSizeF size) = 0;
    virtual void move(QPointF topLeft) = 0;
    virtual void center() = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void focus() = 0;
    virtual void minimize() = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual void restore() = 0;
    virtual void startDragging() = 0;
    // While set, a close request only raises closeRequested().
    virtual void setPreventClose(bool prevent) = 0;
    // A close request, as the system's close button makes it.
    virtual void requestClose() {}
    // Closes the window for good.
    virtual void destroy() {}
    // The title bar's area that moves the window, and its controls inside it,
    // in window coordinates: where the system's own frame handling (Windows'
    // hit testing) treats a press as one on a caption.
    virtual void setCaptionArea(QRectF caption, QList<QRectF> excluded) {
        _caption = caption;
        _captionExcluded = std::move(excluded);
    }
    QRectF captionArea() const { return _caption; }
    const QList<QRectF>& captionExcluded() const { return _captionExcluded; }

signals:
    void resizeEnded();
    void moveEnded();
    void maximizedChanged(bool maximized);
    void closeRequested();

private:
    QRectF _caption;
    QList<QRectF> _captionExcluded;
};

// The primary display's visible size (without task bars) in logical pixels;
// none when there is no display.
std::optional<QSizeF> primaryWorkArea();

// WindowHost over a real QWindow (the QML root window).
class QtWindowHost : public WindowHost {
    Q_OBJECT
public:
    explicit QtWindowHost(QWindow* window, QObject* parent = nullptr);
    ~QtWindowHost() override;

    QSizeF size() const override;
    QPointF position() const override;
    bool isMaximized() const override;
    bool isMinimized() const override;
    bool isVisible() const override;
    void setSize(QSizeF size) override;
    void setMinimumSize(QSizeF size) override;
    void move(QPointF topLeft) override;
    void center() override;
    void setTitle(const QString& title) override;
    void show() override;
    void hide() override;
    void focus() override;
    void minimize() override;
    void maximize() override;
    void unmaximize() override;
    void restore() override;
    void startDragging() override;
    void setPreventClose(bool prevent) override;
    void requestClose() override;
    void destroy() override;

    QWindow* window() const { return _window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class MoveSizeWatcher;
    void geometryTouched(bool resized);

    QPointer<QWindow> _window;
    bool _preventClose = false;
    bool _wasMaximized = false;
    // The platform's own signal of a finished resize or move, when it has one.
    std::unique_ptr<QObject> _nativeWatcher;
    // Elsewhere: a short quiet period after the last geometry change.
    QTimer _resizeQuiet, _moveQuiet;
};

namespace detail {
// Returns an object that reports the platform's end of a resize/move to `host`,
// or null when the platform has no such signal (the debounce then stands in).
std::unique_ptr<QObject> makeNativeMoveSizeWatcher(QtWindowHost* host, QWindow* window);
} // namespace detail

} // namespace quelbor
