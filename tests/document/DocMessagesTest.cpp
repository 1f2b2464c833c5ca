// The document's posted messages: every progress pair reaches its receiver in
// the order posted, also when pairs join the progress event still waiting in
// the queue, and any other message keeps its place between them.

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include "document/DocMessages.h"

namespace {

using Message = std::tuple<int, qintptr, qintptr>;

// Records each message it is given, and how many events carried them.
class Receiver : public QObject
{
public:
    std::vector<Message> messages;
    int events = 0;

    bool event(QEvent* event) override
    {
        if (event->type() != DocMessageEvent::eventType()) {
            return QObject::event(event);
        }
        ++events;
        const auto* m = static_cast<DocMessageEvent*>(event);
        m->ForEachParams([&](qintptr w, qintptr l) { messages.emplace_back(m->message(), w, l); });
        return true;
    }
};

void Post(Receiver& receiver, const Message& m)
{
    PostDocMessage(QPointer<QObject>(&receiver), std::get<0>(m), std::get<1>(m), std::get<2>(m));
}

TEST(DocMessages, ProgressPairsJoinTheWaitingEventAndEveryMessageKeepsItsPlace)
{
    Receiver bar;
    Receiver other;
    std::vector<Message> expected;
    for (int i = 0; i < 1000; ++i) {
        expected.emplace_back(WM_PROGRESS, 2000, i);
    }
    expected.emplace_back(WM_PHASE, 3, 0);
    for (int i = 1000; i < 1005; ++i) {
        expected.emplace_back(WM_PROGRESS, 2000, i);
    }
    for (const Message& m : expected) {
        Post(bar, m);
        // Messages to another receiver neither close nor join bar's.
        Post(other, Message(WM_PROGRESS, 7, std::get<2>(m)));
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(bar.messages, expected);
    EXPECT_EQ(bar.events, 3); // the pairs before the phase, the phase, the pairs after it
    EXPECT_EQ(other.messages.size(), expected.size());
    EXPECT_EQ(other.events, 1);

    // Once an event is read, the next pair starts a new one.
    Post(bar, Message(WM_PROGRESS, 2000, 2000));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(bar.messages.back(), Message(WM_PROGRESS, 2000, 2000));
    EXPECT_EQ(bar.events, 4);
}

TEST(DocMessages, ARemovedProgressEventTakesItsPairsAndTheNextPairIsPostedAnew)
{
    Receiver bar;
    Post(bar, Message(WM_PROGRESS, 10, 1));
    Post(bar, Message(WM_PROGRESS, 10, 2));
    QCoreApplication::removePostedEvents(nullptr, DocMessageEvent::eventType());
    Post(bar, Message(WM_PROGRESS, 10, 3));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(bar.messages, (std::vector<Message>{{WM_PROGRESS, 10, 3}}));

    // A receiver destroyed with its event waiting takes both away.
    auto gone = std::make_unique<Receiver>();
    Post(*gone, Message(WM_PROGRESS, 10, 1));
    gone.reset();
    Post(bar, Message(WM_PROGRESS, 10, 4));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(bar.messages.back(), Message(WM_PROGRESS, 10, 4));
}

// A worker posts while the receiving thread reads: nothing lost, nothing out
// of order.
TEST(DocMessages, PairsPostedFromAnotherThreadWhileTheQueueIsReadArriveInOrder)
{
    Receiver bar;
    std::vector<Message> expected;
    for (int i = 0; i < 200000; ++i) {
        expected.emplace_back(i % 5000 == 4999 ? WM_PHASE : WM_PROGRESS, 200000, i);
    }
    std::thread worker([&] {
        for (const Message& m : expected) {
            Post(bar, m);
        }
    });
    // Read while the worker posts; a lost message ends the wait at the limit.
    QElapsedTimer waited;
    waited.start();
    while (bar.messages.size() < expected.size() && waited.elapsed() < 60000) {
        QCoreApplication::sendPostedEvents();
        std::this_thread::yield();
    }
    worker.join();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(bar.messages, expected);
    EXPECT_LT(bar.events, int(expected.size()));
}

} // namespace
