#pragma once
// The route helper's input, writable from any thread: the DNS thread hands the
// helper each answer before the asker gets it, the main thread its control
// lines, and neither waits for the other.
//
// Threading rule:
// - write(), queued() and close() may be called from any thread. Bytes go out
//   in the order the calls were made, each call's bytes whole and unmixed.
// - A thread of the input's own ("helper input") does the writing; it blocks
//   on the pipe so no event loop has to. `taken` callbacks run there: they
//   must only hand over (post, complete), never block.
// - shutdown() (and the destructor) ends the writing at once: what still
//   waits is reported lost, and the sink is not used after it returns. The
//   link that owns the pipe calls it before the pipe goes, whoever else still
//   holds the input. Not from a `taken` callback.

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quelbor {

class HelperInput {
public:
    // The platform's end of the pipe, used by the writing thread only (but
    // interrupt(), which any thread may call).
    class Sink {
    public:
        virtual ~Sink() = default;
        // Writes what the pipe takes, waiting for room: the count (more than
        // 0), or -1 when the pipe failed or interrupt() was called.
        virtual qint64 write(const char* data, qint64 size) = 0;
        // Wakes a write that waits, for good.
        virtual void interrupt() = 0;
        // The helper's input ends (after the last write).
        virtual void finish() = 0;
    };
    using Taken = std::function<void(bool taken)>;

    explicit HelperInput(std::unique_ptr<Sink> sink);
    ~HelperInput();
    HelperInput(const HelperInput&) = delete;
    HelperInput& operator=(const HelperInput&) = delete;

    // Queues bytes behind what waits; `taken` learns whether the pipe took
    // them. False (and `taken` not called) once the input is closed or broken.
    bool write(QByteArray bytes, Taken taken = {});
    // Bytes given but not yet taken by the pipe.
    qint64 queued() const;
    // What waits goes out, then the input ends; later writes are refused.
    void close();
    void shutdown();

private:
    struct Piece {
        QByteArray bytes;
        Taken taken;
    };
    void drain();

    std::unique_ptr<Sink> _sink;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Piece> _pieces;
    qint64 _queued = 0;
    bool _closed = false;
    bool _broken = false;
    bool _ending = false;
    std::mutex _joinMutex;
    std::thread _writer;
};

// Writes the bytes and resumes the caller on its own thread (which runs an
// event loop) when the pipe took them: true, or false when they were refused,
// lost, or not taken within `limit`.
QCoro::Task<bool> writeAndWait(std::shared_ptr<HelperInput> input, QByteArray bytes,
                               std::chrono::milliseconds limit);

#ifndef _WIN32
// A sink over the write end of a pipe (made non-blocking here); closes it.
std::unique_ptr<HelperInput::Sink> makeFdSink(int fd);
#endif

} // namespace quelbor
