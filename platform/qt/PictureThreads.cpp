#include "platform/Image.h"

#include <QThreadPool>

#include <algorithm>
#include <latch>
#include <mutex>

namespace hv {

namespace {
// The pool's size is read and set again by every PictureThreads.
std::mutex g_poolSize;
} // namespace

struct PictureThreads::Running {
    explicit Running(int n) : n(n), left(n) {}
    const int n;
    std::latch left; // bodies that have not yet returned
};

PictureThreads::PictureThreads(int n, std::function<void(int)> body)
    : running_(std::make_unique<Running>(std::max(n, 0))) {
    QThreadPool* pool = QThreadPool::globalInstance();
    {
        std::lock_guard<std::mutex> g(g_poolSize);
        pool->setMaxThreadCount(pool->maxThreadCount() + running_->n);
    }
    auto shared = std::make_shared<std::function<void(int)>>(std::move(body));
    Running* r = running_.get();
    for (int i = 0; i < r->n; ++i) {
        // A reserved thread starts at once whatever else the pool has
        // queued: the bodies may wait for one another.
        pool->reserveThread();
        pool->startOnReservedThread([shared, r, i]() mutable {
            (*shared)(i);
            shared.reset(); // the body's captures go before the waiter goes on
            r->left.count_down();
        });
    }
}

PictureThreads::~PictureThreads() {
    running_->left.wait();
    QThreadPool* pool = QThreadPool::globalInstance();
    std::lock_guard<std::mutex> g(g_poolSize);
    pool->setMaxThreadCount(pool->maxThreadCount() - running_->n);
}

} // namespace hv
