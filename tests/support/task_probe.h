#pragma once
// Starts a task without waiting for it, so a test can start several at once,
// spin the event loop, and look at each one's outcome.
//
//   auto a = quelbor::test::startTask(api->get("/api/a"));
//   auto b = quelbor::test::startTask(api->get("/api/b"));
//   ASSERT_TRUE(quelbor::test::spinUntil([&] { return a->done && b->done; }));
//   EXPECT_EQ(a->value->value("x"), 1);

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace quelbor::test {

template <class T> struct TaskProbe {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    // The error as E, or none when the task did not fail with an E.
    template <class E> std::optional<E> errorAs() const {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
};

template <class T> std::shared_ptr<TaskProbe<T>> startTask(QCoro::Task<T> task) {
    auto probe = std::make_shared<TaskProbe<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<TaskProbe<T>> p) -> QCoro::Task<> {
        try {
            p->value.emplace(co_await std::move(t));
        } catch (...) {
            p->error = std::current_exception();
        }
        p->done = true;
    }(std::move(task), probe);
    return probe;
}

} // namespace quelbor::test
