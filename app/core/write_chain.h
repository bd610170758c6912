#pragma once
// One write at a time, in the order they were started: each write waits for
// the one before (ignoring its failure, which went to its own caller). The
// place in the queue is taken synchronously, so a write started next always
// queues behind this one.
//
//   WriteChain::Place place = _chain.join();     // before anything else
//   co_await place.turn();                        // the writes before have ended
//   ...write...                                   // the next one starts when `place` goes

#include "app/core/async_completion.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace quelbor {

class WriteChain {
public:
    class Place {
    public:
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
        Place& operator=(Place&&) = delete;
        // The moved-from place holds nothing: only the new owner lets the next write go.
        Place(Place&& other) noexcept
            : _before(std::exchange(other._before, std::nullopt))
            , _mine(std::exchange(other._mine, std::nullopt)) {}
        ~Place() {
            if (_mine)
                _mine->complete(true);
        }

        // Ends when every write that joined before has ended.
        QCoro::Task<> turn() {
            if (_before)
                co_await *_before;
        }

    private:
        friend class WriteChain;
        Place(std::optional<AsyncCompletion<bool>> before, AsyncCompletion<bool> mine)
            : _before(std::move(before))
            , _mine(std::move(mine)) {}
        std::optional<AsyncCompletion<bool>> _before;
        std::optional<AsyncCompletion<bool>> _mine;
    };

    Place join() {
        AsyncCompletion<bool> mine;
        Place place(_tail, mine);
        _tail = mine;
        return place;
    }

private:
    std::optional<AsyncCompletion<bool>> _tail;
};

} // namespace quelbor
